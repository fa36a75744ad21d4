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

# window_ids NAME : the visible windows whose name has NAME, one a line.
window_ids() {
	xdotool search --onlyvisible --name "$1" 2>/dev/null | sort -n
}

# count_windows NAME : how many are visible.
count_windows() {
	window_ids "$1" | grep -c .
}

# wait_count NAME N : until exactly N such windows are visible.
wait_count() {
	wait_for sh -c "[ \$(xdotool search --onlyvisible --name '$1' 2>/dev/null | grep -c .) -eq $2 ]" ||
		fail "not $2 windows named '$1' but $(count_windows "$1")"
}

# key_in WINDOW KEYS... : activates the window and presses the keys.
key_in() {
	local w=$1
	shift
	activate "$w" || fail "window $w not active"
	sleep 0.2
	xdotool key "$@"
}

# open_panel_choose ROW : in the shown open panel, picks row ROW (0 the top)
# and presses Return.
open_panel_choose() {
	local panel
	panel=$(find_window "^Open$")
	[ -n "$panel" ] || fail "no open panel"
	activate "$panel" || fail "open panel not active"
	sleep 0.3
	xdotool mousemove --window "$panel" 100 $((64 + 16 * $1)) click 1
	sleep 0.3
	shot "$scenario-panel-$1"
	xdotool key Return
	wait_for sh -c "! xdotool search --onlyvisible --name '^Open$' | grep -q ." ||
		fail "the open panel stays"
}

# drop FILE WINDOW : drags FILE from a second program onto the window's list.
drop() {
	# The target on top, so that nothing covers the point of the drop.
	activate "$2" || fail "drop target not active"
	drag_file "$1" "$2" 150 120
	sleep 0.3
	kill "$drag_pid" 2>/dev/null
	wait "$drag_pid" 2>/dev/null
}

# help_item N : the Help menu of the window, then its Nth item (Down presses).
help_item() {
	activate "$1" || fail "window not active"
	sleep 0.2
	xdotool mousemove --window "$1" 140 8 click 1
	sleep 0.4
	shot "$scenario-help-menu"
	local i
	for i in $(seq 1 "$2"); do
		xdotool key Down
	done
	xdotool key Return
}

# private_desktop : default applications of the test's own that record what
# they are asked to open in $work/opened.
private_desktop() {
	mkdir -p "$work/data/applications" "$work/empty" "$work/bin"
	cat >"$work/bin/va-recorder" <<REC
#!/bin/sh
printf '%s\n' "\$@" > "$work/opened.tmp"
mv "$work/opened.tmp" "$work/opened"
REC
	chmod 700 "$work/bin/va-recorder"
	printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%U\n' \
		"$work/bin/va-recorder" >"$work/data/applications/va-recorder.desktop"
	printf '[Default Applications]\ntext/html=va-recorder.desktop\nx-scheme-handler/https=va-recorder.desktop\nx-scheme-handler/http=va-recorder.desktop\n' \
		>"$XDG_CONFIG_HOME/mimeapps.list"
	export XDG_DATA_HOME=$work/data XDG_DATA_DIRS=$work/empty XDG_CONFIG_DIRS=$work/empty
	unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
}

# quit_program : Ctrl+Q in the window; the program must end with status 0.
quit_program() {
	key_in "$1" ctrl+q
	local i
	for i in $(seq 1 200); do
		kill -0 "$demo_pid" 2>/dev/null || break
		sleep 0.1
	done
	kill -0 "$demo_pid" 2>/dev/null && fail "the program did not quit"
	wait "$demo_pid"
	local status=$?
	[ "$status" -eq 0 ] || fail "exit status $status"
}

