# Shared by the end-to-end scenarios: a fresh Xvfb on a free display, openbox,
# a demo program on the xcb platform, real input from xdotool. Source it with
# $scenario and $artifacts set, then call start_display.
mkdir -p "$artifacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/va-e2e-XXXXXX")
log=$work/demo.log
pids=()

cleanup() {
	local pid
	for pid in "${pids[@]}"; do
		kill "$pid" 2>/dev/null
	done
	wait 2>/dev/null
	rm -rf "$work"
}
trap cleanup EXIT

shot() {
	import -window root "$artifacts/$1.png" 2>/dev/null
}

fail() {
	echo "FAIL [$scenario]: $*"
	echo "--- demo output:"
	cat "$log" 2>/dev/null
	echo "--- demo errors:"
	tail -n 30 "$work/demo.err" 2>/dev/null
	echo "--- display $DISPLAY, active window: $(xdotool getactivewindow 2>&1), demo window: ${win:-}"
	xdotool search --name . 2>/dev/null | while read -r w; do
		echo "  $w $(xdotool getwindowname "$w" 2>/dev/null)" \
			"$(xwininfo -id "$w" 2>/dev/null | grep -E 'Map State' | tr -s ' ')" \
			"$(xprop -id "$w" WM_STATE _NET_WM_STATE 2>/dev/null | tr '\n' ' ')"
	done | head -n 20
	kill -0 "${wm_pid:-0}" 2>/dev/null && echo "  window manager running" || echo "  window manager gone"
	tail -n 5 "$work/openbox.log" 2>/dev/null
	if [ -n "${demo_pid:-}" ] && kill -0 "$demo_pid" 2>/dev/null && command -v gdb >/dev/null; then
		gdb -p "$demo_pid" -batch -ex "thread apply all bt 15" >"$artifacts/$scenario-threads.txt" 2>&1
		echo "--- threads in $artifacts/$scenario-threads.txt"
	fi
	shot "$scenario-failed"
	exit 1
}

# wait_for COMMAND... : retries for up to 30 s (slow under a full parallel run).
wait_for() {
	local i
	for i in $(seq 1 600); do
		"$@" >/dev/null 2>&1 && return 0
		sleep 0.05
	done
	return 1
}

