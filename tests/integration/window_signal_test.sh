#!/usr/bin/env bash
# The player in a real X11 window, playing a show with music, asked to end
# by SIGTERM (service managers, timeout) and by SIGHUP (a closed terminal):
# it closes in order, as when its window is closed: the music channel is
# stopped and destroyed, the log is closed, and the exit code is 0, not a
# death by the signal.
#
#   tests/integration/window_signal_test.sh PLAYER
#
# Runs itself under xvfb-run when no display is given; needs xvfb, xauth,
# xdotool and ffmpeg (scripts/install-deps).
set -euo pipefail

player="$1"
# shellcheck source=window_test_lib.sh
source "$(dirname "$0")/window_test_lib.sh" "$@"

# The dummy driver paces the sound device in real time, so a device thread
# runs while the show plays (without a sound card nothing would).
export SDL_AUDIODRIVER=dummy

ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=60" -ar 44100 -ac 2 "$work/tone.wav"
# One red slide of a minute with a minute's tone as its sound.
cat > "$work/show.zel" <<'SHOW'
[Main]
ZelVersion=0.1.0
opt_slidescount=1
opt_synchpos1=60000
opt_scr_full=0
opt_scr_width=640
opt_scr_height=480
opt_scr_caption=zel signal test
opt_repeat=stop
opt_fx_enable=0
opt_usemusic=1

[Slide1]
UsePersonal=1
Pers_Fon=1
bstyle=1
bname=255
Sound=tone.wav
SoundLength=60000
SHOW

# The line number of the first line matching the pattern, or nothing.
line_of() { grep -n -m1 -- "$1" "$log" | cut -d: -f1; }

for signal in TERM HUP; do
  log="$work/player-$signal.log"
  "$player" -log -filename "$work/show.zel" >"$log" 2>&1 &
  pid=$!
  wait_for_log "Main window shown"
  wait_for_colour "255 0 0" 600 480 "the slide before SIG$signal"
  wait_for_log "Play Channel tone.wav"

  kill -s "$signal" "$pid"
  code=0
  wait "$pid" || code=$?
  pid=""
  [ "$code" -eq 0 ] || fail "exit code $code after SIG$signal (128 + the signal's number is a death by it)"
  asked="$(line_of "SIG$signal: closing as asked")"
  closing="$(line_of "Main window: closing")"
  [ -n "$asked" ] || fail "SIG$signal was not taken as a request to close"
  if [ -z "$closing" ] || [ "$closing" -le "$asked" ]; then fail "the window did not close after SIG$signal"; fi
  # The playing channel goes when the window closes (a probe of the file
  # may have gone before).
  tail -n "+$closing" "$log" | grep -q "Destroy Channel tone.wav" || fail "the music was not stopped after SIG$signal"
  grep -q "Program stoped" "$log" || fail "the log was not closed after SIG$signal"
  echo "window test: SIG$signal closed the show in order"
done
echo "window test: passed"