case $scenario in
prog_command_line)
	make_archives
	# A plain file joins the list of a window that has one, so the unknown
	# file comes first, into the empty window.
	start_program "$work/notes.unknown" "$work/t.zip" "$work/t.7z" "$work/t.tar.xz" \
		"$work/damaged.tar.xz"
	# The damaged archive's window says it could read only part of it.
	alert=$(find_window "^$app_name\$") || fail "no alert for the damaged archive"
	sleep 0.5
	window_shot "$alert" damaged-alert
	activate "$alert" || fail "the alert is not active"
	xdotool key Return
	wait_for sh -c "! xdotool search --onlyvisible --name '^$app_name$' | grep -q ." ||
		fail "the damaged archive's alert stays"
	probe_until all "damaged.tar.xz - "
	# The unknown file is one plain-file entry of the first, untitled window.
	for t in 新規書庫 t.zip t.7z t.tar.xz damaged.tar.xz; do
		find_window "$t - $app_name" >/dev/null || fail "no window titled '$t - $app_name' on screen"
	done
	# The basic pack lies beside the program: no alert about missing add-ons.
	! xdotool search --onlyvisible --name "^$app_name\$" | grep -q . || fail "an alert is shown"
	check all "t.zip - $app_name" zip "$work/t.zip"
	check all "t.7z - $app_name" 7z "$work/t.7z"
	check all "t.tar.xz - $app_name" tarxz "$work/t.tar.xz"
	check all "新規書庫 - $app_name" plain "$work/notes.unknown"
	# What could be read of it: the entries tar lists before it stops.
	check all "damaged.tar.xz - $app_name" tarxz "$work/damaged.tar.xz"
	# Each window 20 right of and 20 below the one before, the first at the
	# default frame.
	grep "^window" "$work/all" >"$artifacts/$scenario-frames.txt"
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
prog_drop)
	make_archives
	start_program "$work/t.zip"
	zipwin=$(find_window "t.zip - $app_name") || fail "no zip window"
	key_in "$zipwin" ctrl+n
	empty=$(find_window "新規書庫 - $app_name")
	[ -n "$empty" ] || fail "no empty window"
	drop "$work/notes.unknown" "$empty"
	probe_until dropped "^window	新規書庫"
	probe_until dropped "notes.unknown"
	check dropped "新規書庫 - $app_name" plain "$work/notes.unknown"
	window_shot "$empty" empty-dropped
	# A plain file dropped on an open archive joins its rows, after them.
	drop "$work/src/numbers.txt" "$zipwin"
	probe_until dropped2 "^row	numbers.txt	8893	[?]{3}"
	awk -F'\t' '$1 == "window" { w = $2 } $1 == "row" && w ~ /^t.zip/ { n++; last = $2 } END { print n, last }' \
		"$work/dropped2" >"$work/rows"
	[ "$(cat "$work/rows")" = "5 numbers.txt" ] || fail "zip window rows: $(cat "$work/rows")"
	window_shot "$zipwin" zip-dropped
	shot "$scenario"
	;;
prog_second_launch)
	make_archives
	start_program "$work/t.zip"
	find_window "t.zip - $app_name" >/dev/null || fail "no zip window"
	QT_QPA_PLATFORM=xcb timeout 20 "$demo" "$work/t.7z" >"$work/second.log" 2>&1
	status=$?
	[ "$status" -eq 0 ] || fail "the second launch ended with $status"
	find_window "t.7z - $app_name" >/dev/null || fail "the running program did not open t.7z"
	probe both
	check both "t.7z - $app_name" 7z "$work/t.7z"
	[ "$(grep -c '^window' "$work/both")" -eq 2 ] || fail "not two windows"
	kill -0 "$demo_pid" || fail "the first instance ended"
	shot "$scenario"
	;;
prog_open_panel)
	make_archives
	mkdir -p "$work/home"
	cp "$work/t.7z" "$work/t.zip" "$work/home/"
	export HOME=$work/home
	start_program
	a=$(find_window "新規書庫 - $app_name")
	[ -n "$a" ] || fail "no first window"
	key_in "$a" ctrl+n
	wait_count "新規書庫 - $app_name" 2
	b=$(window_ids "新規書庫 - $app_name" | grep -v "^$a$" | head -n 1)
	# Asked from A, then from B while it is still shown: one panel, B's.
	key_in "$a" ctrl+o
	find_window "^Open$" >/dev/null || fail "no open panel"
	key_in "$b" ctrl+o
	sleep 0.5
	wait_count "^Open$" 1
	open_panel_choose 1
	probe_until b "^window	t.zip - $app_name	25 44 "
	grep -q "^window	新規書庫 - $app_name	5 24 " "$work/b" || fail "window A changed"
	check b "t.zip - $app_name" zip "$work/t.zip"
	# Now from A alone.
	key_in "$a" ctrl+o
	open_panel_choose 0
	probe_until a "^window	t.7z - $app_name	5 24 "
	check a "t.7z - $app_name" 7z "$work/t.7z"
	shot "$scenario"
	# Asked from a window that closes before the answer: the newest window
	# takes it (an archive window hands it a window of its own).
	c_before=$(window_ids "新規書庫")
	key_in "$a" ctrl+n
	c=$(find_window "新規書庫 - $app_name")
	[ -n "$c" ] || fail "no third window"
	key_in "$c" ctrl+o
	find_window "^Open$" >/dev/null || fail "no open panel"
	key_in "$c" ctrl+w
	wait_count "新規書庫 - $app_name" 0
	open_panel_choose 1
	wait_count "t.zip - $app_name" 2
	kill -0 "$demo_pid" || fail "the program ended"
	shot "$scenario-after-close"
	;;
