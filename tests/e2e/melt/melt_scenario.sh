#!/bin/bash
# Extracting and saving in the whole program under a real X server: archives
# made by real tools, real input from xdotool, the results read back with
# unzip, 7z and bsdtar; screenshots are kept.
#   melt_scenario.sh NAME PROGRAM DRAG_HELPER ARTIFACT_FOLDER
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

make_tree() {
	local src=$work/src
	mkdir -p "$src/フォルダ/深い" "$src/docs"
	echo "こんにちは" >"$src/日本語ファイル.txt"
	seq 1 3000 >"$src/numbers.txt"
	head -c 20000 /dev/urandom | base64 >"$src/docs/guide.txt"
	echo "奥" >"$src/フォルダ/深い/奥のファイル.txt"
}

make_archives() {
	make_tree
	(cd "$work/src" && zip -qr "$work/t.zip" . &&
		7z a -bd -y "$work/t.7z" . >/dev/null &&
		bsdtar --zstd -cf "$work/t.tar.zst" .) || fail "could not make the archives"
}

# tool_tree ARCHIVE : what bsdtar extracts, as sorted paths with checksums.
tool_tree() {
	rm -rf "$work/tool" && mkdir "$work/tool" && bsdtar -xf "$1" -C "$work/tool" ||
		fail "bsdtar cannot read $1"
	tree_of "$work/tool"
}

tree_of() {
	(cd "$1" && find . -mindepth 1 | LC_ALL=C sort | while IFS= read -r f; do
		if [ -f "$f" ]; then echo "$f $(sha1sum <"$f" | cut -c1-40)"; else echo "$f/"; fi
	done)
}

same_tree() {
	diff <(tree_of "$1") <(tool_tree "$2") >"$work/diff.out" ||
		{ cat "$work/diff.out"; fail "$1 differs from what bsdtar extracts from $2"; }
}

start_program() {
	QT_QPA_PLATFORM=xcb "$program" "$@" >"$log" 2>"$work/demo.err" &
	demo_pid=$!
	pids+=($demo_pid)
}

# open_window TITLE : waits for the window and makes it active.
open_window() {
	win=$(find_window "$1")
	[ -n "$win" ] || fail "no window '$1'"
	# A window that appears meanwhile may take the focus; ask again.
	activate "$win" || { sleep 1; activate "$win"; } || fail "window '$1' not active"
	sleep 0.3
}

# answer_alert NAME [TENTHS] : the active window is an alert (any window but
# the archive windows and the panels), answered with R after a screenshot;
# waits up to TENTHS tenths of a second (10 s).
answer_alert() {
	local name=$1 i a
	for i in $(seq 1 "${2:-100}"); do
		a=$(xdotool getactivewindow 2>/dev/null)
		if [ -n "$a" ] && [ "$a" != "$win" ]; then
			sleep 0.3
			import -window "$a" "$artifacts/$scenario-$name.png" 2>/dev/null
			xdotool key r
			sleep 0.3
			return 0
		fi
		sleep 0.1
	done
	fail "no alert for $name"
}

# has_alert : a modal window (an alert) is on the screen.
has_alert() {
	local w
	for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
		xprop -id "$w" _NET_WM_STATE 2>/dev/null | grep -q MODAL && return 0
	done
	return 1
}

no_alert() {
	sleep 1
	! has_alert || {
		shot "$scenario-unexpected"
		fail "unexpected alert after $1"
	}
}

# replace_text TEXT : replaces the focused field's text with TEXT.
replace_text() {
	xdotool key End shift+Home BackSpace
	type_text "$1"
}

# set_dest TEXT : types the destination into the field, replacing its text.
set_dest() {
	xdotool mousemove --window "$win" 200 "$dest_y" click 1
	sleep 0.2
	replace_text "$1"
	sleep 0.2
}

dest_y=32

