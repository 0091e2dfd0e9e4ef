# bash completion for pelmora-cli: its global options, the subcommands,
# their options, file names.
# The subcommands and options are read from the tool's own --help, so the
# completion always matches the installed version.
_pelmora_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  if [ "$COMP_CWORD" -eq 1 ] && [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
    return
  fi
  if [ "$COMP_CWORD" -eq 1 ]; then
    local commands
    commands=$(pelmora-cli --help 2>/dev/null | awk '/^Subcommands:/{s=1; next} s && /^  [a-z]/{print $1}')
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    return
  fi
  if [[ $cur == -* ]]; then
    local options
    options=$(pelmora-cli "${COMP_WORDS[1]}" --help 2>/dev/null | grep -oE -- '--[a-z][a-z-]*' | sort -u)
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _pelmora_cli pelmora-cli
