#!/bin/bash
# Single launch under a real X server: the same program started again hands
# its documents to the instance that runs and ends with status 0.
#   launch_scenario.sh NAME DEMO ARTIFACT_FOLDER
set -u
scenario=$1
demo=$(readlink -f "$2")
artifacts=$3
source "$(dirname "$0")/../harness.sh"
start_display

# start_instance LOG ARGS... : the demo in the background, its pid in $demo_pid.
start_instance() {
	local out=$1
	shift
	QT_QPA_PLATFORM=xcb "$demo" "$@" >"$out" 2>>"$work/demo.err" &
	demo_pid=$!
	pids+=($demo_pid)
}

# second_launch LOG ARGS... : runs the demo in the foreground; it must end
# with status 0 without becoming an instance.
second_launch() {
	local out=$1
	shift
	QT_QPA_PLATFORM=xcb timeout 20 "$demo" "$@" >"$out" 2>>"$work/demo.err"
	local status=$?
	[ "$status" -eq 0 ] || fail "second launch ended with $status"
	grep -q "^started" "$out" || fail "second launch did not start"
	! grep -q "^ready" "$out" || fail "second launch became an instance"
}

# alive PID... : how many of these processes still run (scenarios run side
# by side, so other instances of the program are not ours to count).
alive() {
	local pid count=0
	for pid in "$@"; do
		kill -0 "$pid" 2>/dev/null && count=$((count + 1))
	done
	echo $count
}

first_window() {
	win=$(find_window "Vintoro launch")
	[ -n "$win" ] || fail "no instance window"
}

sockets() {
	ls "$XDG_RUNTIME_DIR/vintoro-launch/" 2>/dev/null | grep -c '\.socket$'
}

echo "first" >"$work/first.txt"
echo "second" >"$work/second document.txt"
echo "third" >"$work/third.txt"

case $scenario in
single_launch_document)
	start_instance "$log" "$work/first.txt"
	expect_log "ready application/x-vnd.vintoro-launch-demo flags=0"
	expect_log "refs $work/first.txt t="
	first_window
	# A relative path means the folder the second launch runs in.
	(cd "$work" && second_launch "$work/second.log" "second document.txt") || exit 1
	expect_log "refs $work/second document.txt t="
	! grep -q "refs $work/second document.txt.*launching" "$log" || fail "later refs came as launching"
	# Arguments that are not documents come as the command line, a bare launch as a relaunch.
	second_launch "$work/third.log" "$work/third.txt" --no-such-option
	expect_log "refs $work/third.txt t="
	expect_log "argv $work/third.txt --no-such-option"
	second_launch "$work/bare.log"
	expect_log "relaunched"
	[ "$(alive $demo_pid)" -eq 1 ] || fail "the instance is gone"
	sleep 0.3
	shot "$scenario"
	# The instance gives up its name when it quits.
	activate "$win" || fail "window not active"
	wm_close "$win"
	wait_for sh -c "! kill -0 $demo_pid" || fail "instance did not quit"
	[ "$(sockets)" -eq 0 ] || fail "the socket outlived its instance"
	;;
single_launch_stale)
	start_instance "$log"
	expect_log "ready"
	[ "$(sockets)" -eq 1 ] || fail "no socket while the instance runs"
	# A crash leaves the socket behind.
	kill -KILL "$demo_pid"
	wait "$demo_pid" 2>/dev/null
	[ "$(sockets)" -eq 1 ] || fail "the killed instance left no socket"
	start_instance "$work/new.log" "$work/first.txt"
	log=$work/new.log
	expect_log "ready"
	expect_log "refs $work/first.txt t="
	second_launch "$work/second.log" "$work/second document.txt"
	expect_log "refs $work/second document.txt t="
	[ "$(alive $demo_pid)" -eq 1 ] || fail "the new instance is gone"
	first_window
	sleep 0.3
	shot "$scenario"
	;;
single_launch_together)
	for round in 1 2 3; do
		QT_QPA_PLATFORM=xcb "$demo" "$work/first.txt" >"$work/a$round.log" 2>>"$work/demo.err" &
		a=$!
		QT_QPA_PLATFORM=xcb "$demo" "$work/second document.txt" >"$work/b$round.log" 2>>"$work/demo.err" &
		b=$!
		pids+=($a $b)
		wait_for sh -c "grep -q '^ready' $work/a$round.log $work/b$round.log" || fail "no instance in round $round"
		# The one that did not become the instance ends with status 0.
		if grep -q '^ready' "$work/a$round.log"; then
			instance=$a other=$b log=$work/a$round.log
		else
			instance=$b other=$a log=$work/b$round.log
		fi
		wait "$other"
		status=$?
		[ "$status" -eq 0 ] || fail "the other launch ended with $status in round $round"
		[ "$(grep -l '^ready' "$work/a$round.log" "$work/b$round.log" | wc -l)" -eq 1 ] ||
			fail "two instances in round $round"
		expect_log "refs $work/first.txt t="
		expect_log "refs $work/second document.txt t="
		[ "$(alive $a $b)" -eq 1 ] || fail "$(alive $a $b) instances in round $round"
		[ "$round" -eq 3 ] && { first_window; sleep 0.3; shot "$scenario"; }
		kill "$instance"
		wait "$instance" 2>/dev/null
	done
	;;
*)
	fail "unknown scenario"
	;;
esac
echo "PASS [$scenario]"