# save_as NAME INDEX : in the save panel that the last key opened, types
# NAME, picks the INDEXth format of the menu, saves.
marked=0
save_as() {
	local panel i
	for i in $(seq 1 100); do
		panel=$(xdotool getactivewindow 2>/dev/null)
		[ -n "$panel" ] && [ "$panel" != "$win" ] && break
		sleep 0.1
	done
	[ "$panel" != "$win" ] || fail "no save panel"
	sleep 0.5
	replace_text "$1"
	if [ "$2" != "$marked" ]; then
		xdotool mousemove --window "$panel" 240 364 click 1
		sleep 0.5
		[ "$2" = 1 ] && shot "$scenario-menu-open"
		# The pop-up opens below the field, one row per format.
		xdotool mousemove --window "$panel" 170 $((384 + 19 * $2)) click 1
		marked=$2
		sleep 0.3
	fi
	import -window "$panel" "$artifacts/$scenario-panel-$1.png" 2>/dev/null
	xdotool key Return
	activate "$win"
}

window_shot_active() {
	import -window "$(xdotool getactivewindow)" "$artifacts/$scenario-$1.png" 2>/dev/null
}

# same_tree_files ARCHIVE : the two dropped files, as bsdtar extracts them.
same_tree_files() {
	tool_tree "$1" >/dev/null
	cmp "$work/tool/src/numbers.txt" "$work/src/numbers.txt" || fail "numbers.txt differs in $1"
	cmp "$work/tool/docs/guide.txt" "$work/src/docs/guide.txt" || fail "guide.txt differs in $1"
}

# drop_file PATH : a second program drags the file onto the archive window.
drop_file() {
	drag_file "$1" "$win" 150 120
	sleep 0.5
	kill "$drag_pid" 2>/dev/null
	wait "$drag_pid" 2>/dev/null
	activate "$win"
}
# row N of the list (from 0), in the window's coordinates.
row_y() { echo $((67 + 13 * $1)); }

# menu_item MENU_X ITEM : opens the menu bar's menu at MENU_X and clicks its
# ITEMth item (from 0, separators not counted; one separator after the
# second item of the edit menu).
menu_item() {
	xdotool mousemove --window "$win" "$1" 9 click 1
	sleep 0.4
	xdotool mousemove --window "$win" $(($1 + 50)) $((29 + 19 * $2 + ($2 > 1 ? 2 : 0))) click 1
}

# The overwrite question: its window, found by its title.
question_title="上書きの確認"
question_shot=0

