# bash completion for pelmora: its options, then at most two image names
# (TRD images and the directories that may hold them).
_pelmora() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
    return
  fi
  [ "$COMP_CWORD" -gt 2 ] && return
  COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[tT][rR][dD]' -- "$cur"))
}
complete -o filenames -F _pelmora pelmora
