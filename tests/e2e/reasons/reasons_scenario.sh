#!/bin/bash
# Failure alerts that say why, each reason made to happen for real in the whole program
# under a real X server: the alert's text read through the program's probe, its
# window's size checked against its text, screenshots kept.
#   reasons_scenario.sh NAME PROBE_PROGRAM ARTIFACT_FOLDER
set -u
scenario=$1
bin=$(dirname "$(readlink -f "$2")")
artifacts=$3
here=$(dirname "$(readlink -f "$0")")
source "$here/../harness.sh"
start_display
# A mount left by a failing step would keep the work folder from going.
trap 'umount -l "$work/disk" "${ro:-$work/ro}" 2>/dev/null; cleanup' EXIT
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
fifo=$work/probe.fifo
app_name="ヴィントロアーカイバ"
melt_failed="解凍できませんでした。"

# The program's folder copied, so that its reader can be swapped while it runs.
mkdir -p "$work/prog"
cp "$bin/varchiver_probe" "$bin"/libkits.so "$bin"/Norpa*.so "$bin"/VArchiver_Eng.llm \
	"$bin"/VArchiver.htm "$bin"/norpa-worker "$work/prog/" || fail "cannot copy the program"
program=$work/prog/varchiver_probe

start_program() {
	VA_PROBE_FIFO=$fifo QT_QPA_PLATFORM=xcb "$program" "$@" >"$log" 2>"$work/demo.err" &
	demo_pid=$!
	pids+=($demo_pid)
	wait_for test -p "$fifo" || fail "the program did not start"
}

probe() {
	rm -f "$work/$1"
	timeout 20 sh -c "echo 'dump $work/$1' >'$fifo'" || fail "the probe does not answer"
	wait_for test -s "$work/$1" || fail "no dump $1"
}

open_window() {
	win=$(find_window "$1")
	[ -n "$win" ] || fail "no window '$1'"
	activate "$win" || { sleep 1; activate "$win"; } || fail "window '$1' not active"
	sleep 0.3
}

set_dest() {
	xdotool mousemove --window "$win" 200 32 click 1
	sleep 0.2
	xdotool key End shift+Home BackSpace
	type_text "$1"
	sleep 0.2
}

# expect_alert NAME TEXT [TENTHS] : waits for the alert, reads its text through the probe
# (line breaks as \n), compares, checks that its window holds the text, keeps a
# screenshot and answers it.
expect_alert() {
	local name=$1 want=$2 i a text frame
	for i in $(seq 1 "${3:-200}"); do
		a=$(xdotool search --onlyvisible --name "^$app_name\$" 2>/dev/null | head -n 1)
		[ -n "$a" ] && break
		sleep 0.1
	done
	[ -n "$a" ] || fail "no alert for $name"
	sleep 0.5
	probe "$name"
	# The text after the alert's heading and its empty line.
	text=$(awk -F'\t' '$1 == "alert" { print $2; exit }' "$work/$name")
	text=${text#*\\n\\n}
	frame=$(awk -F'\t' '$1 == "alert" { print $3; exit }' "$work/$name")
	import -window "$a" "$artifacts/$scenario-$name.png" 2>/dev/null
	[ "$text" = "$want" ] || { echo "got:  $text"; echo "want: $want"; fail "the $name alert says something else"; }
	# The alert is no wider than half the screen, and on it.
	read -r left top right bottom <<<"$frame"
	awk -v l="$left" -v r="$right" -v b="$bottom" \
		'BEGIN { exit !(r - l + 1 >= 310 && r - l + 1 <= 513 && b < 768) }' ||
		fail "the $name alert's frame $frame"
	activate "$a" || fail "the $name alert is not active"
	xdotool key r
	wait_for sh -c "! xdotool search --onlyvisible --name '^$app_name\$' | grep -q ." ||
		fail "the $name alert stays"
}

make_tree() {
	mkdir -p "$work/src/docs"
	echo "こんにちは" >"$work/src/日本語ファイル.txt"
	seq 1 3000 >"$work/src/numbers.txt"
	head -c 20000 /dev/urandom | base64 >"$work/src/docs/guide.txt"
}

case $scenario in
reasons_folder)
	# A read-only folder (a read-only mount for root, whose permissions are never refused),
	# deep enough that the alert wraps its path.
	make_tree
	(cd "$work/src" && zip -qr "$work/t.zip" .) || fail "zip"
	ro=$work/a-rather-long-folder-name-that-goes-on-and-on/another-long-folder-name-below-it/ro
	mkdir -p "$ro"
	if [ "$(id -u)" = 0 ]; then
		mount -t tmpfs -o size=1m,ro tmpfs "$ro" ||
			{ echo "SKIP: mounting a read-only tmpfs was refused"; exit 77; }
	else
		chmod 555 "$ro"
	fi
	start_program "$work/t.zip"
	open_window "t.zip - $app_name"
	set_dest "$ro"
	xdotool key ctrl+e
	# The add-on says it has no permission for both.
	expect_alert folder "$melt_failed\\nフォルダ「$ro」に書き込む権限がありません。"
	[ "$(id -u)" = 0 ] && umount -l "$ro"
	;;