# answer_questions COUNT KEY... : answers COUNT questions in turn, each with the next KEY
# (the last again when they run out); a key "click:COLUMN,ROW" clicks that button instead
# (columns 0-2, rows 0-1, as the window lays them out). Then no question may follow.
answer_questions() {
	local count=$1 i q key w h bw x y
	shift
	local keys=("$@")
	for i in $(seq 0 $((count - 1))); do
		q=$(find_window "$question_title") || fail "question $((i + 1)) of $count not shown"
		wait_for sh -c "[ \"\$(xdotool getactivewindow)\" = $q ]" || activate "$q" ||
			fail "the question has not the focus"
		sleep 0.3
		if [ $question_shot = 0 ]; then
			import -window "$q" "$artifacts/$scenario-question.png" 2>/dev/null
			shot "$scenario-question-over-window"
			question_shot=1
		fi
		key=${keys[$((i < ${#keys[@]} ? i : ${#keys[@]} - 1))]}
		if [[ $key == click:* ]]; then
			eval "$(xdotool getwindowgeometry --shell "$q")"
			w=$WIDTH h=$HEIGHT
			bw=$(((w - 24 - 16) / 3))
			x=$((12 + bw / 2 + ${key:6:1} * (bw + 8)))
			y=$((${key:8:1} == 0 ? h - 55 : h - 22))
			xdotool mousemove --window "$q" "$x" "$y" click 1
		else
			xdotool key "$key"
		fi
		wait_for sh -c "! xdotool search --onlyvisible --name '$question_title' | grep -qx $q" ||
			fail "question $((i + 1)) stayed after $key"
	done
	sleep 1
	! xdotool search --onlyvisible --name "$question_title" 2>/dev/null | grep -q . ||
		fail "more questions than the $count expected"
	activate "$win"
}

# edited_tree : out as the user left it: the files of edited/, nothing else.
same_as_edited() {
	diff <(tree_of "$work/out") <(tree_of "$work/edited") >"$work/diff.out" ||
		{ cat "$work/diff.out"; fail "after $1 the folder is not as the user left it"; }
}

# numbered NAME : "name (2).ext", the number before the last suffix.
numbered() {
	local dir=${1%/*} leaf=${1##*/}
	[ "$dir" = "$1" ] && dir=. 
	case $leaf in
	?*.*) echo "$dir/${leaf%.*} (2).${leaf##*.}" ;;
	*) echo "$dir/$leaf (2)" ;;
	esac
}

case $scenario in
melt_overwrite)
	make_archives
	start_program "$work/t.tar.zst"
	open_window "t.tar.zst - $app_name"
	xdotool windowsize --sync "$win" 700 400
	set_dest "$work/out"
	xdotool key ctrl+e
	no_alert "the first extraction"
	wait_for test -f "$work/out/numbers.txt" || fail "nothing extracted"
	sleep 0.5
	same_tree "$work/out" "$work/t.tar.zst"
	# The user edits every file; a copy shows what the folder must keep.
	files=$(cd "$work/out" && find . -type f | LC_ALL=C sort)
	count=$(echo "$files" | wc -l)
	while IFS= read -r f; do
		echo "edited by the user: $f" >>"$work/out/$f"
		touch -d "2021-03-04 05:06:07" "$work/out/$f"
	done <<<"$files"
	cp -a "$work/out" "$work/edited"
	# Skip by its key, and by Enter, each file in turn: nothing changes.
	for key in s Return; do
		xdotool key ctrl+e
		answer_questions "$count" "$key"
		no_alert "skip ($key)"
		same_as_edited "skip ($key)"
	done
	# Skip all: one question, nothing changes; Escape cancels, without an alert.
	for key in n Escape; do
		xdotool key ctrl+e
		answer_questions 1 "$key"
		no_alert "$key"
		same_as_edited "$key"
	done
	# Keep both: each file stays and the archive's lands beside it as "name (2).ext".
	xdotool key ctrl+e
	answer_questions "$count" b
	no_alert "keep both"
	while IFS= read -r f; do
		cmp "$work/out/$f" "$work/edited/$f" || fail "keep both changed $f"
		cmp "$work/out/$(numbered "$f")" "$work/src/$f" || fail "no whole copy $(numbered "$f")"
		rm "$work/out/$(numbered "$f")"
	done <<<"$files"
	same_as_edited "keep both, the copies removed"
	# Clicks: replace, skip, keep both, then skip all for the rest.
	xdotool key ctrl+e
	answer_questions 4 click:0,0 click:0,1 click:2,0 click:1,1
	no_alert "the clicked answers"
	replaced=0 kept=0 both=0
	while IFS= read -r f; do
		if cmp -s "$work/out/$f" "$work/src/$f"; then
			replaced=$((replaced + 1))
		else
			cmp "$work/out/$f" "$work/edited/$f" || fail "$f is neither the user's nor the archive's"
			kept=$((kept + 1))
		fi
		if [ -e "$work/out/$(numbered "$f")" ]; then
			cmp "$work/out/$(numbered "$f")" "$work/src/$f" || fail "$(numbered "$f") is not whole"
			both=$((both + 1))
			rm "$work/out/$(numbered "$f")"
		fi
	done <<<"$files"
	[ "$replaced $kept $both" = "1 $((count - 1)) 1" ] ||
		fail "clicked answers: $replaced replaced, $kept kept, $both kept both"
	# Replace by its key, then replace all: the archive's files, byte for byte.
	cp -a "$work/edited/." "$work/out/"
	xdotool key ctrl+e
	answer_questions 2 r a
	no_alert "replace all"
	same_tree "$work/out" "$work/t.tar.zst"
	shot "$scenario"
	;;
save_format)
	# One format per test: SAVE_FORMAT is its place in the panel's menu (from 0),
	# SAVE_KIND what file(1) calls the result, SAVE_SUFFIX the suffix the panel gives a name
	# typed without one.
	i=$SAVE_FORMAT
	out=out$i.$SAVE_SUFFIX
	make_tree
	start_program
	open_window "$app_name"
	# Past the first format, into a fresh empty window, the files dropped on it.
	[ $i = 0 ] || { xdotool key ctrl+n; sleep 1; win=$(xdotool getactivewindow); }
	xdotool windowsize --sync "$win" 600 300
	sleep 0.3
	drop_file "$work/src/numbers.txt"
	drop_file "$work/src/docs/guide.txt"
	xdotool key ctrl+s
	save_as "out$i" "$i"
	[ $i = 0 ] && { xdotool key ctrl+2; sleep 1; window_shot_active "panel"; xdotool key Escape; sleep 0.5; }
	wait_for test -s "$work/$out" || fail "$out was not written"
	[ ! -e "$work/out$i" ] || fail "out$i was written without its suffix"
	find_window "$out - $app_name" >/dev/null || fail "the window does not show $out"
	kind=$(file -b "$work/$out" | cut -d' ' -f1-2)
	echo "format $i written: $kind"
	[ "$kind" = "$SAVE_KIND" ] || fail "$out is $kind, not $SAVE_KIND"
	[ "$(bsdtar -tf "$work/$out" | grep -v '/$' | LC_ALL=C sort | tr '\n' ' ')" = \
		"docs/guide.txt src/numbers.txt " ] || fail "$out ($kind) holds $(bsdtar -tf "$work/$out")"
	same_tree_files "$work/$out"
	# The result opened again in a window of its own.
	QT_QPA_PLATFORM=xcb "$program" "$work/$out" >/dev/null 2>&1 &
	wait_for sh -c "[ \$(xdotool search --onlyvisible --name '$out - ' | wc -l) = 2 ]" ||
		fail "$out not reopened in a window of its own"
	shot "$scenario-$i"
	;;
melt_drop_plain)
	make_archives
	echo "dropped beside the archive" >"$work/plain.txt"
	start_program "$work/t.zip"
	open_window "t.zip - $app_name"
	xdotool windowsize --sync "$win" 600 300
	drop_file "$work/plain.txt"
	set_dest "$work/both"
	xdotool key ctrl+e
	no_alert "extract all"
	wait_for test -f "$work/both/plain.txt" || fail "the plain file was not copied"
	sleep 0.3
	cmp "$work/both/plain.txt" "$work/plain.txt" || fail "plain.txt differs"
	rm "$work/both/plain.txt"
	same_tree "$work/both" "$work/t.zip"
	shot "$scenario"
	;;
