#!/bin/bash
# Runs inside a private mount namespace (debian_package.sh starts it): an
# overlay over / at DIR/root takes every change, the package DIR/pelmora.deb
# is installed there with apt-get, and a new user who is not root takes the
# README's tour in tmux. Nothing of it outlives the namespace.
# Usage: unshare -m throwaway_tour.sh DIR
set -u
X="${1:?usage: $0 DIR}"
ROOT="$X/root"
FAILED=0
fail() { echo "FAIL: $*" >&2; FAILED=1; }
mount -t tmpfs tmpfs "$X/upper" || exit 1
mkdir -p "$X/upper/u" "$X/upper/w"
mount -t overlay overlay -o "lowerdir=/,upperdir=$X/upper/u,workdir=$X/upper/w" "$ROOT" || exit 1
mount -t proc proc "$ROOT/proc" && mount --rbind /dev "$ROOT/dev" && mount -t tmpfs tmpfs "$ROOT/tmp" || exit 1
cp "$X/pelmora.deb" "$ROOT/tmp/pelmora.deb"
in_root() { chroot "$ROOT" "$@"; }

in_root dpkg -s pelmora >/dev/null 2>&1 && in_root dpkg --purge pelmora >/dev/null
# Offline: the libraries are those the build needed, already on this machine.
in_root bash -c 'cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ./pelmora.deb' \
  >"$X/apt.log" 2>&1 || { cat "$X/apt.log" >&2; echo "FAIL: apt-get install of the package" >&2; exit 1; }
in_root useradd -m -s /bin/bash zxuser || exit 1
as_user() { chroot "$ROOT" runuser -u zxuser -- env HOME=/home/zxuser LANG=C.UTF-8 TERM=xterm-256color "$@"; }
screen() { as_user tmux -L tour capture-pane -p -t t 2>/dev/null; }
wait_for() {
  local deadline=$((SECONDS + 10))
  until screen | grep -qF -- "$1"; do
    [ $SECONDS -ge $deadline ] && { fail "the screen never showed: $1"; screen >&2; return 1; }
    sleep 0.05
  done
}
keys() { as_user tmux -L tour send-keys -t t "$@"; }

# The tour as the README tells it: Tab to the right panel, Enter on
# demo.trd, F9 on the deleted file, a first letter, Esc to leave.
as_user tmux -L tour new-session -d -s t -x 80 -y 25 -c /home/zxuser /usr/bin/pelmora || exit 1
wait_for "demo     trd" || exit 1
screen | head -1 | grep -qF 'C:\home\zxuser\...al\share\pelmora' || fail "the right panel is not the user's copy: $(screen | head -1)"
keys Tab Down Down Enter
wait_for "TRD:demo.trd" || exit 1
keys End
sleep 0.2
keys F9
wait_for "Type the first character" || exit 1
keys o
sleep 0.2
keys Enter
wait_for "oldnote" || exit 1
keys F10
deadline=$((SECONDS + 10))
while as_user tmux -L tour has-session -t t 2>/dev/null; do
  [ $SECONDS -ge $deadline ] && { fail "pelmora did not end"; break; }
  sleep 0.05
done

listing=$(as_user pelmora-cli ls /home/zxuser/.local/share/pelmora/demo.trd)
grep -qE "^ *[0-9]+ +oldnote +C " <<<"$listing" || fail "the user's demo disk lacks the undeleted file: $listing"
cmp -s "$ROOT/usr/share/pelmora/demo.trd" "$X/usr/share/pelmora/demo.trd" || fail "the installed demo disk changed"
verify=$(in_root dpkg --verify pelmora 2>&1)
[ -z "$verify" ] || fail "dpkg --verify pelmora: $verify"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq pelmora >/dev/null 2>&1 || fail "the package does not purge"
[ "$FAILED" = 0 ] && echo "tour: all cases passed"
exit "$FAILED"
