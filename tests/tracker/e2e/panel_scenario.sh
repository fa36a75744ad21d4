#!/bin/bash
# One end-to-end scenario of the file panels: a fresh Xvfb, openbox, the
# panel demo on the xcb platform, real input from xdotool. The demo prints
# the panel's answers; we check those lines and keep screenshots.
#   panel_scenario.sh NAME DEMO ARTIFACT_FOLDER
set -u
scenario=$1
demo=$2
artifacts=$3
source "$(dirname "$0")/../../e2e/harness.sh"
start_display

files=$work/files
mkdir -p "$files"

# start_panel MODE TITLE : runs the demo on $files and activates its panel.
start_panel() {
	run_demo "$1" "$files"
	expect_log "shown"
	win=$(find_window "$2")
	[ -n "$win" ] || fail "panel '$2' not found"
	activate "$win" || fail "panel not active"
	sleep 0.3
}

# place NAME : the x and y the demo printed for a view.
place() {
	grep "^at $1 " "$log" | head -n 1 | awk '{print $3, $4}'
}

click_at() {
	xdotool mousemove --window "$win" "$1" "$2" click 1
}

click_on() {
	local x y
	read -r x y < <(place "$1")
	[ -n "$x" ] || fail "no place for $1"
	click_at "$x" "$y"
}

# row_at INDEX : the centre of a row of the folder list.
row_at() {
	local x y h
	read -r x y h < <(grep "^rows " "$log" | head -n 1 | awk '{print $2, $3, $4}')
	[ -n "$x" ] || fail "no rows"
	echo "$x $((y + h * $1))"
}

click_row() {
	local x y
	read -r x y < <(row_at "$1")
	xdotool mousemove --window "$win" "$x" "$y"
	shift
	xdotool "$@"
}

# answer_alert KEY : presses the key in the replace question.
answer_alert() {
	local alert
	alert=$(find_window "Replace")
	[ -n "$alert" ] || fail "no replace question"
	activate "$alert" || fail "question not active"
	sleep 0.2
	shot "$scenario-question"
	xdotool key "$1"
	wait_for sh -c "! xdotool search --onlyvisible --name Replace | grep -q ." ||
		fail "question still shown"
}

case $scenario in
panel_open_two)
	mkdir "$files/sub"
	echo zip >"$files/a.zip"
	echo tar >"$files/b.tar"
	echo 7z >"$files/c.7z"
	start_panel open "Open"
	# Rows: sub, a.zip, b.tar, c.7z.
	click_row 1 click 1
	sleep 0.2
	click_row 3 keydown ctrl click 1 keyup ctrl
	sleep 0.3
	shot "$scenario-chosen"
	click_on default
	expect_log "refs $files/a.zip $files/c.7z"
	expect_log "cancel _RRC panel"
	wait_for sh -c "! xdotool search --onlyvisible --name '^Open$' | grep -q ." ||
		fail "panel still shown"
	;;
panel_save_replace)
	mkdir -p "$files/other" "$files/target"
	echo old >"$files/target/exists.zip"
	start_panel save "Save"
	# Rows: other, target. A double click enters the folder.
	click_row 1 click --repeat 2 --delay 80 1
	sleep 0.5
	click_on text
	xdotool type --delay 40 "exists.zip"
	sleep 0.3
	shot "$scenario-typed"
	xdotool key Return
	answer_alert Escape
	sleep 0.5
	logged "save " && fail "saved although the question was declined"
	activate "$win" || fail "panel not active again"
	click_on default
	answer_alert Return
	expect_log "save $files/target exists.zip"
	expect_log "cancel SAVE panel"
	;;
panel_choose_folder)
	mkdir -p "$files/docs" "$files/music"
	echo x >"$files/x.txt"
	start_panel folder "Select a folder"
	# Rows: docs, music (files are not listed).
	click_row 0 click 1
	sleep 0.3
	shot "$scenario-chosen"
	click_on default
	expect_log "folder $files/docs"
	expect_log "cancel brfs panel"
	;;
*)
	fail "unknown scenario"
	;;
esac
shot "$scenario"
echo "PASS [$scenario]"
exit 0