convert_japanese)
	make_tree
	(cd "$work/src" && zip -qr "$work/日本語.zip" .) || fail "no zip"
	start_program "$work/日本語.zip"
	open_window "日本語.zip - $app_name"
	rm -rf "$work/want" && mkdir "$work/want" && unzip -q "$work/日本語.zip" -d "$work/want"
	for pair in "1 7z" "4 tar.zst"; do
		set -- $pair
		xdotool key ctrl+2
		save_as "変換.$2" "$1"
		wait_for test -s "$work/変換.$2" || fail "変換.$2 was not written"
		find_window "変換.$2 - $app_name" >/dev/null || fail "the window does not show 変換.$2"
		same_tree "$work/want" "$work/変換.$2"
		[ "$2" = 7z ] && { 7z t "$work/変換.7z" >/dev/null || fail "7z cannot test 変換.7z"; }
		# And back to zip from the converted archive.
		xdotool key ctrl+2
		save_as "back-$2.zip" 7
		wait_for test -s "$work/back-$2.zip" || fail "back-$2.zip was not written"
		unzip -tq "$work/back-$2.zip" >/dev/null || fail "unzip cannot test back-$2.zip"
		same_tree "$work/want" "$work/back-$2.zip"
	done
	ls "$TMPDIR" | grep -q VintoroArchiverTmp_ && fail "a melt folder was left: $(ls "$TMPDIR")"
	shot "$scenario"
	;;
