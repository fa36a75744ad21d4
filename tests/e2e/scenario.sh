#!/bin/bash
# One end-to-end scenario: a fresh Xvfb on a free display, openbox, the demo
# program on the xcb platform, real input from xdotool. The demo prints what
# it sees; we check those lines and keep a screenshot.
#   scenario.sh NAME DEMO DRAG_HELPER ARTIFACT_FOLDER
set -u
scenario=$1
demo=$2
helper=$3
artifacts=$4
source "$(dirname "$0")/harness.sh"
start_display

# --- the demo
start_demo() {
	run_demo "$@"
	expect_log "shown"
	win=$(find_window "Vintoro")
	[ -n "$win" ] || fail "demo window not found"
	# Keys go where the focus is: wait until the window manager gave it.
	activate "$win" || fail "window not active"
	# The window thread has laid out and drawn once the canvas is up.
	sleep 0.3
}

# click_at X Y [BUTTON] : in the window's client coordinates.
click_at() {
	xdotool mousemove --window "$win" "$1" "$2" click "${3:-1}"
}

case $scenario in
launch_refs)
	echo "a document" >"$work/document.txt"
	start_demo "$work/document.txt"
	expect_log "refs $work/document.txt"
	expect_log "ready application/x-vnd.vintoro-demo"
	# The document arrives before ReadyToRun.
	refs=$(grep -n "^refs " "$log" | head -n 1 | cut -d: -f1)
	ready=$(grep -n "^ready " "$log" | head -n 1 | cut -d: -f1)
	[ "$refs" -lt "$ready" ] || fail "refs after ReadyToRun"
	shot "$scenario"
	;;
typing)
	start_demo
	click_at 150 40
	type_text "hello日本"
	xdotool key ctrl+d
	expect_log "text=hello日本"
	shot "$scenario"
	;;
ctrl_letter)
	start_demo
	xdotool key ctrl+r
	expect_log "filter ctrl+r"
	shot "$scenario"
	;;
menu_shortcut)
	start_demo
	xdotool key ctrl+k
	expect_log "menu shortcut"
	# A menu shortcut is taken before the window's filters see the key.
	xdotool key ctrl+r
	expect_log "filter ctrl+r"
	! logged "filter ctrl+k" || fail "the filter saw the menu shortcut"
	shot "$scenario"
	;;
click)
	start_demo
	click_at 350 41
	expect_log "button clicked"
	click_at 120 150
	expect_log "mouse down 110 84 buttons=1 clicks=1"
	xdotool mousemove --window "$win" 140 160 click --repeat 2 --delay 80 1
	expect_log "buttons=1 clicks=2"
	xdotool key x
	expect_log "canvas key x"
	shot "$scenario"
	;;
move_resize)
	start_demo
	xdotool windowmove "$win" 220 160
	expect_log "moved"
	xdotool windowsize "$win" 560 420
	expect_log "resized 559 419"
	expect_log "canvas resized"
	sleep 0.3
	shot "$scenario"
	;;
close_box)
	start_demo
	shot "$scenario"
	# The window manager's close, as from the close box.
	wm_close "$win"
	expect_log "close requested"
	expect_log "run returned"
	wait_for sh -c "! kill -0 $demo_pid" || fail "demo still running"
	wait "$demo_pid"
	status=$?
	[ "$status" -eq 0 ] || fail "exit status $status"
	;;
file_drag)
	echo "dragged" >"$work/dragged.txt"
	start_demo
	drag_file "$work/dragged.txt" "$win" 200 170
	expect_log "drop $work/dragged.txt dropped=1 remote=1"
	shot "$scenario"
	;;
local_drag)
	start_demo
	xdotool mousemove --window "$win" 120 150 keydown shift mousedown 1
	expect_log "drag started"
	xdotool keyup shift
	for step in 1 2 3 4 5 6; do
		xdotool mousemove_relative -- 15 10
		sleep 0.05
	done
	sleep 0.2
	xdotool mouseup 1
	expect_log "drop $demo dropped=1 remote=0"
	shot "$scenario"
	;;
alert)
	start_demo
	xdotool key ctrl+a
	expect_log "alert shown"
	alert=$(find_window "アラート")
	[ -n "$alert" ] || fail "alert window not found"
	sleep 0.3
	shot "$scenario"
	xdotool windowactivate --sync "$alert" 2>/dev/null
	xdotool key o
	expect_log "alert answered 1"
	xdotool windowactivate --sync "$win" 2>/dev/null
	xdotool key ctrl+a
	wait_for sh -c "[ \$(grep -c 'alert shown' '$log') -eq 2 ]" || fail "no second alert"
	alert=$(find_window "アラート")
	xdotool windowactivate --sync "$alert" 2>/dev/null
	xdotool key Escape
	expect_log "alert answered 0"
	;;
*)
	fail "unknown scenario"
	;;
esac
echo "PASS [$scenario]"
exit 0
