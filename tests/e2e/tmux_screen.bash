# Shared by the end-to-end scripts that drive the program in tmux (sourced,
# so not a test of its own): keys sent, and waits for what the screen shows
# up to a deadline instead of fixed pauses after keys. Before sourcing, set
# TMUX_SOCKET (the server's -L name), TMUX_TARGET when the pane is not the
# server's only one, and define fail MESSAGE. TMUX_WAIT_SECONDS is the
# deadline of each wait (10 s).

screen() { tmux -L "$TMUX_SOCKET" capture-pane -p ${TMUX_TARGET:+-t "$TMUX_TARGET"}; }
keys() { tmux -L "$TMUX_SOCKET" send-keys ${TMUX_TARGET:+-t "$TMUX_TARGET"} "$@"; }

# wait_for TEXT: until the screen shows the text; after the deadline a
# failure, with the screen as it was.
wait_for() {
  local deadline=$((SECONDS + ${TMUX_WAIT_SECONDS:-10}))
  until screen 2>/dev/null | grep -qF -- "$1"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      fail "the screen never showed \"$1\""
      screen >&2
      return 1
    fi
    sleep 0.05
  done
}

# wait_gone TEXT: until the screen no longer shows the text.
wait_gone() {
  local deadline=$((SECONDS + ${TMUX_WAIT_SECONDS:-10}))
  while screen 2>/dev/null | grep -qF -- "$1"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      fail "the screen kept showing \"$1\""
      screen >&2
      return 1
    fi
    sleep 0.05
  done
}

# wait_ended: until the session has gone (the program ended).
wait_ended() {
  local deadline=$((SECONDS + ${TMUX_WAIT_SECONDS:-10}))
  while tmux -L "$TMUX_SOCKET" has-session ${TMUX_TARGET:+-t "$TMUX_TARGET"} 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      fail "the program did not end"
      screen >&2
      return 1
    fi
    sleep 0.05
  done
}

# answer KEY TEXT: answers a question with buttons, which drops the keys
# typed in its first moments: once the question shows, the key goes again
# until the text has gone.
answer() {
  wait_for "$2" || return 1
  local deadline=$((SECONDS + ${TMUX_WAIT_SECONDS:-10})) sent=0
  while screen 2>/dev/null | grep -qF -- "$2"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      fail "the question \"$2\" was never answered"
      screen >&2
      return 1
    fi
    # Sent again each second or so while the question stays.
    [ $((sent % 20)) -eq 0 ] && keys "$1"
    sent=$((sent + 1))
    sleep 0.05
  done
}