save_self)
	make_archives
	echo "added later" >"$work/added.txt"
	old=$(sha1sum <"$work/t.zip")
	start_program "$work/t.zip"
	open_window "t.zip - $app_name"
	xdotool windowsize --sync "$win" 600 300
	drop_file "$work/added.txt"
	xdotool key ctrl+s
	no_alert "save in place"
	wait_for sh -c "bsdtar -tf '$work/t.zip' | grep -q added.txt" || fail "the saved archive lacks added.txt"
	unzip -tq "$work/t.zip" >/dev/null || fail "unzip cannot test the saved archive"
	shelters=$(ls "$TMPDIR" | grep -c '^VintoroArchiverTmp_[a-z]\{6\}$')
	[ "$shelters" = 1 ] || fail "$shelters temporary folders left, the shelter alone expected"
	[ "$(sha1sum <"$TMPDIR"/VintoroArchiverTmp_*/t.zip)" = "$old" ] || fail "the shelter lacks the old file"
	[ "$(stat -c %a "$TMPDIR"/VintoroArchiverTmp_*)" = 700 ] || fail "the shelter is not private"
	shot "$scenario"
	;;
save_failures)
	make_archives
	mkdir -p "$work/ro"
	if [ "$(id -u)" = 0 ]; then
		mount -t tmpfs -o size=4m tmpfs "$work/ro" || fail "no tmpfs"
		cp "$work/t.zip" "$work/ro/kept.zip"
		mount -o remount,ro "$work/ro" || fail "no read-only remount"
	else
		cp "$work/t.zip" "$work/ro/kept.zip"
		chmod 555 "$work/ro"
	fi
	old=$(sha1sum <"$work/ro/kept.zip")
	echo "added" >"$work/added.txt"
	start_program "$work/ro/kept.zip"
	open_window "kept.zip - $app_name"
	xdotool windowsize --sync "$win" 600 300
	drop_file "$work/added.txt"
	xdotool key ctrl+s
	answer_alert "read-only"
	[ "$(sha1sum <"$work/ro/kept.zip")" = "$old" ] || fail "the read-only archive changed"
	[ "$(id -u)" = 0 ] && umount -l "$work/ro"
	if [ "$(id -u)" = 0 ]; then
		mkdir -p "$work/full"
		mount -t tmpfs -o size=600k tmpfs "$work/full" || fail "no tmpfs"
		cp "$work/t.zip" "$work/full/full.zip"
		head -c 2000000 /dev/urandom >"$work/noise.bin"
		old=$(sha1sum <"$work/full/full.zip")
		QT_QPA_PLATFORM=xcb "$program" "$work/full/full.zip" >/dev/null 2>&1 &
		open_window "full.zip - $app_name"
		xdotool windowsize --sync "$win" 600 300
		drop_file "$work/noise.bin"
		xdotool key ctrl+s
		answer_alert "disk-full"
		[ "$(sha1sum <"$work/full/full.zip")" = "$old" ] || fail "the archive on the full disk changed"
		ls -A "$work/full" | grep -q '^\.VintoroArchiverTmp_' && fail "a partial file was left"
		umount -l "$work/full"
	else
		echo "SKIP: a full disk needs root for a small tmpfs; not run"
	fi
	;;
