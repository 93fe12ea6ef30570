#!/usr/bin/env bash
# The player as the desktop's media player, on a private session bus: a
# windowed show of three solid-coloured slides, a minute each, driven with
# playerctl as media keys and desktop panels drive it. "next" moves to the
# second slide (the log and the display's pixels say so) and the metadata
# names the show and the slide; "pause" and "play" show in the status,
# "previous" goes back, and "stop" stops at the start. A kiosk (--kiosk)
# plays full screen, where Escape and the desktop's Quit do not close it and
# SIGTERM does.
#
#   tests/integration/window_mpris_test.sh PLAYER
#
# Runs itself under dbus-run-session and xvfb-run; needs dbus-daemon,
# dbus-send, playerctl, xvfb, xauth, xdotool and ffmpeg (scripts/install-deps).
set -euo pipefail

player="$1"
if [ -z "${ZEL_MPRIS_TEST_BUS:-}" ]; then
  exec env ZEL_MPRIS_TEST_BUS=1 dbus-run-session -- "$0" "$@"
fi
# shellcheck source=window_test_lib.sh
source "$(dirname "$0")/window_test_lib.sh" "$@"

cat > "$work/show.zel" <<'SHOW'
[Main]
ZelVersion=0.1.0
opt_slidescount=3
opt_synchpos1=60000
opt_synchpos2=120000
opt_synchpos3=180000
opt_scr_full=0
opt_scr_width=640
opt_scr_height=480
opt_scr_caption=Harbour Lights
opt_repeat=stop
opt_fx_enable=0

[Slide1]
UsePersonal=1
Pers_Fon=1
bstyle=1
bname=255

[Slide2]
UsePersonal=1
Pers_Fon=1
bstyle=1
bname=65280

[Slide3]
UsePersonal=1
Pers_Fon=1
bstyle=1
bname=16711680
SHOW

# One metadata field of the player, or its status ("-" for status).
meta() { playerctl -p zelplayer metadata "$1" 2>/dev/null || true; }
status() { playerctl -p zelplayer status 2>/dev/null || true; }
# The desktop's Quit (playerctl has no command for it).
quit() {
  dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.zelplayer /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Quit >/dev/null
}

# Waits up to 10 s until the command prints the text.
wait_for_output() {
  local want="$1" got=""
  shift
  for _ in $(seq 50); do
    got="$("$@")"
    if [ "$got" = "$want" ]; then return 0; fi
    sleep 0.2
  done
  fail "'$*' printed '$got', not '$want'"
}

"$player" -log -filename "$work/show.zel" >"$log" 2>&1 &
pid=$!

wait_for_log "Main window shown"
wait_for_log "Session bus: media player org.mpris.MediaPlayer2.zelplayer"
wait_for_colour "255 0 0" 600 480 "first slide"
wait_for_output "Playing" status
wait_for_output "Harbour Lights" meta xesam:title
wait_for_output "1" meta xesam:trackNumber
[ "$(meta mpris:length)" = "180000000" ] || fail "length $(meta mpris:length), not the show's 180 s"

playerctl -p zelplayer next
wait_for_log "Media player: Next"
wait_for_log "Action: nextslide"
wait_for_colour "0 255 0" 600 480 "after next"
wait_for_output "2" meta xesam:trackNumber
wait_for_output "'/org/zelplayer/slide/2'" meta mpris:trackid
position="$(playerctl -p zelplayer position)"
[ "${position%%.*}" -ge 60 ] && [ "${position%%.*}" -lt 70 ] || fail "position $position s on the second slide"

playerctl -p zelplayer pause
wait_for_output "Paused" status
wait_for_log "SetPauseEvent Direct: True"
playerctl -p zelplayer play
wait_for_output "Playing" status

# Back to the second slide's start, then (more than half a second later)
# to the first slide; the first "previous" already goes there when the
# second slide began less than half a second of show time ago.
playerctl -p zelplayer previous
sleep 0.6
if [ "$(meta xesam:trackNumber)" != "1" ]; then playerctl -p zelplayer previous; fi
wait_for_colour "255 0 0" 600 480 "after previous, previous"
wait_for_output "1" meta xesam:trackNumber

playerctl -p zelplayer stop
wait_for_output "Stopped" status

quit
code=0
wait "$pid" || code=$?
pid=""
[ "$code" -eq 0 ] || fail "exit code $code after Quit"

# The kiosk: the same show full screen, over and over; neither Escape nor the
# desktop's Quit ends it, SIGTERM does.
"$player" -log --kiosk -filename "$work/show.zel" >"$log" 2>&1 &
pid=$!
wait_for_log "Kiosk: full screen"
wait_for_log "Window placed: 0,0 client 1280x1024"
wait_for_colour "255 0 0" 640 512 "the kiosk's first slide, full screen"
wait_for_output "Playlist" playerctl -p zelplayer loop
window="$(wait_for_window "Harbour Lights")"
xdotool windowfocus "$window" || true
xdotool key Escape
quit || true
wait_for_log "Quit refused (kiosk)"
playerctl -p zelplayer next
wait_for_colour "0 255 0" 640 512 "the kiosk after next"
kill -0 "$pid" || fail "the kiosk closed"
grep -q "Action: exit" "$log" && fail "Escape closed the kiosk"
kill -TERM "$pid"
code=0
wait "$pid" || code=$?
pid=""
[ "$code" -eq 0 ] || fail "exit code $code after SIGTERM"
grep -q "Program stoped" "$log" || fail "the kiosk's log was not closed"
echo "window test: passed"
