#!/bin/bash
# The entry list's own actions in the whole program under a real X server:
# the context menu by the mouse, sorting and back, typing ahead to a name,
# selecting by pattern and extracting the selection; checked by what lands
# in the destination folder, with screenshots kept.
#   entries_scenario.sh NAME PROGRAM ARTIFACT_FOLDER
set -u
scenario=$1
program=$(readlink -f "$2")
artifacts=$3
here=$(dirname "$(readlink -f "$0")")
source "$here/../harness.sh"
start_display
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
app_name="ヴィントロアーカイバ"

# Files whose sizes, names and archive order all differ.
make_archive() {
	local src=$work/src
	mkdir -p "$src/docs/deep"
	head -c 300 /dev/zero | tr '\0' a >"$src/file10.txt"
	head -c 20 /dev/zero | tr '\0' b >"$src/File2.txt"
	head -c 90000 /dev/urandom | base64 >"$src/docs/guide.txt"
	echo "note" >"$src/docs/deep/note.txt"
	head -c 5000 /dev/urandom >"$src/big.bin"
	echo "日本" >"$src/日本語.txt"
	(cd "$src" && zip -qD "$work/t.zip" file10.txt File2.txt docs/guide.txt docs/deep/note.txt \
		big.bin 日本語.txt) || fail "could not make the archive"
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

dest_y=32
row_y() { echo $((67 + 13 * $1)); }

set_dest() {
	xdotool mousemove --window "$win" 200 "$dest_y" click 1
	sleep 0.2
	xdotool key End shift+Home BackSpace
	type_text "$1"
	sleep 0.2
}

# The edit menu's "S・選択ファイルを解凍".
extract_selected() {
	xdotool mousemove --window "$win" 80 9 click 1
	sleep 0.4
	xdotool mousemove --window "$win" 130 $((29 + 19)) click 1
}

# files_in FOLDER : its files, sorted, on one line.
files_in() {
	(cd "$1" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
}

# extracted_as NAME EXPECTED : extracts the selection into out/NAME and checks its files.
extracted_as() {
	set_dest "$work/out/$1"
	extract_selected
	wait_for test -d "$work/out/$1" || fail "nothing extracted for $1"
	sleep 0.5
	[ "$(files_in "$work/out/$1")" = "$2" ] || fail "$1: extracted $(files_in "$work/out/$1")"
	activate "$win"
}

# The context menu opens where the pointer is: its items, and the sort
# submenu's, lie at these distances below a press at x 60 on row 1.
menu_y=$(row_y 1)
item_open=9 item_pattern=51 item_sort=71
sort_archive=71 sort_size=109 sort_name=90 sort_ascending=186 sort_descending=205

context_menu() {
	xdotool mousemove --window "$win" 60 "$menu_y" click 3
	sleep 0.6
}

# sort_by OFFSET : "並べ替え" and the submenu's item at OFFSET.
sort_by() {
	context_menu
	xdotool mousemove --window "$win" 100 $((menu_y + item_sort))
	sleep 0.6
	# Along the item into the submenu, then down: the submenu stays open.
	xdotool mousemove --window "$win" 280 $((menu_y + item_sort))
	sleep 0.3
	xdotool mousemove --window "$win" 280 $((menu_y + $1)) click 1
	sleep 0.6
}

select_row() {
	xdotool mousemove --window "$win" 60 "$(row_y "$1")" click 1
	sleep 0.3
}

start_archive() {
	make_archive
	mkdir -p "$work/out"
	start_program "$work/t.zip"
	open_window "t.zip - $app_name"
	xdotool windowsize --sync "$win" 700 400
	sleep 0.5
}

# has_tooltip : a tooltip window is on the screen.
has_tooltip() {
	local w
	for w in $(xdotool search --onlyvisible --class . 2>/dev/null); do
		xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP && return 0
	done
	return 1
}

no_tooltip() { ! has_tooltip; }

case $scenario in
entries_sort)
	start_archive
	context_menu
	shot "$scenario-menu"
	xdotool mousemove --window "$win" 100 $((menu_y + item_sort))
	sleep 0.6
	shot "$scenario-submenu"
	xdotool key Escape Escape
	sleep 0.3
	sort_by $sort_size
	sort_by $sort_descending
	shot "$scenario-size-descending"
	# The largest row on top: extracting it takes that entry.
	select_row 0
	extracted_as largest "./docs/guide.txt "
	select_row 5
	extracted_as smallest "./docs/deep/note.txt "
	sort_by $sort_name
	shot "$scenario-name-descending"
	select_row 0
	extracted_as name_last "./日本語.txt "
	# Archive order, ascending: the rows as the archive has them.
	sort_by $sort_archive
	sort_by $sort_ascending
	shot "$scenario-archive-order"
	select_row 0
	extracted_as first "./file10.txt "
	select_row 4
	extracted_as fifth "./big.bin "
	;;
entries_typeahead)
	start_archive
	select_row 3
	xdotool type --delay 60 "fi"
	xdotool type --delay 60 "le2"
	sleep 0.3
	shot "$scenario-file2"
	extracted_as file2 "./File2.txt "
	# After a pause a new name: "b", then Backspace and "g".
	select_row 0
	sleep 1.5
	xdotool type --delay 60 "b"
	extracted_as b "./big.bin "
	select_row 0
	sleep 1.5
	type_text "日"
	sleep 0.3
	shot "$scenario-japanese"
	extracted_as japanese "./日本語.txt "
	;;
