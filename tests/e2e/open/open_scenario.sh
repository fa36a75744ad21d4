#!/bin/bash
# Opening an entry in the whole program under a real X server: a double-click
# with xdotool hands the entry to a test application that a private desktop
# registers for its type; the copy is edited, the window asks (screenshot),
# "update" is answered, and bsdtar and unzip read the new bytes.
#   open_scenario.sh NAME PROGRAM ARTIFACT_FOLDER
set -u
scenario=$1
program=$(readlink -f "$2")
artifacts=$3
here=$(dirname "$(readlink -f "$0")")
helper=
source "$here/../harness.sh"
start_display
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
app_name="ヴィントロアーカイバ"

# The private desktop: its one application writes the path it was given.
private_desktop() {
	export XDG_DATA_HOME=$work/data XDG_DATA_DIRS=$work/empty XDG_CONFIG_DIRS=$work/empty
	mkdir -p "$XDG_DATA_HOME/applications" "$work/empty"
	cat >"$work/opener.sh" <<-SCRIPT
		#!/bin/sh
		printf '%s\n' "\$1" >>"$work/opened.txt"
	SCRIPT
	chmod 700 "$work/opener.sh"
	cat >"$XDG_DATA_HOME/applications/va-opener.desktop" <<-ENTRY
		[Desktop Entry]
		Type=Application
		Name=Test opener
		Exec=$work/opener.sh %f
		MimeType=text/plain;
	ENTRY
	printf '[Default Applications]\ntext/plain=va-opener.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"
}

start_program() {
	QT_QPA_PLATFORM=xcb "$program" "$@" >"$log" 2>"$work/demo.err" &
	demo_pid=$!
	pids+=($demo_pid)
}

open_window() {
	win=$(find_window "$1")
	[ -n "$win" ] || fail "no window '$1'"
	activate "$win" || { sleep 1; activate "$win"; } || fail "window '$1' not active"
	sleep 0.3
}

# row N of the list (from 0), in the window's coordinates.
row_y() { echo $((67 + 13 * $1)); }

# wait_question : the active window that is not the archive window, the question.
wait_question() {
	local i a
	for i in $(seq 1 300); do
		a=$(xdotool getactivewindow 2>/dev/null)
		if [ -n "$a" ] && [ "$a" != "$win" ] && xdotool getwindowname "$a" 2>/dev/null |
			grep -q "$app_name"; then
			question=$a
			return 0
		fi
		sleep 0.1
	done
	return 1
}

case $scenario in
open_update)
	private_desktop
	mkdir -p "$work/src"
	printf 'ノートの中身\nline two\n' >"$work/src/note.txt"
	echo "other" >"$work/src/other.txt"
	(cd "$work/src" && zip -q "$work/t.zip" note.txt other.txt) || fail "zip"
	start_program "$work/t.zip"
	open_window "t.zip - $app_name"
	xdotool windowsize --sync "$win" 700 400
	sleep 0.3
	xdotool mousemove --window "$win" 60 "$(row_y 0)" click --repeat 2 --delay 80 1
	wait_for test -s "$work/opened.txt" || fail "the application got nothing"
	opened=$(head -n 1 "$work/opened.txt")
	case $opened in
	"$TMPDIR"/VintoroArchiverTmp_??????/*/note.txt) ;;
	*) fail "opened $opened, not a copy in the private folder" ;;
	esac
	cmp "$opened" "$work/src/note.txt" || fail "the opened file differs from the entry"
	[ "$(stat -c %a "${opened%/*/note.txt}")" = 700 ] || fail "the private folder is not 0700"
	shot "$scenario-opened"
	# An editor's save: a new file renamed over the copy.
	printf 'edited in the application\n' >"$opened.new" && mv "$opened.new" "$opened"
	wait_question || fail "no question after the edit"
	sleep 0.5
	import -window "$question" "$artifacts/$scenario-question.png" 2>/dev/null
	shot "$scenario-question-over-window"
	xdotool key u
	wait_for sh -c "bsdtar -xOf '$work/t.zip' note.txt | grep -qx 'edited in the application'" ||
		fail "the archive was not updated: $(bsdtar -xOf "$work/t.zip" note.txt)"
	[ "$(unzip -p "$work/t.zip" note.txt)" = "edited in the application" ] || fail "unzip reads old bytes"
	[ "$(unzip -p "$work/t.zip" other.txt)" = "other" ] || fail "the other entry changed"
	unzip -tq "$work/t.zip" >/dev/null || fail "unzip finds the archive damaged"
	activate "$win" || true
	sleep 0.3
	shot "$scenario-updated"
	# The private folder goes with the window.
	folder=${opened%/*/note.txt}
	wm_close "$win"
	wait_for sh -c "! test -e '$folder'" || fail "the private folder outlived the window"
	;;
*)
	fail "unknown scenario"
	;;
esac
echo "PASS [$scenario]"
