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
mkdir -p "$artifacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/va-e2e-XXXXXX")
log=$work/demo.log
pids=()

cleanup() {
	local pid
	for pid in "${pids[@]}"; do
		kill "$pid" 2>/dev/null
	done
	wait 2>/dev/null
	rm -rf "$work"
}
trap cleanup EXIT

shot() {
	import -window root "$artifacts/$1.png" 2>/dev/null
}

fail() {
	echo "FAIL [$scenario]: $*"
	echo "--- demo output:"
	cat "$log" 2>/dev/null
	echo "--- demo errors:"
	tail -n 30 "$work/demo.err" 2>/dev/null
	shot "$scenario-failed"
	exit 1
}

# wait_for COMMAND... : retries for up to 10 s.
wait_for() {
	local i
	for i in $(seq 1 200); do
		"$@" >/dev/null 2>&1 && return 0
		sleep 0.05
	done
	return 1
}

logged() {
	grep -qF -- "$1" "$log"
}

expect_log() {
	wait_for logged "$1" || fail "no line '$1'"
}

export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run TZ=UTC LC_ALL=C.UTF-8
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
pids+=($!)
wait_for test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$work/display")
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window' || fail "no window manager"

run_demo() {
	QT_QPA_PLATFORM=xcb "$demo" "$@" >"$log" 2>"$work/demo.err" &
	demo_pid=$!
	pids+=($demo_pid)
}

# find_window NAME : sets found to the visible window whose title holds NAME.
find_window() {
	found=$(timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -n 1)
	[ -n "$found" ] || fail "window '$1' not found"
}

# activate WINDOW : gives it the keyboard focus.
activate() {
	xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
	wait_for sh -c "[ \"\$(xdotool getactivewindow)\" = $1 ]"
}

start_demo() {
	run_demo "$@"
	expect_log "shown"
	find_window "Controls-demo"
	win=$found
	activate "$win"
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
	find_window "$1"
	activate "$found"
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
	xdotool type --delay 40 " abc"
	xdotool type --delay 80 "日本"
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
	find_window "Controls-demo"
	sleep 0.3
	shot "$scenario"
	;;
*)
	fail "unknown scenario"
	;;
esac
echo "PASS [$scenario]"
exit 0