two_windows)
	# The first window writes a slow 7z (LZMA2 of bytes that do not compress)
	# while the second saves through the same shared panel.
	make_archives
	mkdir -p "$work/big"
	for i in 1 2 3 4 5 6; do head -c 5000000 /dev/urandom >"$work/big/part$i.bin"; done
	(cd "$work/big" && zip -q -0 -r "$work/big.zip" .) || fail "no big zip"
	start_program "$work/big.zip" "$work/t.zip"
	find_window "t.zip - $app_name" >/dev/null || fail "no second window"
	sleep 0.5
	open_window "big.zip - $app_name"
	first=$win
	xdotool key ctrl+2
	save_as "big.7z" 1
	sleep 0.5
	open_window "t.zip - $app_name"
	xdotool key ctrl+2
	save_as "second.7z" 1
	wait_for test -s "$work/second.7z" || fail "the second window did not save"
	busy=no
	[ -e "$work/big.7z" ] || busy=yes
	echo "first window still saving when the second's save ended: $busy"
	[ $busy = yes ] || fail "the first window was not busy; the test shows nothing"
	same_tree "$work/src" "$work/second.7z"
	for i in 1 2 3 4 5 6; do
		wait_for test -s "$work/big.7z" && break
	done
	[ -s "$work/big.7z" ] || fail "the first window did not finish"
	sleep 1
	no_alert "the two saves"
	same_tree "$work/big" "$work/big.7z"
	shot "$scenario"
	;;
melt_extract)
	make_archives
	start_program "$work/t.zip"
	open_window "t.zip - $app_name"
	xdotool windowsize --sync "$win" 700 400
	# Extract all into a folder whose last level is missing.
	set_dest "$work/out/all"
	mkdir -p "$work/out"
	xdotool key ctrl+e
	no_alert "extract all"
	wait_for test -f "$work/out/all/numbers.txt" || fail "nothing extracted"
	sleep 0.5
	same_tree "$work/out/all" "$work/t.zip"
	shot "$scenario-all"
	# Two selected rows: numbers.txt (the last) and 奥のファイル.txt (the third).
	set_dest "$work/out/sel"
	xdotool mousemove --window "$win" 60 "$(row_y 2)" click 1
	xdotool keydown ctrl mousemove --window "$win" 60 "$(row_y 6)" click 1 keyup ctrl
	sleep 0.3
	shot "$scenario-selected"
	menu_item 80 1
	no_alert "extract selected"
	wait_for test -f "$work/out/sel/numbers.txt" || fail "the selection was not extracted"
	sleep 0.3
	[ "$(cd "$work/out/sel" && find . -type f | LC_ALL=C sort | tr '\n' ' ')" = \
		"./numbers.txt ./フォルダ/深い/奥のファイル.txt " ] ||
		fail "selected extraction: $(cd "$work/out/sel" && find . -type f)"
	cmp "$work/out/sel/numbers.txt" "$work/src/numbers.txt" || fail "numbers.txt differs"
	# The three checks and the failure, each with its alert.
	set_dest ""
	xdotool key ctrl+e
	answer_alert "no-destination"
	set_dest "$work/none/deeper"
	xdotool key ctrl+e
	answer_alert "cannot-create"
	[ ! -e "$work/none" ] || fail "a missing parent was made"
	mkdir -p "$work/ro"
	if [ "$(id -u)" = 0 ]; then
		mount -t tmpfs -o size=1m,ro tmpfs "$work/ro" || fail "no read-only mount"
	else
		chmod 555 "$work/ro"
	fi
	set_dest "$work/ro"
	xdotool key ctrl+e
	answer_alert "read-only"
	[ "$(id -u)" = 0 ] && umount -l "$work/ro"
	xdotool key ctrl+n
	sleep 1
	win=$(xdotool getactivewindow)
	xdotool key ctrl+e
	answer_alert "no-entries"
	;;
