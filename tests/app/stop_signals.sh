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
for sig in TERM INT; do
  for after in 0.3 3; do
    "$program" "$@" --frames 100000000 &
    pid=$!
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