reasons_disk_full)
	make_tree
	for i in 0 1 2 3 4 5 6 7; do head -c 300000 /dev/urandom >"$work/src/big$i"; done
	(cd "$work/src" && zip -qr "$work/t.zip" .) || fail "zip"
	mkdir -p "$work/disk"
	mount -t tmpfs -o size=1m tmpfs "$work/disk" 2>/dev/null ||
		{ echo "SKIP: mounting a small tmpfs was refused (root only)"; exit 77; }
	entries=$(bsdtar -tf "$work/t.zip" | grep -cv '^\./$')
	start_program "$work/t.zip"
	open_window "t.zip - $app_name"
	set_dest "$work/disk"
	xdotool key ctrl+e
	a=$(find_window "^$app_name\$") || fail "no alert for the full disk"
	sleep 0.5
	written=$(cd "$work/disk" && find . -mindepth 1 | wc -l)
	expect_alert disk-full "$melt_failed\\nディスクがいっぱいです。書き出せた項目は $written 個、書き出せなかった項目は $((entries - written)) 個です。"
	umount -l "$work/disk"
	;;
reasons_bomb)
	mkdir -p "$work/src"
	echo "small" >"$work/src/small.txt"
	(cd "$work/src" && { tar -cf - small.txt; head -c 300M /dev/zero; } | zstd -q -19 -c >"$work/bomb.tar.zst") ||
		fail "zstd"
	start_program "$work/bomb.tar.zst"
	open_window "bomb.tar.zst - $app_name"
	set_dest "$work/out"
	xdotool key ctrl+e
	expect_alert bomb "$melt_failed\\n展開すると許される比率を超えて大きくなるため、止めました（圧縮爆弾の疑いがあります）。"
	;;
reasons_damaged)
	mkdir -p "$work/src"
	head -c 50000 /dev/zero | tr '\0' a >"$work/src/a.txt"
	head -c 60000 /dev/urandom >"$work/src/b.bin"
	(cd "$work/src" && zip -q0 "$work/d.zip" a.txt b.bin) || fail "zip"
	# A byte inside a.txt's stored data: its checksum no longer matches.
	printf 'X' | dd of="$work/d.zip" bs=1 seek=2000 conv=notrunc 2>/dev/null
	start_program "$work/d.zip"
	open_window "d.zip - $app_name"
	set_dest "$work/out"
	xdotool key ctrl+e
	expect_alert damaged "$melt_failed\\n書庫が壊れています（壊れているファイル：a.txt）。"
	;;
reasons_reader)
	# The reader that misbehaves on purpose, swapped in while the program runs.
	[ -x "$bin/norpa-worker-faults" ] || fail "no misbehaving reader build in $bin"
	make_tree
	(cd "$work/src" && zip -qr "$work/t.zip" .) || fail "zip"
	mkdir -p "$work/out"
	export NORPA_WORKER_FAULT_FILE=$work/fault
	start_program "$work/t.zip"
	open_window "t.zip - $app_name"
	cp "$bin/norpa-worker-faults" "$work/prog/norpa-worker.new" &&
		mv "$work/prog/norpa-worker.new" "$work/prog/norpa-worker"
	echo crash >"$work/fault"
	set_dest "$work/out/crash"
	xdotool key ctrl+e
	expect_alert crash "$melt_failed\\n書庫を読むプロセスが異常終了しました。"
	echo spin >"$work/fault"
	set_dest "$work/out/spin"
	xdotool key ctrl+e
	# A stalled reader is ended after 5 s of computing without any input or output.
	expect_alert stall "$melt_failed\\n書庫を読むプロセスが応答しなくなったため、終了させました。" 400
	# A listing whose reader crashes says so too: the archive opened in the running program
	# (a second launch hands it over).
	echo crash >"$work/fault"
	cp "$work/t.zip" "$work/t2.zip"
	QT_QPA_PLATFORM=xcb "$program" "$work/t2.zip" >>"$log" 2>>"$work/demo.err"
	expect_alert listing "書庫を読み出せませんでした。\\n書庫を読むプロセスが異常終了しました。"
	;;
*)
	fail "unknown scenario"
	;;
esac
exit 0
