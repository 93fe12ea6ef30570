#!/usr/bin/env bash
# A folder show in a real X11 window: `zelplayer photos` (named relative to
# the current folder) plays the folder's two pictures, red then blue (the
# blue one taken first by its name's order: neither has a date), Right
# moves on, Escape closes the player with exit code 0. Read from the log
# (-log) and the X display's pixels.
#
#   tests/integration/window_folder_test.sh PLAYER
#
# Runs itself under xvfb-run when no display is given; needs xvfb, xauth,
# xdotool and ffmpeg (scripts/install-deps).
set -euo pipefail

# Absolute: the player is started from the work folder.
player="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
# shellcheck source=window_test_lib.sh
source "$(dirname "$0")/window_test_lib.sh" "$@"

mkdir -p "$work/photos"
ffmpeg -loglevel error -f lavfi -i color=c=red:s=640x360 -frames:v 1 -q:v 2 "$work/photos/IMG_2.jpg"
ffmpeg -loglevel error -f lavfi -i color=c=blue:s=640x360 -frames:v 1 -q:v 2 "$work/photos/IMG_10.jpg"

(cd "$work" && exec "$player" -log photos --slide 60000 --no-motion) >"$log" 2>&1 &
pid=$!

wait_for_log "Folder show: 2 pictures"
wait_for_log "SetActive(True)"
# Full screen on the 1280 x 1024 display, the 16:9 slide across its middle.
wait_for_colour "254 0 0" 640 512 "first picture"
window="$(wait_for_window "photos")"
xdotool windowfocus "$window" || true
xdotool mousemove 640 512

xdotool key Right
wait_for_log "Action: nextslide"
wait_for_colour "0 0 254" 640 512 "after Right"

xdotool key Escape
wait_for_log "Action: exit"
code=0
wait "$pid" || code=$?
pid=""
[ "$code" -eq 0 ] || fail "exit code $code after Escape"
echo "window test: passed"
