#!/usr/bin/env bash
# The player in a real X11 window costs next to no processor time while
# nothing on the screen can change, and still draws every frame while
# something moves: a show whose first slide moves its picture for a second
# and then waits at its end for a key, whose second slide pans its picture
# for its whole length. The player's processor time (from /proc/PID/stat)
# is measured over some seconds while the first slide waits, and again
# while the second one is paused; in between the display must show the pan
# moving. Each figure is printed.
#
#   tests/integration/window_idle_test.sh PLAYER
#
# Runs itself under xvfb-run when no display is given; needs xvfb, xauth,
# xdotool and ffmpeg (scripts/install-deps).
set -euo pipefail

player="$1"
# shellcheck source=window_test_lib.sh
source "$(dirname "$0")/window_test_lib.sh" "$@"

# Percent of one core: a still screen costs a few steps a second, nothing
# near a frame's drawing; loose, for a shared machine.
limit=${ZEL_IDLE_CPU_LIMIT:-10}
span=5

# A picture whose red grows from left to right, so that a pan changes the
# colour at a fixed point of the display.
ffmpeg -loglevel error -f lavfi -i "color=c=black:s=256x64,format=rgb24,geq=r='X':g='64':b='128'" \
  -frames:v 1 "$work/ramp.png"

cat > "$work/show.zel" <<'SHOW'
[Main]
ZelVersion=0.1.0
opt_slidescount=2
opt_synchpos1=2000
opt_synchpos2=12000
opt_scr_full=0
opt_scr_width=640
opt_scr_height=480
opt_scr_caption=zel idle test
opt_repeat=stop
opt_fx_enable=1
opt_fx_time=500
opt_fx_eff2=1

[Slide1]
UsePersonal=1
Pers_EndAction=pause
object Ramp: Image
  ImageName=ramp.png
  FitMode=Cover
  object K1: KeyPoint
    Time=0
    Opacity=20
  end
  object K2: KeyPoint
    Time=1000
  end
end
object Title: Text
  Text=Waiting
  object K1: KeyPoint
    Time=0
    ScaleX=10
    ScaleY=10
  end
end

[Slide2]
object Ramp: Image
  ImageName=ramp.png
  FitMode=Cover
  object K1: KeyPoint
    Time=0
    ScaleX=150
    ScaleY=150
  end
  object K2: KeyPoint
    Origin=SlideEnd
    Time=0
    Position=-40,0
    ScaleX=150
    ScaleY=150
  end
end
SHOW

# Processor time of the player over $span seconds, in percent of one core.
cpu_percent() {
  local hz a b began ended
  hz=$(getconf CLK_TCK)
  a=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  began=$EPOCHREALTIME
  sleep "$span"
  b=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  ended=$EPOCHREALTIME
  awk -v a="$a" -v b="$b" -v hz="$hz" -v s="$began" -v e="$ended" 'BEGIN { printf "%.1f", (b - a) / hz / (e - s) * 100 }'
}

check_cpu() {
  local what="$1" got
  got=$(cpu_percent)
  echo "window idle test: $what: $got % of a core over $span s (limit $limit %)"
  awk -v g="$got" -v l="$limit" 'BEGIN { exit !(g < l) }' || fail "$what costs $got % of a core"
}

red_at() { pixel "$1" "$2" | awk '{ print $1 }'; }

"$player" -log -filename "$work/show.zel" >"$log" 2>&1 &
pid=$!

wait_for_log "Main window shown"
window="$(wait_for_window "zel idle test")"
wait_for_log "Stop by Barrier"
sleep 1
check_cpu "the first slide waiting for a key"

xdotool windowfocus "$window" || true
xdotool mousemove 5 5
xdotool key Right
wait_for_log "SetActive(True)" 2
# The window is centred on the 1280 x 1024 screen: (320, 272) to (960, 752).
sleep 1.5
first=$(red_at 640 512)
sleep 1
second=$(red_at 640 512)
echo "window idle test: red at the centre while the picture pans: $first, then $second"
[ "$first" != "$second" ] || fail "the panning slide stands still on the display (red $first twice)"

xdotool key space
wait_for_log "SetPauseEvent Direct: True"
sleep 1
paused_first=$(red_at 640 512)
check_cpu "the paused show"
paused_second=$(red_at 640 512)
[ "$paused_first" = "$paused_second" ] || fail "the paused show moved (red $paused_first, then $paused_second)"

xdotool key Escape
wait_for_log "Action: exit"
code=0
wait "$pid" || code=$?
pid=""
[ "$code" -eq 0 ] || fail "exit code $code after Escape"
echo "window idle test: passed"
