#!/bin/bash
# The column list under a real X server: widen a column by dragging its label
# edge, then click, Shift-click and Ctrl-click rows. Screenshots are kept.
#   clv_scenario.sh DEMO ARTIFACT_FOLDER
set -u
scenario=clv_list
demo=$1
artifacts=$2
source "$(dirname "$0")/../harness.sh"
start_display

# place NAME : the window-relative point the demo printed for NAME.
place() {
	grep "^at $1 " "$log" | head -n 1 | awk '{print $3, $4}'
}

run_demo
expect_log "shown"
win=$(find_window "Clv-demo")
[ -n "$win" ] || fail "window not found"
activate "$win" || fail "window not active"
sleep 0.5
shot "$scenario-start"

read -r x y < <(place edge)
[ -n "$x" ] || fail "no label edge"
xdotool mousemove --window "$win" "$x" "$y" mousedown 1
for step in 10 20 30 40 50 60; do
	xdotool mousemove --window "$win" $((x + step)) "$y"
	sleep 0.05
done
xdotool mouseup 1
expect_log "width 1 160"
sleep 0.3
shot "$scenario-widened"

read -r x y < <(place row2)
xdotool mousemove --window "$win" "$x" "$y" click 1
expect_log "selection 2"
sleep 0.5
read -r x y < <(place row5)
xdotool keydown shift mousemove --window "$win" "$x" "$y" click 1 keyup shift
expect_log "selection 2 3 4 5"
sleep 0.5
read -r x y < <(place row3)
xdotool keydown ctrl mousemove --window "$win" "$x" "$y" click 1 keyup ctrl
expect_log "selection 2 4 5"
sleep 0.3
shot "$scenario-selected"
echo "PASS [$scenario]"