prog_settings)
	mkdir -p "$work/home/sub"
	export HOME=$work/home
	"$settings_tool" print >"$work/none"
	grep -qx "exit-file 0" "$work/none" && grep -qx "pref-file 0" "$work/none" ||
		fail "settings files before the first run"
	start_program
	w=$(find_window "新規書庫 - $app_name")
	[ -n "$w" ] || fail "no window"
	probe first
	grep -q "^window	新規書庫 - $app_name	5 24 300 200	" "$work/first" || fail "first frame: $(grep ^window "$work/first")"
	# The user moves and widens the window, then visits a folder in the open
	# panel and closes the panel.
	xdotool windowsize --sync "$w" 520 300
	xdotool windowmove --sync "$w" 200 150
	sleep 0.5
	probe_until moved "^app	frame [0-9.]+ [0-9.]+ 7[0-9][0-9](\.[0-9]+)? "
	frame=$(awk -F'\t' '$1 == "window" { print $3; exit }' "$work/moved")
	key_in "$w" ctrl+o
	panel=$(find_window "^Open$")
	[ -n "$panel" ] || fail "no open panel"
	activate "$panel"
	sleep 0.3
	xdotool mousemove --window "$panel" 100 64 click --repeat 2 --delay 80 1
	probe_until visited "open $work/home/sub	"
	xdotool key Escape
	wait_for sh -c "! xdotool search --onlyvisible --name '^Open$' | grep -q ." || fail "panel stays"
	quit_program "$w"
	"$settings_tool" print >"$work/stored"
	cat "$work/stored" >"$artifacts/$scenario-stored.txt"
	grep -qx "exit-file 1" "$work/stored" || fail "no exit-state file"
	grep -qx "pref-file 1" "$work/stored" || fail "no preference file"
	grep -qx "eOPF $work/home/sub" "$work/stored" || fail "open folder not stored"
	grep -qx "eBPF -" "$work/stored" || fail "a folder stored for a panel never shown"
	grep -qx "_eFr $frame" "$work/stored" || fail "frame $frame not stored: $(grep _eFr "$work/stored")"
	grep -qx "_pLg 0" "$work/stored" || fail "language changed"
	# The next start opens at the stored frame, its panel in the stored folder.
	start_program
	w=$(find_window "新規書庫 - $app_name")
	[ -n "$w" ] || fail "no window at the second start"
	probe second
	grep -q "^window	新規書庫 - $app_name	$frame	" "$work/second" || fail "second frame: $(grep ^window "$work/second")"
	key_in "$w" ctrl+o
	find_window "^Open$" >/dev/null || fail "no open panel"
	probe_until panel "open $work/home/sub	"
	sleep 0.3
	shot "$scenario"
	;;
prog_language | prog_language_missing)
	make_archives
	"$settings_tool" language 1 || fail "could not store language 1"
	program=$demo
	if [ "$scenario" = prog_language_missing ]; then
		# The program's folder without its language file.
		mkdir -p "$work/prog"
		bin=$(dirname "$demo")
		cp "$demo" "$bin"/libkits.so "$bin"/Norpa*.so "$bin"/norpa-worker "$bin"/VArchiver.htm "$work/prog/"
		demo=$work/prog/$(basename "$demo")
	fi
	start_program "$work/t.zip"
	if [ "$scenario" = prog_language_missing ]; then
		# Alerts are titled with the name the window manager shows.
		alert=$(find_window "^$app_name\$")
		[ -n "$alert" ] || fail "no alert for the missing language file"
		sleep 0.5
		window_shot "$alert" alert
		shot "$scenario-alert"
		activate "$alert"
		xdotool key Return
		title="t.zip - $app_name"
		about_title="About $app_name"
	else
		title="t.zip - Vintoro Archiver"
		about_title="About Vintoro Archiver"
	fi
	w=$(find_window "$title")
	[ -n "$w" ] || fail "no window titled '$title'"
	probe lang
	check lang "$title" zip "$work/t.zip"
	# The About box's own texts follow the stored language, also without
	# the file (the name is then the built-in one).
	help_item "$w" 3
	about=$(find_window "^$about_title$")
	[ -n "$about" ] || fail "no English About box"
	sleep 0.5
	shot "$scenario"
	demo=$program
	;;
prog_help_web)
	private_desktop
	start_program
	w=$(find_window "新規書庫 - $app_name")
	[ -n "$w" ] || fail "no window"
	help_item "$w" 1
	wait_for test -s "$work/opened" || fail "the help page was not handed to the default application"
	[ "$(head -n 1 "$work/opened")" = "$(dirname "$demo")/VArchiver.htm" ] ||
		fail "opened $(cat "$work/opened")"
	rm -f "$work/opened"
	help_item "$w" 2
	wait_for test -s "$work/opened" || fail "the web page was not handed to the default browser"
	[ "$(head -n 1 "$work/opened")" = "https://korvel.example.org/varchiver/" ] ||
		fail "opened $(cat "$work/opened")"
	shot "$scenario"
	;;
prog_about)
	start_program
	w=$(find_window "新規書庫 - $app_name")
	[ -n "$w" ] || fail "no window"
	help_item "$w" 3
	about=$(find_window "バージョン情報")
	[ -n "$about" ] || fail "no About box"
	sleep 0.5
	window_shot "$about" box
	shot "$scenario"
	# Asked again: the same box, raised.
	help_item "$w" 3
	sleep 0.5
	wait_count "バージョン情報" 1
	probe about
	grep -q "about made" "$work/about" || fail "no About box in the application"
	quit_program "$w"
	;;
*)
	fail "unknown scenario"
	;;
esac
exit 0
