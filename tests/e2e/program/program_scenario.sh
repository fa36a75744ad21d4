#!/bin/bash
# The whole program under a real X server: archives made by real tools,
# real input from xdotool, what the windows list read through the program's
# probe and compared with the tools' own listings; screenshots are kept.
#   program_scenario.sh NAME PROGRAM DRAG_HELPER SETTINGS_TOOL ARTIFACT_FOLDER
set -u
scenario=$1
demo=$(readlink -f "$2")
helper=$(readlink -f "$3")
settings_tool=$(readlink -f "$4")
artifacts=$5
here=$(dirname "$(readlink -f "$0")")
source "$here/../harness.sh"
start_display
# Archive times are shown in local time; a zone away from UTC shows it.
export TZ=Asia/Tokyo
fifo=$work/probe.fifo
app_name="ヴィントロアーカイバ"

# make_archives: the same files packed by zip, 7z and tar; a file no add-on
# reads; a damaged archive.
make_archives() {
	local src=$work/src
	mkdir -p "$src/フォルダ"
	echo "こんにちは" >"$src/日本語ファイル.txt"
	head -c 4000 /dev/urandom | base64 >"$src/フォルダ/a very long file name that the narrow column cuts with an ellipsis.txt"
	seq 1 2000 >"$src/numbers.txt"
	touch -d "2024-03-05 06:07:08 UTC" "$src/numbers.txt"
	touch -d "2023-01-02 03:04:06 UTC" "$src/日本語ファイル.txt"
	touch -d "2022-07-08 09:10:12 UTC" "$src/フォルダ" "$src/フォルダ/"*
	(cd "$src" && zip -qr "$work/t.zip" numbers.txt 日本語ファイル.txt フォルダ &&
		7z a -bd -y "$work/t.7z" numbers.txt 日本語ファイル.txt フォルダ >/dev/null &&
		tar -cJf "$work/t.tar.xz" numbers.txt 日本語ファイル.txt フォルダ) ||
		fail "could not make the archives"
	printf 'plain text, no archive\n' >"$work/notes.unknown"
	touch -d "2021-05-06 07:08:09 UTC" "$work/notes.unknown"
	head -c 300 "$work/t.tar.xz" >"$work/damaged.tar.xz"
}

# start_program ARGS... : the program in the background, with its probe.
start_program() {
	VA_PROBE_FIFO=$fifo QT_QPA_PLATFORM=xcb "$demo" "$@" >"$log" 2>"$work/demo.err" &
	demo_pid=$!
	pids+=($demo_pid)
	wait_for test -p "$fifo" || fail "the program did not start"
}

# probe NAME : the probe's dump of every window into $work/NAME.
probe() {
	rm -f "$work/$1"
	timeout 10 sh -c "echo 'dump $work/$1' >'$fifo'" || fail "the probe does not answer"
	wait_for test -s "$work/$1" || fail "no dump $1"
}

# probe_until NAME GREP-PATTERN : dumps until the pattern is in the dump.
probe_until() {
	local i
	for i in $(seq 1 100); do
		probe "$1"
		grep -qE -- "$2" "$work/$1" && return 0
		sleep 0.2
	done
	cat "$work/$1"
	fail "dump never matched $2"
}

# check DUMP TITLE KIND FILE : the window's rows against the tool's listing.
check() {
	python3 "$here/check_listing.py" "$work/$1" "$2" "$3" "$4" >"$work/check.out" 2>&1 ||
		{ cat "$work/check.out"; fail "the list of '$2' differs from the tool's"; }
}

window_shot() {
	import -window "$1" "$artifacts/$scenario-$2.png" 2>/dev/null
}

# frame_of DUMP TITLE : the window's frame as the probe saw it.
frame_of() {
	awk -F'\t' -v t="$2" '$1 == "window" && $2 == t { print $3; exit }' "$work/$1"
}

case $scenario in
prog_command_line)
	make_archives
	# A plain file joins the list of a window that has one, so the unknown
	# file comes first, into the empty window.
	start_program "$work/notes.unknown" "$work/t.zip" "$work/t.7z" "$work/t.tar.xz" \
		"$work/damaged.tar.xz"
	probe_until all "damaged.tar.xz - "
	# The unknown file is one plain-file entry of the first, untitled window.
	for t in 新規書庫 t.zip t.7z t.tar.xz damaged.tar.xz; do
		find_window "$t - $app_name" >/dev/null || fail "no window titled '$t - $app_name' on screen"
	done
	check all "t.zip - $app_name" zip "$work/t.zip"
	check all "t.7z - $app_name" 7z "$work/t.7z"
	check all "t.tar.xz - $app_name" tarxz "$work/t.tar.xz"
	check all "新規書庫 - $app_name" plain "$work/notes.unknown"
	check all "damaged.tar.xz - $app_name" empty "$work/damaged.tar.xz"
	# Each window 20 right of and 20 below the one before, the first at the
	# default frame.
	[ "$(frame_of all "新規書庫 - $app_name")" = "5 24 300 200" ] || fail "first frame"
	[ "$(frame_of all "t.zip - $app_name")" = "25 44 320 220" ] || fail "second frame"
	[ "$(frame_of all "damaged.tar.xz - $app_name")" = "85 104 380 280" ] || fail "fifth frame"
	# Long names are cut with an ellipsis in the column's width.
	grep -q $'^shown\t[^\t]*…' "$work/all" || fail "no name cut with an ellipsis"
	shot "$scenario"
	# Wide enough for every column, then looked at window by window.
	for t in t.zip t.7z t.tar.xz; do
		w=$(find_window "$t - $app_name")
		xdotool windowsize --sync "$w" 1000 240 && xdotool windowraise "$w"
		sleep 0.5
		window_shot "$w" "${t//./-}"
	done
	# A resized window decides the frame of the next one.
	probe_until wide "^app	frame [0-9.-]+ [0-9.-]+ [0-9.]+ [0-9.]+	"
	;;
*)
	fail "unknown scenario"
	;;
esac
exit 0
