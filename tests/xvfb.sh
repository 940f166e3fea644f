#!/bin/sh
# Runs COMMAND... on a virtual X display of its own (Debian's xvfb), on the
# display number that Xvfb finds free, and ends the display after it; exits
# with the command's status.
# Usage: xvfb.sh COMMAND...
set -u
dir=$(mktemp -d) || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
# Xvfb writes the number once it takes connections: 10 seconds at most.
tries=0
while [ ! -s "$dir/display" ]; do
  if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 100 ]; then
    echo "Xvfb did not start:"
    cat "$dir/log"
    exit 1
  fi
  sleep 0.1
  tries=$((tries + 1))
done
DISPLAY=:$(cat "$dir/display") "$@"
