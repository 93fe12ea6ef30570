#!/usr/bin/env bash
# The navigation panel in a real X11 window: a windowed show of two slides,
# each a solid colour and a minute long, with a standard bar of "backward"
# and "forward" in the window's right-bottom corner. The bar is on the
# display, and a click on its "forward" button moves the show to the second
# slide (read from the log and the display's pixels).
#
#   tests/integration/window_navpanel_test.sh PLAYER ZELTOOL
#
# Runs itself under xvfb-run when no display is given; needs xvfb, xauth,
# xdotool and ffmpeg (scripts/install-deps).
set -euo pipefail

player="$1"
zeltool="$2"
# shellcheck source=window_test_lib.sh
source "$(dirname "$0")/window_test_lib.sh" "$@"

mkdir -p "$work/skin"
png() { ffmpeg -loglevel error -f lavfi -i "color=c=$1:s=$2" -frames:v 1 "$work/skin/$3"; }
png 0x28285A 4x10 frame.png
png 0x3C3C3C 8x8 bg.png
png 0xFAC800 4x4 fwd.png
cat > "$work/skin/bar.ini" <<'SKIN'
[Common]
ColsCount=3
RowsCount=1
[CellWithObjects]
Cell=1,0
LeftOffset=2
TopOffset=1
RightOffset=2
BottomOffset=1
[Cell(0:0)]
Bounds=0,0,4,10
flnm_Texture=frame.png
[Cell(1:0)]
Bounds=0,0,4,10
flnm_Texture=frame.png
[Cell(2:0)]
Bounds=0,0,4,10
flnm_Texture=frame.png
[ACTION-forward]
BgTextureNormalBounds=0,0,8,8
flnm_BgTextureNormal=bg.png
flnm_BtnTextureNormal=fwd.png
[ACTION-backward]
BgTextureNormalBounds=0,0,8,8
flnm_BgTextureNormal=bg.png
flnm_BtnTextureNormal=bg.png
[Objects]
Count=2
[Object1]
Space=1
[Object2]
SKIN

# Colours are the show format's integers: red in the low byte.
cat > "$work/show.zel" <<'SHOW'
[Main]
ZelVersion=0.1.0
opt_slidescount=2
opt_synchpos1=60000
opt_synchpos2=120000
opt_scr_full=0
opt_scr_width=640
opt_scr_height=480
opt_scr_caption=zel panel test
opt_repeat=stop
opt_fx_enable=0
opt_fcp=1
opt_nav_inifile=skin/bar.ini
opt_newnavbuttons_count=2
opt_newnavbutton1=backward
opt_newnavbutton2=forward
opt_cp=Right-Bottom
opt_nav_showbg=1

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
SHOW

# Where the forward button lies in the 640 x 480 window, as the tool that
# lays the panel out says: the bar's rectangle and the button's in the
# bar's picture (29 x 10 pixels).
layout="$("$zeltool" navbar "$work/show.zel" --area 640x480 "$work/bar.png")"
read -r _ bl bt bw bh <<<"$(grep '^bar ' <<<"$layout")"
read -r _ _ fl ft fw fh <<<"$(grep '^button forward ' <<<"$layout")"
# The window is centred on the 1280 x 1024 screen: its client area starts
# at (320, 272).
x=$((320 + bl + (2 * fl + fw) * bw / 58))
y=$((272 + bt + (2 * ft + fh) * bh / 20))

"$player" -log -filename "$work/show.zel" >"$log" 2>&1 &
pid=$!

wait_for_log "Main window shown"
wait_for_colour "255 0 0" 400 300 "first slide"
wait_for_colour "250 200 0" "$x" "$y" "the panel's forward face"
window="$(wait_for_window "zel panel test")"
xdotool windowfocus "$window" || true
# Pointer events of the window's first second are not taken.
sleep 1.2
xdotool mousemove "$x" "$y"
sleep 0.3
xdotool click 1
wait_for_log "Action: nextslide"
wait_for_colour "0 255 0" 400 300 "after the click on forward"

kill -TERM "$pid"
wait "$pid" || true
pid=""
echo "window navigation panel test: passed"
