#!/bin/bash
# The installed program started the desktop's way: the desktop entry made the
# default for every type it lists, in a private XDG data and config folder,
# then xdg-open on a zip opens a window, and a second xdg-open goes to the
# running instance.
#   xdg_open.sh BUILD SOURCE ARTIFACTS
set -u
build=$1
source=$2
artifacts=$3
export DISPLAY=${DISPLAY:-}
scenario=install_xdg_open
source "$source/tests/e2e/harness.sh"
source "$(dirname "$0")/lib.sh"

program_target_exists || fail "no program built, so there is nothing to start"
start_display
root=$work/root
install_into "$root"
private=$root/usr/local/lib/vintoro-archiver
desktop=$root/usr/local/share/applications/vintoro-archiver.desktop

# The machine's own desktop settings stay out of it.
export XDG_DATA_HOME=$work/data XDG_CONFIG_DIRS=$work/config-dirs
export XDG_DATA_DIRS=$root/usr/local/share:/usr/share
export PATH=$root/usr/local/bin:$PATH QT_QPA_PLATFORM=xcb
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION KDE_SESSION_VERSION
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_DIRS"

types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' ')
xdg-mime default vintoro-archiver.desktop $types || fail "xdg-mime default"
for type in $types; do
	[ "$(xdg-mime query default "$type")" = vintoro-archiver.desktop ] ||
		fail "$type is not opened with the program"
done

# The help page goes to the default application for HTML: a recorder of our own.
mkdir -p "$XDG_DATA_HOME/applications" "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/opened.tmp" && mv "%s/opened.tmp" "%s/opened"\n' \
	"$work" "$work" "$work" >"$work/bin/va-recorder"
chmod 700 "$work/bin/va-recorder"
printf '[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%U\n' "$work/bin/va-recorder" \
	>"$XDG_DATA_HOME/applications/va-recorder.desktop"
xdg-mime default va-recorder.desktop text/html || fail "xdg-mime default text/html"

make_documents "$work/docs"
xdg-open "$work/docs/sample.zip" >"$log" 2>"$work/demo.err" &
pids+=($!)
win=$(find_window "sample.zip") || fail "no window for sample.zip"
pid=$(program_pids "$private/varchiver")
[ -n "$pid" ] || fail "no process runs $private/varchiver"
pids+=($pid)
uses_from "$pid" "$private"
sleep 0.5
shot install_xdg_open_zip

# Help, the first item of the help menu: the page beside the installed program.
activate "$win" || fail "window not active"
xdotool mousemove --window "$win" 140 8 click 1
sleep 0.4
xdotool key Down Return
wait_for test -s "$work/opened" || fail "the help page was not handed to the default application"
[ "$(cat "$work/opened")" = "$private/VArchiver.htm" ] || fail "help opened $(cat "$work/opened")"

# The second document goes to the running instance; that launch ends at once.
timeout 30 xdg-open "$work/docs/other.tar.gz" >>"$log" 2>>"$work/demo.err" ||
	fail "the second xdg-open ended with $?"
find_window "other.tar.gz" >/dev/null || fail "no window for other.tar.gz"
[ "$(program_pids "$private/varchiver")" = "$pid" ] || fail "a second instance runs"
sleep 0.5
shot install_xdg_open_second
echo "PASS (screenshots in $artifacts)"
