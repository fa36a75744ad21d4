#!/bin/bash
# Dragging entries out of the archive window to other programs under a real X server: a
# zip made by zip, rows dragged with the real mouse (xdotool) to drop targets of ours (a Qt
# program and a GTK program taking file lists, the Qt one also through XdndDirectSave);
# what each target got is compared with what bsdtar extracts, and a drop on the window
# itself changes nothing (the probe build reads what the window lists). Screenshots are kept.
#   dragout_scenario.sh NAME PROGRAM QT_TARGET GTK_TARGET ARTIFACT_FOLDER
set -u
scenario=$1
program=$(readlink -f "$2")
qt_target=$(readlink -f "$3")
gtk_target=$(readlink -f "$4")
artifacts=$5
here=$(dirname "$(readlink -f "$0")")
source "$here/../harness.sh"
start_display
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
app_name="ヴィントロアーカイバ"

# Rows in archive order: 0 a.txt, 1 日本語の名前.txt, 2 docs/ (with docs/sub/,
# docs/sub/深い階層.txt and docs/guide.txt below it), then z.bin.
make_archive() {
	local src=$work/src
	mkdir -p "$src/docs/sub"
	head -c 70000 /dev/urandom >"$src/a.txt"
	echo "日本語の中身" >"$src/日本語の名前.txt"
	head -c 30000 /dev/urandom | base64 >"$src/docs/guide.txt"
	echo "奥" >"$src/docs/sub/深い階層.txt"
	head -c 5000 /dev/urandom >"$src/z.bin"
	(cd "$src" && zip -qr "$work/t.zip" a.txt 日本語の名前.txt docs z.bin) || fail "zip failed"
	mkdir -p "$work/tool" && bsdtar -xf "$work/t.zip" -C "$work/tool" || fail "bsdtar failed"
}

tree_of() {
	(cd "$1" && find . -mindepth 1 | LC_ALL=C sort | while IFS= read -r f; do
		if [ -f "$f" ]; then echo "$f $(sha1sum <"$f" | cut -c1-40)"; else echo "$f/"; fi
	done)
}

# expect_tree FOLDER NAME... : FOLDER holds exactly the named top entries of the archive,
# byte for byte as bsdtar extracts them.
expect_tree() {
	local folder=$1 name
	shift
	rm -rf "$work/want" && mkdir "$work/want"
	for name in "$@"; do
		cp -a "$work/tool/$name" "$work/want/" || fail "no $name in bsdtar's tree"
	done
	diff <(tree_of "$folder") <(tree_of "$work/want") >"$work/diff.out" ||
		{ cat "$work/diff.out"; fail "$folder is not what bsdtar extracts of $*"; }
}

row_y() { echo $((67 + 13 * $1)); }

fifo=$work/probe.fifo
start_program() {
	VA_PROBE_FIFO=$fifo QT_QPA_PLATFORM=xcb "$program" "$@" >"$log" 2>"$work/demo.err" &
	demo_pid=$!
	pids+=($demo_pid)
	win=$(find_window "t.zip - $app_name")
	[ -n "$win" ] || fail "no archive window"
	xdotool windowmove --sync "$win" 0 0
	xdotool windowsize --sync "$win" 600 380
	activate "$win" || fail "archive window not active"
	sleep 0.3
}

# start_target KIND OUT [xds] : a drop target (qt or gtk) that copies what it gets into OUT.
start_target() {
	local kind=$1 out=$2 program
	mkdir -p "$out"
	target_log=$work/$kind-$(basename "$out").log
	: >"$target_log"
	[ "$kind" = qt ] && program=$qt_target || program=$gtk_target
	DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-session-bus NO_AT_BRIDGE=1 GDK_BACKEND=x11 \
		QT_QPA_PLATFORM=xcb "$program" "$out" "$target_log" "${3:-}" >"$work/target.out" 2>&1 &
	target_pid=$!
	pids+=($target_pid)
	target=$(find_window "drop-target-$kind")
	[ -n "$target" ] || { cat "$work/target.out"; fail "no $kind drop target"; }
	sleep 0.3
}

# probe NAME : the probe's dump of every window into $work/NAME.
probe() {
	rm -f "$work/$1"
	timeout 10 sh -c "echo 'dump $work/$1' >'$fifo'" || fail "the probe does not answer"
	wait_for test -s "$work/$1" || fail "no dump $1"
}

# dragging : a drag of ours is under way: the name it offers is on its selection's window.
dragging() {
	local w
	for w in $(xdotool search --name "Qt Selection Owner for" 2>/dev/null); do
		xprop -id "$w" XdndDirectSave0 2>/dev/null | grep -q '^XdndDirectSave0(' && return 0
	done
	return 1
}

stop_target() {
	kill "$target_pid" 2>/dev/null
	wait "$target_pid" 2>/dev/null
}

# select_rows FIRST LAST : a click on FIRST, a Shift-click on LAST.
select_rows() {
	xdotool mousemove --window "$win" 60 "$(row_y "$1")" click 1
	sleep 0.2
	[ "$2" = "$1" ] || xdotool keydown shift mousemove --window "$win" 60 "$(row_y "$2")" click 1 \
		keyup shift
	sleep 0.3
}

