#!/usr/bin/env bash
# The password dialog: a show with "opt_usepass=1" first asks for its
# password in a small window of its own. A wrong password or Cancel ends the
# player without playing and without a message; the right one plays the show.
# What is typed never reaches the log; a termination signal ends the dialog.
#
#   tests/integration/window_password_test.sh PLAYER
set -euo pipefail

player="$1"
# shellcheck source=window_test_lib.sh
source "$(dirname "$0")/window_test_lib.sh" "$@"

cat > "$work/show.zel" <<'SHOW'
[Main]
ZelVersion=0.1.0
opt_slidescount=1
opt_synchpos1=60000
opt_scr_full=0
opt_scr_width=640
opt_scr_height=480
opt_scr_caption=zel password show
opt_repeat=stop
opt_fx_enable=0
opt_usepass=1
opt_pass=Secret9
opt_lng_password_caption=zel password dialog

[Slide1]
UsePersonal=1
Pers_Fon=1
bstyle=1
bname=255
SHOW

# Starts the player and waits for the dialog; its window id in `dialog`.
start_and_wait_for_dialog() {
  "$player" -log -filename "$work/show.zel" >"$log" 2>&1 &
  pid=$!
  dialog="$(wait_for_window "zel password dialog")"
  xdotool windowfocus "$dialog" || true
  # The dialog draws the field's frame once it shows.
  sleep 0.5
}

# Waits for the player to end and checks that it played nothing.
expect_refused() {
  local what="$1" code=0
  wait_for_log "Password refused"
  wait "$pid" || code=$?
  pid=""
  [ "$code" -eq 1 ] || fail "$what: exit code $code (1 expected: nothing played)"
  if grep -q "Main window shown" "$log"; then fail "$what: the show played"; fi
  if grep -q "Slideshow Error" "$log"; then fail "$what: a message was shown"; fi
  # A refusal ends as quietly as a closed show: no assertion report.
  if grep -q "Asseertion" "$log"; then fail "$what: $(grep "Asseertion" "$log")"; fi
}

# A wrong password (the right one in the wrong case), confirmed with Return.
start_and_wait_for_dialog
xdotool type --delay 30 "secret9"
xdotool key Return
expect_refused "wrong password"
if grep -q "secret9" "$log"; then fail "the typed password is in the log"; fi

# The right password, then Cancel clicked: refused all the same. Cancel is
# 75 x 25 dialog units at (133, 62): its middle is at (255, 120) in pixels.
start_and_wait_for_dialog
xdotool type --delay 30 "Secret9"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + 255)) $((Y + 120)) click 1
expect_refused "Cancel"

# A termination signal while the dialog waits: the dialog goes and the
# player ends without playing.
start_and_wait_for_dialog
kill -TERM "$pid"
expect_refused "termination signal"

# The right password: the show plays.
start_and_wait_for_dialog
xdotool type --delay 30 "Secret9"
xdotool key Return
wait_for_log "Password accepted"
wait_for_window "zel password show" >/dev/null
wait_for_colour "255 0 0" 640 512 "the show after the password"
if grep -q "Secret9" "$log"; then fail "the password is in the log"; fi
xdotool key Escape
code=0
wait "$pid" || code=$?
pid=""
[ "$code" -eq 0 ] || fail "exit code $code after the show was closed"
echo "window test: password dialog passed"
