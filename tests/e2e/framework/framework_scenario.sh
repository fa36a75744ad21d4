#!/bin/bash
# One end-to-end scenario of the framework's windows: shortcut labels, the
# sorting of mouse presses and the About box, with real input from xdotool.
#   framework_scenario.sh NAME DEMO ARTIFACT_FOLDER
set -u
scenario=$1
demo=$2
artifacts=$3
source "$(dirname "$0")/../harness.sh"
start_display

start_demo() {
	run_demo "$@"
	expect_log "shown"
	win=$(find_window "Framework-demo")
	[ -n "$win" ] || fail "demo window not found"
	activate "$win" || fail "window not active"
	sleep 0.3
}

# The last line of the log that starts with $1.
last() {
	grep -F -- "$1" "$log" | tail -n 1
}

# Milliseconds of "at N" on the last line starting with $1.
at_of() {
	last "$1" | sed -n 's/.* at \([0-9]*\)$/\1/p'
}

# Canvas at (0, 100) of the client area: the menu bar is 20 high, the view
# puts the canvas 80 further down.
canvas_x=100
canvas_y=150

case $scenario in
fw_shortcuts)
	start_demo
	expect_log "priority 15 shown"
	# Control plus a button's letter: pressed for 50 ms, then invoked.
	xdotool key ctrl+b
	expect_log "button B"
	# The check box toggles without its message; the radio button is set.
	xdotool key ctrl+j
	expect_log "state check=1 radio=0 focus=CBoxJunk"
	xdotool key ctrl+s
	expect_log "state check=1 radio=1 focus=RadioSelect"
	# The text control takes the focus and typing lands in its field.
	xdotool key ctrl+d
	expect_log "focus=_input_"
	xdotool type --delay 40 "abc"
	xdotool key ctrl+t
	sleep 0.3
	! logged "message junk" || fail "the check box sent its message"
	! logged "message select" || fail "the radio button sent its message"
	# Enter in the field presses the default button.
	before=$(grep -c "button B" "$log")
	xdotool key Return
	wait_for sh -c "[ \$(grep -c 'button B' '$log') -gt $before ]" || fail "Enter did not press the default"
	# The menu's Ctrl+M wins over the button labelled M.
	xdotool key ctrl+m
	expect_log "menu M"
	sleep 0.3
	! logged "button M" || fail "the label letter won over the menu shortcut"
	shot "$scenario"
	;;
fw_close_hides)
	start_demo
	wm_close "$win"
	expect_log "close quit=0 hidden=1"
	expect_log "priority 5 hidden"
	wait_for sh -c "! xdotool search --onlyvisible --name Framework-demo | grep -q ." ||
		fail "the window is still on the screen"
	shot "$scenario"
	;;
fw_mouse)
	start_demo
	xdotool mousemove --window "$win" $canvas_x $canvas_y click 1
	expect_log "hook ClickLeftSingle"
	logged "hook DownLeft" || fail "no press hook"
	xdotool mousemove --window "$win" $((canvas_x + 40)) $canvas_y click 3
	expect_log "hook ClickRightSingle"
	logged "hook DownRight" || fail "no right press hook"
	sleep 0.6
	xdotool mousemove --window "$win" $((canvas_x + 80)) $canvas_y click --repeat 2 --delay 80 1
	expect_log "hook ClickLeftDouble"
	# A press that is held: only the press hook until the release.
	sleep 0.6
	xdotool mousemove --window "$win" $((canvas_x + 120)) $canvas_y mousedown 1
	expect_log "hook DownLeft 220,50"
	sleep 0.4
	! logged "hook ClickLeftSingle 220,50" || fail "a click before the release"
	down=$(at_of "hook DownLeft 220,50")
	xdotool mouseup 1
	expect_log "hook ClickLeftSingle 220,50"
	up=$(at_of "hook ClickLeftSingle 220,50")
	[ $((up - down)) -ge 350 ] || fail "the click came $((up - down)) ms after the press"
	# A press and a move: a drag from the press point, and no click.
	sleep 0.6
	xdotool mousemove --window "$win" $((canvas_x + 160)) $canvas_y mousedown 1
	expect_log "hook DownLeft 260,50"
	xdotool mousemove --window "$win" $((canvas_x + 200)) $((canvas_y + 30))
	expect_log "hook DragLeft 260,50"
	xdotool mouseup 1
	sleep 0.3
	! logged "hook ClickLeftSingle 260,50" || fail "a click after a drag"
	shot "$scenario"
	;;
fw_about_ja | fw_about_en)
	if [ "$scenario" = fw_about_en ]; then
		start_demo about-en
		title="About Vintoro Archiver"
	else
		start_demo
		title="Vintoro Archiverのバージョン情報"
	fi
	xdotool key ctrl+v
	expect_log "about shown title=$title priority=15"
	about=$(find_window "$title")
	[ -n "$about" ] || fail "About box not found"
	activate "$about" || fail "About box not active"
	sleep 0.4
	import -window "$about" "$artifacts/$scenario-box.png" 2>/dev/null
	shot "$scenario"
	xdotool key Escape
	expect_log "about hidden priority=5"
	for keys in ctrl+o Return; do
		activate "$win" || fail "window not active"
		count=$(grep -c "about hidden" "$log")
		xdotool key ctrl+v
		wait_for sh -c "[ \$(grep -c 'about shown' '$log') -gt $count ]" || fail "no Appear"
		about=$(find_window "$title")
		activate "$about" || fail "About box not active"
		xdotool key $keys
		wait_for sh -c "[ \$(grep -c 'about hidden' '$log') -gt $count ]" || fail "$keys did not hide it"
	done
	[ "$(grep -c 'about ok' "$log")" -eq 3 ] || fail "the OK button was not pressed three times"
	;;
*)
	echo "unknown scenario $scenario"
	exit 2
	;;
esac
echo "PASS [$scenario]"
