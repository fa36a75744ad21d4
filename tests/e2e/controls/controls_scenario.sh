#!/bin/bash
# One end-to-end scenario of controls, menus and alerts: a fresh Xvfb on a
# free display, openbox, the controls demo on the xcb platform, real input
# from xdotool. The demo prints what it sees; we check those lines and keep
# a screenshot.
#   controls_scenario.sh NAME DEMO ARTIFACT_FOLDER
set -u
scenario=$1
demo=$2
artifacts=$3
source "$(dirname "$0")/../harness.sh"
start_display

# find_window_or_fail NAME : sets found to the visible window whose title holds NAME.
find_window_or_fail() {
	found=$(find_window "$1")
	[ -n "$found" ] || fail "window '$1' not found"
}

start_demo() {
	run_demo "$@"
	expect_log "shown"
	find_window_or_fail "Controls-demo"
	win=$found
	activate "$win" || fail "window not active"
	sleep 0.3
}

# press_until LINE KEY : presses the key until the demo logs the line; a key
# sent while the window manager still moves the focus may be lost.
press_until() {
	local i
	for i in 1 2 3; do
		xdotool key "$2"
		for _ in $(seq 1 40); do
			logged "$1" && return 0
			sleep 0.05
		done
	done
	fail "no line '$1' after $2"
}

# click_on VIEW : clicks where the demo said the view is.
click_on() {
	local x y
	read -r x y < <(grep "^at $1 " "$log" | head -n 1 | awk '{print $3, $4}')
	[ -n "$x" ] || fail "no place for $1"
	xdotool mousemove --window "$win" "$x" "$y" click 1
}

# answer WINDOW_NAME KEY : presses the key in the alert window.
answer() {
	find_window_or_fail "$1"
	activate "$found" || fail "window '$1' not active"
	sleep 0.2
	shot "$scenario-$1"
	xdotool key "$2"
}

case $scenario in
controls_click)
	start_demo
	click_on ButtonMeltAll
	expect_log "button clicked on own thread"
	shot "$scenario"
	;;
controls_typing)
	start_demo
	click_on _input_
	xdotool key End
	type_text " abc日本"
	xdotool key ctrl+d
	expect_log "text=/boot/home/日本語フォルダ abc日本"
	shot "$scenario"
	;;
controls_menu_alert)
	start_demo
	press_until "alert shown" ctrl+a
	answer "Vintoro-alert" r
	expect_log "alert answered 1 on own thread"
	# From the application's thread while it runs; Escape answers it.
	press_until "info shown" ctrl+i
	answer "Vintoro-info" Escape
	expect_log "info answered 0 on own thread"
	shot "$scenario"
	;;
controls_choices)
	start_demo
	click_on CheckPure
	expect_log "CheckPure value=1"
	click_on RadioTar
	expect_log "RadioTar value=1"
	click_on MFieldTgtArc
	sleep 0.4
	shot "$scenario-open"
	xdotool key Down Down Return
	expect_log "format Tar (tar) marked=1"
	sleep 0.2
	shot "$scenario"
	;;
controls_alert_first)
	run_demo --alert-first
	expect_log "first alert shown"
	answer "Vintoro-first" Escape
	expect_log "first alert answered 2"
	expect_log "shown"
	find_window_or_fail "Controls-demo"
	sleep 0.3
	shot "$scenario"
	;;
controls_menu_race)
	run_demo --menu-race
	expect_log "shown"
	find_window_or_fail "Menu-race"
	win=$found
	activate "$win" || fail "window not active"
	sleep 0.3
	press_until "busy" ctrl+b
	# While the window is busy, the user opens the menu and picks file-b;
	# the window then removes file-a before it reads the choice.
	click_on MenuBar
	sleep 0.4
	shot "$scenario-open"
	xdotool key Down Down Down Return
	expect_log "menu changed"
	expect_log "recent "
	logged "recent file-b" || fail "chose '$(grep '^recent' "$log")', not file-b"
	sleep 0.3
	shot "$scenario"
	;;
*)
	fail "unknown scenario"
	;;
esac
echo "PASS [$scenario]"
exit 0
