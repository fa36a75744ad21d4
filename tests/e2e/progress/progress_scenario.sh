#!/bin/bash
# Long work in the whole program (bin/varchiver) under a real X server: the
# progress window of a big extraction, a save and a conversion, Cancel and
# Escape at random moments, closing and quitting during work, and the done
# window that opens the folder. Archives are made by the real tools; what is
# left is checked with bsdtar, unzip and cmp; screenshots are kept.
#   progress_scenario.sh NAME PROGRAM DRAG_HELPER ARTIFACT_FOLDER
set -u
scenario=$1
program=$(readlink -f "$2")
helper=$(readlink -f "$3")
artifacts=$4
here=$(dirname "$(readlink -f "$0")")
source "$here/../harness.sh"
start_display
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
app_name="ヴィントロアーカイバ"
rounds=${PROGRESS_ROUNDS:-10}

# A tar.bz2 of text that bzip2 is slow to undo: its extraction lasts seconds.
make_big() {
	mkdir -p "$work/big/sub"
	local i
	for i in $(seq -w 1 16); do
		head -c 2000000 /dev/urandom | base64 >"$work/big/f$i.txt"
	done
	echo "small" >"$work/big/sub/small.txt"
	tar -cf - -C "$work/big" . | bzip2 -1 >"$work/big.tar.bz2" || fail "no tar.bz2"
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

# progress_window TEXT : the visible progress window whose title starts with TEXT.
progress_window() {
	xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -n 1
}

wait_progress() {
	local i w
	for i in $(seq 1 "${2:-600}"); do
		w=$(progress_window "$1")
		[ -n "$w" ] && { echo "$w"; return 0; }
		sleep 0.05
	done
	return 1
}

# wait_listed : the big archive's listing has ended. Its progress window comes
# 0.3 s into it (the listing lasts longer) and goes at its end; keys typed
# before then would wait for the window, and the test would race them.
wait_listed() {
	local w
	w=$(wait_progress "書庫を読み込んでいます" 100) || return 0
	wait_for sh -c "! xwininfo -id $w 2>/dev/null | grep -q IsViewable" || fail "the listing did not end"
}

title_of() { xdotool getwindowname "$1" 2>/dev/null; }

set_dest() {
	xdotool mousemove --window "$win" 200 32 click 1
	sleep 0.2
	xdotool key End shift+Home BackSpace
	xdotool type --delay 20 "$1"
	sleep 0.2
}

# A file in the destination is either whole or gone: each one equals its source.
check_whole() {
	local f n=0
	while IFS= read -r f; do
		cmp -s "$1/$f" "$work/big/$f" || fail "$f in $1 is not whole"
		n=$((n + 1))
	done < <(cd "$1" && find . -type f)
	echo "$n"
}

now_ms() { date +%s%3N; }

# close_note WINDOW : the finished progress window closed with its own Escape.
close_note() {
	activate "$1" || fail "the finished window does not take the focus"
	xdotool key Escape
	wait_for sh -c "! xwininfo -id $1 2>/dev/null | grep -q IsViewable" || fail "the finished window stayed"
}

case $scenario in
progress_extract)
	make_big
	bsdtar -xf "$work/big.tar.bz2" -C "$work" sub/small.txt || fail "bsdtar cannot read the archive"
	started=$(now_ms)
	start_program "$work/big.tar.bz2"
	# The archive window at once, its listing's progress over it.
	lw=$(find_window "$app_name") || fail "no window"
	shown=$(now_ms)
	echo "archive window on screen after $((shown - started)) ms"
	if w=$(wait_progress "書庫を読み込んでいます" 100); then
		echo "listing progress on screen after $(($(now_ms) - started)) ms"
		shot "$scenario-listing"
		wait_for sh -c "! xwininfo -id $w 2>/dev/null | grep -q IsViewable" || fail "the listing did not end"
	else
		echo "the listing ended before its progress window was due"
	fi
	# Another program, which has the focus while the work goes on; the done window must not take it.
	DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-session-bus QT_QPA_PLATFORM=xcb \
		"$helper" "$work/big/sub/small.txt" >"$work/helper.log" 2>&1 &
	pids+=($!)
	other=$(find_window "drag-helper") || fail "no other program"
	sleep 0.5
	open_window "big.tar.bz2 - $app_name"
	set_dest "$work/out"
	[ "$(xdotool getactivewindow)" = "$win" ] || fail "the archive window lost the focus"
	xdotool key ctrl+e
	pw=$(wait_progress "解凍しています") || fail "no progress window for the extraction; out: $(ls "$work/out" 2>&1 | head -3)"
	sleep 1
	shot "$scenario-working"
	import -window "$pw" "$artifacts/$scenario-progress.png" 2>/dev/null
	[ "$(xdotool getactivewindow)" = "$win" ] || fail "the progress window took the focus"
	activate "$other"
	wait_for sh -c "xdotool getwindowname $pw | grep -q '^解凍しました'" || fail "no done state: $(title_of "$pw")"
	sleep 0.5
	[ "$(xdotool getactivewindow)" = "$other" ] || fail "the done window took the focus from the other program"
	shot "$scenario-done"
	import -window "$pw" "$artifacts/$scenario-done-window.png" 2>/dev/null
	diff <(cd "$work/out" && find . -type f | LC_ALL=C sort) <(cd "$work/big" && find . -type f | LC_ALL=C sort) ||
		fail "the extraction is not whole"
	[ "$(check_whole "$work/out")" = 17 ] || fail "files differ"
	# The button opens the folder with the desktop's file manager for folders.
	mkdir -p "$work/.local/share/applications" "$work/bin"
	cat >"$work/bin/files" <<SH