entries_pattern)
	start_archive
	context_menu
	xdotool mousemove --window "$win" 100 $((menu_y + item_pattern)) click 1
	dialog=$(find_window "パターンで選択") || fail "no pattern window"
	activate "$dialog" || fail "the pattern window has not the focus"
	sleep 0.3
	type_text "docs/**"
	sleep 0.2
	import -window "$dialog" "$artifacts/$scenario-dialog.png" 2>/dev/null
	xdotool key Return
	wait_for sh -c "! xdotool search --onlyvisible --name 'パターンで選択' | grep -q ." ||
		fail "the pattern window stayed"
	activate "$win"
	sleep 0.3
	shot "$scenario-selected"
	extracted_as docs "./docs/deep/note.txt ./docs/guide.txt "
	# The Menu key opens the menu at the focused row; Escape closes it, nothing chosen.
	select_row 2
	xdotool key Menu
	sleep 0.6
	shot "$scenario-menu-key"
	xdotool key Escape
	sleep 0.3
	context_menu
	xdotool mousemove --window "$win" 100 $((menu_y + item_pattern)) click 1
	dialog=$(find_window "パターンで選択") || fail "no pattern window the second time"
	activate "$dialog"
	sleep 0.3
	xdotool key End shift+Home BackSpace
	type_text "*.txt"
	xdotool key Return
	sleep 0.5
	activate "$win"
	extracted_as txt "./File2.txt ./docs/deep/note.txt ./docs/guide.txt ./file10.txt ./日本語.txt "
	;;
entries_tooltip)
	start_archive
	# The size column's right edge dragged in until "121579" no longer fits.
	xdotool mousemove --window "$win" 182 52 mousedown 1
	xdotool mousemove --window "$win" 175 52 mousemove --window "$win" 160 52 mouseup 1
	sleep 0.5
	# The pointer rests on guide.txt's size, then on file10.txt's, which fits.
	xdotool mousemove --window "$win" 140 "$(row_y 2)"
	sleep 0.2
	xdotool mousemove --window "$win" 142 "$(row_y 2)"
	wait_for has_tooltip || fail "no tooltip over the cut size"
	sleep 0.3
	shot "$scenario-cut-size"
	xdotool mousemove --window "$win" 142 "$(row_y 0)"
	wait_for no_tooltip || fail "the tooltip stayed"
	sleep 1.5
	! has_tooltip || fail "a tooltip over a size that fits"
	shot "$scenario-fits"
	;;
*)
	fail "no scenario $scenario"
	;;
esac
echo "PASS [$scenario]"
