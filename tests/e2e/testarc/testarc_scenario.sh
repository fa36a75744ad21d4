#!/bin/bash
# "Test archive" in the whole program under a real X server: archives made by the real
# tools, the program's probe posting the list's "test archive" message to the window (as
# its context menu does), the report alert read through the probe and answered with a key;
# screenshots are kept.
#   testarc_scenario.sh NAME PROGRAM ARTIFACT_FOLDER
set -u
scenario=$1
demo=$(readlink -f "$2")
artifacts=$3
here=$(dirname "$(readlink -f "$0")")
source "$here/../harness.sh"
start_display
fifo=$work/probe.fifo
app_name="ヴィントロアーカイバ"

start_program() {
	VA_PROBE_FIFO=$fifo QT_QPA_PLATFORM=xcb "$demo" "$@" >"$log" 2>"$work/demo.err" &
	demo_pid=$!
	pids+=($demo_pid)
	wait_for test -p "$fifo" || fail "the program did not start"
}

probe() {
	rm -f "$work/$1"
	timeout 10 sh -c "echo 'dump $work/$1' >'$fifo'" || fail "the probe does not answer"
	wait_for test -s "$work/$1" || fail "no dump $1"
}

# probe_until NAME GREP-PATTERN : dumps until the pattern is in the dump.
probe_until() {
	local i
	for i in $(seq 1 150); do
		probe "$1"
		grep -qE -- "$2" "$work/$1" && return 0
		sleep 0.2
	done
	cat "$work/$1"
	fail "dump never matched $2"
}

# make_zip NAME : noise files and a text, packed by zip into $work/NAME.
make_zip() {
	local src=$work/src
	mkdir -p "$src/データ"
	echo "こんにちは" >"$src/日本語ファイル.txt"
	for i in 1 2 3; do head -c 40000 /dev/urandom >"$src/データ/noise-$i.bin"; done
	(cd "$src" && zip -qr "$work/$1" 日本語ファイル.txt データ) || fail "zip failed"
}

# flip ARCHIVE FILE : one byte in the middle of FILE's bytes where they lie in ARCHIVE.
flip() {
	python3 - "$1" "$2" <<'PY' || fail "could not damage $2"
import sys
archive, member = sys.argv[1], sys.argv[2]
data = open(member, "rb").read()
raw = bytearray(open(archive, "rb").read())
at = raw.find(data[len(data) // 2:len(data) // 2 + 64])
assert at >= 0
raw[at] ^= 0x5A
open(archive, "wb").write(raw)
PY
}

# test_window TITLE : posts "test archive" to the window, waits for the report alert,
# keeps its text in $work/report and a screenshot, and answers it with R.
test_window() {
	win=$(find_window "$1 - $app_name") || fail "no window '$1'"
	activate "$win" || fail "window '$1' not active"
	sleep 0.3
	timeout 10 sh -c "echo 'post tsta $1 - $app_name' >'$fifo'" || fail "the probe does not answer"
	probe_until report "^alert	"
	grep "^alert	" "$work/report" | head -n 1 | cut -f2 >"$work/report.text"
	alert=$(find_window "^$app_name\$") || fail "the report alert is not on screen"
	sleep 0.5
	import -window "$alert" "$artifacts/$scenario-report.png" 2>/dev/null
	shot "$scenario"
	activate "$alert" || fail "the alert is not active"
	xdotool key r
	wait_for sh -c "! xdotool search --onlyvisible --name '^$app_name$' | grep -q ." ||
		fail "the report alert stays"
}

# The archive's folder and the files packed, before and after, less what the harness and
# the probe write: a test writes nothing.
listing() {
	(cd "$work" && find . -mindepth 1 ! -name 'demo.*' ! -name 'report*' ! -name 'openbox*' \
		! -name 'probe.fifo' | LC_ALL=C sort | while IFS= read -r f; do
		if [ -f "$f" ]; then echo "$f $(sha1sum <"$f" | cut -c1-40)"; else echo "$f/"; fi
	done)
}

case $scenario in
test_sound)
	make_zip t.zip
	start_program "$work/t.zip"
	find_window "t.zip - $app_name" >/dev/null || fail "no window"
	# Once the program has started (it keeps its settings and its launch lock there).
	sleep 0.5
	before=$(listing)
	test_window t.zip
	grep -q "エラーはありません。" "$work/report.text" || fail "not 'no errors': $(cat "$work/report.text")"
	grep -q "5 個のファイルをテストしました。" "$work/report.text" ||
		fail "not five tested: $(cat "$work/report.text")"
	after=$(listing)
	[ "$after" = "$before" ] || fail "the test wrote something: $(diff <(echo "$before") <(echo "$after"))"
	;;
test_damaged)
	make_zip d.zip
	flip "$work/d.zip" "$work/src/データ/noise-2.bin"
	start_program "$work/d.zip"
	test_window d.zip
	text=$(cat "$work/report.text")
	case $text in
	*"1 個のファイルが壊れています："*"データ/noise-2.bin"*) ;;
	*) fail "the damaged entry is not named: $text" ;;
	esac
	case $text in
	*noise-1.bin* | *noise-3.bin* | *日本語*) fail "a sound entry is named: $text" ;;
	esac
	# 7-Zip agrees that this entry, and only it, is damaged.
	7z t "$work/d.zip" >"$work/7z.out" 2>&1
	grep -q "noise-2.bin" "$work/7z.out" || fail "7z does not find the damage"
	;;
*)
	fail "unknown scenario"
	;;
esac
exit 0