#!/bin/sh
printf '%s\n' "\$@" >"$work/opened"
SH
	chmod +x "$work/bin/files"
	printf '[Desktop Entry]\nType=Application\nName=Files\nExec=%s %%U\nMimeType=inode/directory;\n' \
		"$work/bin/files" >"$work/.local/share/applications/files.desktop"
	XDG_DATA_DIRS=$work/.local/share:/usr/share xdg-mime default files.desktop inode/directory
	activate "$pw"
	xdotool mousemove --window "$pw" 230 128 click 1
	wait_for test -s "$work/opened" || fail "the folder was not opened"
	[ "$(cat "$work/opened")" = "$work/out" ] || fail "opened $(cat "$work/opened"), not $work/out"
	close_note "$pw"
	;;
cancel_random)
	# Escape in the archive window and the Cancel button, at random moments.
	make_big
	start_program "$work/big.tar.bz2"
	open_window "big.tar.bz2 - $app_name"
	wait_listed
	for how in escape button; do
		for round in $(seq 1 "$rounds"); do
			rm -rf "$work/out"
			activate "$win"
			set_dest "$work/out"
			xdotool key ctrl+e
			pw=$(wait_progress "解凍しています") || fail "round $round: no progress window"
			sleep "${PROGRESS_DELAY:-0.$((RANDOM % 10))$((RANDOM % 10))}"
			if [ $how = escape ]; then
				activate "$win"
				xdotool key Escape
			else
				xdotool mousemove --window "$pw" 360 128 click 1
			fi
			pressed=$(now_ms)
			wait_for sh -c "xdotool getwindowname $pw | grep -q '^解凍を中止\|^解凍しました'" ||
				fail "round $round: the work did not stop ($(title_of "$pw"))"
			ended=$(now_ms)
			title=$(title_of "$pw")
			kept=$(check_whole "$work/out")
			echo "$how round $round: stopped $((ended - pressed)) ms after the key; $kept whole files; $title"
			[ $round = 1 ] && import -window "$pw" "$artifacts/$scenario-$how.png" 2>/dev/null
			case $title in
			解凍を中止*) echo "$title" | grep -q "$kept 個" || fail "the window says '$title', $kept files are there" ;;
			esac
			[ $((ended - pressed)) -lt 2000 ] || fail "round $round: $((ended - pressed)) ms to stop"
			close_note "$pw"
		done
	done
	kill -0 "$demo_pid" || fail "the program died"
	;;
close_during_work)
	make_big
	start_program "$work/big.tar.bz2"
	open_window "big.tar.bz2 - $app_name"
	wait_listed
	set_dest "$work/out"
	# Ctrl+W asks; Escape says no and the work goes on.
	xdotool key ctrl+e
	pw=$(wait_progress "解凍しています") || fail "no progress window"
	xdotool key ctrl+w
	wait_for sh -c "xdotool getwindowname $pw | grep -q '^作業を中止して閉じますか'" || fail "Ctrl+W did not ask"
	shot "$scenario-asked"
	xdotool key Escape
	wait_for sh -c "xdotool getwindowname $pw | grep -q '^解凍しています'" || fail "the work did not go on"
	# The close box asks; Return stops and closes.
	activate "$win"
	xdotool key alt+F4
	wait_for sh -c "xdotool getwindowname $pw | grep -q '^作業を中止して閉じますか'" || fail "the close box did not ask"
	import -window "$pw" "$artifacts/$scenario-question.png" 2>/dev/null
	activate "$pw"
	xdotool key Return
	pressed=$(now_ms)
	wait_for sh -c "! kill -0 $demo_pid" || fail "the program did not end"
	echo "closed $(($(now_ms) - pressed)) ms after the answer"
	check_whole "$work/out" >/dev/null
	;;