# find_window NAME : the first visible window whose name has NAME. A search
# can fail while other windows come and go, so it is retried.
find_window() {
	wait_for sh -c "xdotool search --onlyvisible --name '$1' 2>/dev/null | grep -q ." || return 1
	xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

# activate WINDOW : gives it the keyboard focus and waits until it has it.
activate() {
	xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
	wait_for sh -c "[ \"\$(xdotool getactivewindow)\" = $1 ]"
}

# type_text TEXT : types TEXT where the keyboard focus is. xdotool types a
# character the keymap lacks through a spare key it remaps for that character
# and back, and a program that reads the keymap late, as under load, gets
# another character or none. So each such character first gets a key of its
# own, kept until the display ends, and the server is asked whether it has
# them all: the program reads the keymap before the keys that follow, and it
# no longer changes under it.
declare -A key_of=()
type_text() {
	local text=$1 ch hex code i
	local -a spare=()
	for ((i = 0; i < ${#text}; i++)); do
		ch=${text:i:1}
		[[ $ch == [\ -~] ]] && continue
		hex=$(printf '%04X' "'$ch")
		[ -n "${key_of[$hex]:-}" ] && continue
		# Keys without symbols, the lowest left for xdotool's own use.
		[ ${#spare[@]} -gt 0 ] ||
			read -r -a spare <<<"$(xmodmap -pke | awk 'NF == 3 && $2 > 8 { print $2 }' | tail -n +2 |
				tr '\n' ' ')"
		for code in "${spare[@]}"; do
			grep -qw "$code" <<<"${key_of[*]:-}" || break
		done
		grep -qw "$code" <<<"${key_of[*]:-}" && fail "no spare key left for '$ch'"
		xmodmap -e "keycode $code = U$hex" || fail "xmodmap cannot map '$ch'"
		key_of[$hex]=$code
	done
	for hex in "${!key_of[@]}"; do
		xmodmap -pke | grep -qE "^keycode +${key_of[$hex]} = U$hex( |\$)" ||
			fail "the keymap lacks U$hex on key ${key_of[$hex]}"
	done
	xdotool type --delay 40 "$text"
}

logged() {
	grep -qF -- "$1" "$log"
}

expect_log() {
	wait_for logged "$1" || fail "no line '$1'"
}

# wm_close WINDOW : the window manager's close, as from the close box. The
# window must have the focus first: Alt+F4 sent to an unfocused window goes
# to the program as a plain key, which the window manager never sees.
# Every caller's window hides or goes on close; one still on the screen 3 s
# later had its Alt+F4 missed by a window manager busy under load, and gets
# another.
wm_close() {
	local try i
	for try in 1 2 3; do
		xdotool windowactivate --sync "$1" 2>/dev/null || true
		wait_for sh -c "[ \"\$(xdotool getactivewindow)\" = $1 ]" || fail "window $1 never took the focus"
		xdotool key alt+F4
		for i in $(seq 1 30); do
			xwininfo -id "$1" 2>/dev/null | grep -q IsViewable || return 0
			sleep 0.1
		done
	done
}

# drag_file PATH WINDOW X Y : a second program ($helper, the drag helper)
# drags PATH onto WINDOW at X,Y and lets go, as a file manager would. The
# helper stays up, as $drag_pid, until the caller ends it.
drag_file() {
	# A plain Qt program: without a session bus its accessibility bridge
	# would try to start one and stall (the kits avoid that for themselves).
	DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-session-bus QT_QPA_PLATFORM=xcb \
		"$helper" "$1" >"$work/helper.log" 2>&1 &
	drag_pid=$!
	pids+=($drag_pid)
	local source step
	source=$(find_window "drag-helper")
	[ -n "$source" ] || { cat "$work/helper.log"; fail "drag helper not found"; }
	sleep 0.3
	xdotool mousemove --window "$source" 80 60 mousedown 1
	for step in 1 2 3 4 5 6; do
		xdotool mousemove_relative -- -20 10
		sleep 0.05
	done
	xdotool mousemove --window "$2" "$3" "$4"
	sleep 0.2
	xdotool mousemove --window "$2" $(($3 + 5)) $(($4 + 5))
	sleep 0.2
	xdotool mouseup 1
}

# format_index IMAGE : the place (from 0) in the save panel's format menu of the format
# that the add-on image IMAGE (NorpaZip, ...) writes. The menu follows the order in which
# the program reads its add-on folder, which is the file system's, not the names'.
format_index() {
	python3 - "$(dirname "$program")" "$1" <<'PY'
import os, sys
folder, want = sys.argv[1], sys.argv[2] + ".so"
# Every image writes one format, except the reader that only reads.
writers = [n for n in os.listdir(folder)
           if n.lower().startswith("norpa") and n.endswith(".so") and n != "NorpaReader.so"]
if want not in writers:
    sys.exit("no add-on image " + want + " in " + folder)
print(writers.index(want))
PY
}

# run_demo ARGS... : starts $demo in the background.
run_demo() {
	QT_QPA_PLATFORM=xcb "$demo" "$@" >"$log" 2>"$work/demo.err" &
	demo_pid=$!
	pids+=($demo_pid)
}

start_display() {
	export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run TZ=UTC LC_ALL=C.UTF-8
	mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
	chmod 700 "$XDG_RUNTIME_DIR"
	Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
	pids+=($!)
	wait_for test -s "$work/display" || fail "Xvfb did not start"
	export DISPLAY=:$(head -n 1 "$work/display")
	# Openbox runs its start-up command once it manages windows; a window
	# mapped before that may never be managed.
	openbox --sm-disable --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
	wm_pid=$!
	pids+=($wm_pid)
	wait_for test -e "$work/wm-ready" || fail "no window manager"
}
