#!/bin/sh
# The program, run without a window (the arguments after the program's path:
# "--headless", or nothing with SDL's dummy video driver, which falls back),
# ends in order with status 0 when SIGTERM or SIGINT comes while it starts
# and after it has run a while.
program=$1
shift
# A lock folder of its own: another run of the program elsewhere on the
# machine must not make this one give way to it.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
# Waits until the program has taken SIGTERM and SIGINT over (blocked while
# it chooses its backend, then caught): before that, in the loader, any
# program dies of them.
taken_over() {
  i=0
  while [ $i -lt 600 ]; do
    blocked=$(sed -n 's/^SigBlk:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
    caught=$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null)
    if [ -n "$blocked" ] && [ -n "$caught" ] && [ $(( (0x$blocked | 0x$caught) & 0x4002 )) -eq $((0x4002)) ]; then
      return 0
    fi
    sleep 0.1
    i=$((i + 1))
  done
  return 1
}
for sig in TERM INT; do
  for after in 0 3; do
    "$program" "$@" --frames 100000000 &
    pid=$!
    if ! taken_over "$pid"; then
      echo "the program did not take the signals over"
      kill -s KILL "$pid"
      exit 1
    fi
    sleep "$after"
    kill -s "$sig" "$pid"
    # One that does not end is killed after two minutes, and fails.
    (sleep 120; kill -s KILL "$pid") >/dev/null 2>&1 &
    watchdog=$!
    wait "$pid"
    status=$?
    kill "$watchdog" 2>/dev/null
    if [ "$status" -ne 0 ]; then
      echo "SIG$sig after ${after}s: status $status"
      exit 1
    fi
  done
done