quit_during_work)
	make_big
	(cd "$work/big/sub" && zip -q "$work/t.zip" small.txt) || fail "no zip"
	start_program "$work/big.tar.bz2" "$work/t.zip"
	find_window "t.zip - $app_name" >/dev/null || fail "no second window"
	open_window "big.tar.bz2 - $app_name"
	wait_listed
	set_dest "$work/out"
	xdotool key ctrl+e
	pw=$(wait_progress "解凍しています") || fail "no progress window"
	# Ctrl+Q in the other window: the busy one asks.
	open_window "t.zip - $app_name"
	xdotool key ctrl+q
	wait_for sh -c "xdotool getwindowname $pw | grep -q '^作業を中止して閉じますか'" || fail "Ctrl+Q did not ask"
	shot "$scenario-asked"
	activate "$pw"
	xdotool key Return
	pressed=$(now_ms)
	wait_for sh -c "! kill -0 $demo_pid" || fail "the program did not quit"
	echo "quit $(($(now_ms) - pressed)) ms after the answer"
	check_whole "$work/out" >/dev/null
	;;
save_convert)
	make_big
	old=$(sha1sum <"$work/big.tar.bz2")
	echo "added later" >"$work/added.txt"
	start_program "$work/big.tar.bz2"
	open_window "big.tar.bz2 - $app_name"
	wait_listed
	xdotool windowsize --sync "$win" 600 300
	drag_file "$work/added.txt" "$win" 150 120
	sleep 0.5
	kill "$drag_pid" 2>/dev/null
	activate "$win"
	# A save stopped with Escape leaves the old archive as it was, and nothing beside it.
	xdotool key ctrl+s
	pw=$(wait_progress "圧縮保存しています") || fail "no progress window for the save"
	sleep "0.$((RANDOM % 10))"
	activate "$win"
	xdotool key Escape
	wait_for sh -c "! xwininfo -id $pw 2>/dev/null | grep -q IsViewable" || fail "the save did not stop"
	[ "$(sha1sum <"$work/big.tar.bz2")" = "$old" ] || fail "the stopped save changed the archive"
	ls -A "$work" | grep -q '^\.VintoroArchiverTmp_' && fail "a partial file was left: $(ls -A "$work")"
	# The save in full.
	xdotool key ctrl+s
	pw=$(wait_progress "圧縮保存しています") || fail "no progress window for the save"
	sleep 0.5
	import -window "$pw" "$artifacts/$scenario-saving.png" 2>/dev/null
	wait_for sh -c "bsdtar -tf '$work/big.tar.bz2' 2>/dev/null | grep -q added.txt" ||
		fail "the saved archive lacks added.txt"
	bzip2 -t "$work/big.tar.bz2" || fail "bzip2 cannot test the saved archive"
	# The conversion to zip, through the panel.
	wait_for sh -c "! xwininfo -id $pw 2>/dev/null | grep -q IsViewable"
	activate "$win"
	xdotool key ctrl+2
	sleep 1
	panel=$(xdotool getactivewindow)
	xdotool key End shift+Home BackSpace
	xdotool type "conv.zip"
	xdotool mousemove --window "$panel" 240 364 click 1
	sleep 0.5
	xdotool mousemove --window "$panel" 170 $((384 + 19 * 7)) click 1
	sleep 0.3
	xdotool key Return
	pw=$(wait_progress "別の形式で保存しています") || fail "no progress window for the conversion"
	sleep 0.5
	import -window "$pw" "$artifacts/$scenario-converting.png" 2>/dev/null
	wait_for test -s "$work/conv.zip" || fail "conv.zip was not written"
	wait_for sh -c "unzip -tq '$work/conv.zip'" || fail "unzip cannot test conv.zip"
	unzip -l "$work/conv.zip" | grep -q added.txt || fail "conv.zip lacks added.txt"
	shot "$scenario"
	;;
*)
	fail "unknown scenario"
	;;
esac
echo "PASS [$scenario]"