reader_faults)
	# The program's folder with the reader process that misbehaves on purpose
	# swapped in while the program runs: each extraction starts a new reader.
	make_archives
	bin=$(dirname "$program")
	[ -x "$bin/norpa-worker-faults" ] || fail "no misbehaving reader build in $bin"
	mkdir -p "$work/prog"
	cp "$program" "$bin"/libkits.so "$bin"/Norpa*.so "$bin"/VArchiver_Eng.llm \
		"$bin"/VArchiver.htm "$bin"/norpa-worker "$work/prog/"
	program=$work/prog/$(basename "$program")
	reader() {
		cp "$1" "$work/prog/norpa-worker.new" && mv "$work/prog/norpa-worker.new" "$work/prog/norpa-worker"
	}
	export NORPA_WORKER_FAULT_FILE=$work/fault
	start_program "$work/t.zip"
	open_window "t.zip - $app_name"
	for fault in crash spin; do
		echo "$fault" >"$work/fault"
		reader "$bin/norpa-worker-faults"
		set_dest "$work/out/$fault"
		mkdir -p "$work/out"
		xdotool key ctrl+e
		# A stalled reader is ended after 5 s of computing without any input or output.
		answer_alert "$fault" 300
		kill -0 "$demo_pid" 2>/dev/null || fail "the program died with the reader ($fault)"
		[ -z "$(ls -A "$work/out/$fault" 2>/dev/null)" ] || fail "the $fault reader left files"
		! pgrep -f "$work/prog/norpa-worker" >/dev/null || fail "the $fault reader still runs"
	done
	# The same running program, with the sound reader again.
	reader "$bin/norpa-worker"
	set_dest "$work/out/sound"
	xdotool key ctrl+e
	no_alert "extract with the sound reader"
	wait_for test -f "$work/out/sound/numbers.txt" || fail "nothing extracted"
	sleep 0.5
	same_tree "$work/out/sound" "$work/t.zip"
	shot "$scenario-sound"
	;;
melt_password)
	# A 7z whose names are encrypted: the dialog asks at listing, a wrong then the right
	# password typed for real; extraction equals the real tool's and, the password kept by
	# the window, a second one asks nothing.
	make_tree
	pw="Pw-2024secret"
	(cd "$work/src" && 7z a -bd -y -p"$pw" -mhe=on "$work/enc.7z" . >/dev/null) || fail "7z"
	7z x -bd -y -p"$pw" -o"$work/tool" "$work/enc.7z" >/dev/null || fail "7z x"
	start_program "$work/enc.7z"
	dialog_title="^パスワード\$"
	d=$(find_window "$dialog_title") || fail "no password dialog at listing"
	activate "$d" || fail "the dialog has not the focus"
	sleep 1
	type_text "wrong-one"
	sleep 0.5
	import -window "$d" "$artifacts/$scenario-dialog.png" 2>/dev/null
	shot "$scenario-dialog-over-window"
	xdotool key Return
	wait_for sh -c "! xdotool search --onlyvisible --name '$dialog_title' | grep -qx $d" ||
		fail "the dialog stays after Enter"
	# Under load the window manager may not manage the dialog yet when it is first seen:
	# it is looked for and activated again, a few times, before the test gives up.
	focused=
	for try in 1 2 3; do
		d=$(find_window "$dialog_title") || fail "not asked again after a wrong password"
		activate "$d" && { focused=1; break; }
	done
	[ -n "$focused" ] || fail "the second dialog has not the focus"
	# Its field takes the keyboard focus once shown; under load that comes late.
	sleep 1
	import -window "$d" "$artifacts/$scenario-dialog-wrong.png" 2>/dev/null
	type_text "$pw"
	xdotool key Return
	wait_for sh -c "! xdotool search --onlyvisible --name '$dialog_title' | grep -q ." ||
		fail "the dialog stays after the right password"
	open_window "enc.7z - $app_name"
	no_alert "the right password"
	for round in 1 2; do
		set_dest "$work/out$round"
		xdotool key ctrl+e
		no_alert "extraction $round (asked again?)"
		wait_for test -f "$work/out$round/numbers.txt" || fail "nothing extracted ($round)"
		sleep 0.5
		diff <(tree_of "$work/out$round") <(tree_of "$work/tool") >"$work/diff.out" ||
			{ cat "$work/diff.out"; fail "extraction $round differs from 7z x"; }
	done
	shot "$scenario-extracted"
	;;
*)
	fail "unknown scenario"
	;;
esac
exit 0