# drag_rows ROW NAME : presses on ROW (selected), drags to the target and lets go there once
# the target has seen the drag come in.
drag_rows() {
	local step i
	# Away from the selecting click, so that it never counts as its second click.
	xdotool mousemove --window "$win" 100 "$(row_y "$1")" mousedown 1
	for step in 1 2 3 4 5 6; do
		xdotool mousemove_relative -- 12 6
		sleep 0.05
	done
	for i in $(seq 1 100); do
		xdotool mousemove --window "$target" $((100 + i % 2 * 20)) 100
		sleep 0.1
		grep -q '^enter' "$target_log" && break
	done
	grep -q '^enter' "$target_log" || { xdotool mouseup 1; shot "$scenario-$2-no-enter"; fail "the drag never reached the target"; }
	xdotool mousemove --window "$target" 150 110
	sleep 0.2
	shot "$scenario-$2-over-target"
	xdotool mouseup 1
	wait_for grep -q '^drop done' "$target_log" || { cat "$target_log"; fail "no drop at the target"; }
	sleep 0.3
	shot "$scenario-$2-dropped"
	activate "$win"
}

# The drag's own copies: what is left of them below the private folders.
private_files() {
	find "$TMPDIR" -path '*VintoroArchiverTmp_*' -type f 2>/dev/null | wc -l
}

close_and_check_private() {
	wm_close "$win"
	wait_for sh -c "! ls -d '$TMPDIR'/VintoroArchiverTmp_* >/dev/null 2>&1" ||
		fail "the private folder stayed after the window closed: $(ls "$TMPDIR")"
}

make_archive
case $scenario in
dragout_qt | dragout_gtk)
	kind=${scenario#dragout_}
	start_program "$work/t.zip"
	start_target "$kind" "$work/one"
	select_rows 0 0
	drag_rows 0 one-row
	grep -q '^copied ' "$target_log" || fail "the $kind target copied nothing: $(cat "$target_log")"
	expect_tree "$work/one" a.txt
	[ "$(ls -d "$TMPDIR"/VintoroArchiverTmp_*/ | wc -l)" = 1 ] || fail "no private folder"
	stat -c %a "$TMPDIR"/VintoroArchiverTmp_* | grep -qx 700 || fail "the private folder is not 0700"
	stop_target
	start_target "$kind" "$work/three"
	select_rows 0 2
	shot "$scenario-three-selected"
	drag_rows 1 three-rows
	[ "$(grep -c '^copied ' "$target_log")" = 3 ] ||
		fail "the $kind target did not get 3 files: $(cat "$target_log")"
	expect_tree "$work/three" a.txt 日本語の名前.txt docs
	stop_target
	close_and_check_private
	;;
dragout_xds)
	start_program "$work/t.zip"
	start_target qt "$work/one" xds
	select_rows 0 0
	drag_rows 0 one-row
	grep -q '^xds name a.txt$' "$target_log" || fail "no name offered: $(cat "$target_log")"
	grep -q '^xds answer S$' "$target_log" || fail "direct save failed: $(cat "$target_log")"
	! grep -q '^copied ' "$target_log" || fail "the target copied although the source saved"
	expect_tree "$work/one" a.txt
	stop_target
	start_target qt "$work/three" xds
	select_rows 0 2
	drag_rows 1 three-rows
	grep -q '^xds answer S$' "$target_log" || fail "direct save failed: $(cat "$target_log")"
	expect_tree "$work/three" a.txt 日本語の名前.txt docs
	# Moved, not copied: the private folder keeps nothing of them.
	[ "$(private_files)" = 0 ] || fail "copies left in the private folder"
	stop_target
	# A place on another file system: the source says to fall back, the target copies.
	if [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$work")" ]; then
		shm=$(mktemp -d /dev/shm/va-dragout-XXXXXX)
		start_target qt "$shm" xds
		select_rows 0 2
		drag_rows 1 other-fs
		grep -q '^xds answer F$' "$target_log" || fail "no fallback: $(cat "$target_log")"
		[ "$(grep -c '^copied ' "$target_log")" = 3 ] || fail "fallback copied: $(cat "$target_log")"
		expect_tree "$shm" a.txt 日本語の名前.txt docs
		rm -rf "$shm"
		stop_target
	fi
	close_and_check_private
	;;
dragout_own_window)
	start_program "$work/t.zip"
	probe before
	grep -q '^row' "$work/before" || fail "the probe lists no rows: $(cat "$work/before")"
	select_rows 0 2
	probe selected
	xdotool mousemove --window "$win" 100 "$(row_y 1)" mousedown 1
	for step in 1 2 3 4 5 6; do
		xdotool mousemove_relative -- 5 12
		sleep 0.05
	done
	wait_for dragging || { xdotool mouseup 1; fail "no drag started"; }
	xdotool mousemove --window "$win" 300 250
	sleep 0.2
	xdotool mousemove --window "$win" 310 260
	sleep 0.2
	shot "$scenario-over-window"
	xdotool mouseup 1
	sleep 1
	shot "$scenario-dropped"
	probe after
	diff "$work/selected" "$work/after" >"$work/diff.out" ||
		{ cat "$work/diff.out"; fail "a drop on the window itself changed it"; }
	[ "$(grep -c '^window' "$work/after")" = 1 ] || fail "another window opened"
	close_and_check_private
	;;
*)
	fail "unknown scenario"
	;;
esac
echo "PASS [$scenario]"
