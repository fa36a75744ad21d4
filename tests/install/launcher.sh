#!/bin/bash
# The launcher on PATH starts the program by its full path, found from the
# launcher's own location (through links), and hands the documents on untouched.
#   launcher.sh LAUNCHER
launcher=$1
artifacts=${TMPDIR:-/tmp}
source "$(dirname "$0")/common.sh"

tree="$work/tree with space"
mkdir -p "$tree/bin" "$tree/lib/vintoro-archiver" "$work/elsewhere"
cp "$launcher" "$tree/bin/varchiver"
# Stands for the program: tells how it was started.
cat >"$tree/lib/vintoro-archiver/varchiver" <<'PROGRAM'
#!/bin/sh
for arg in "$0" "$@"; do printf '[%s]\n' "$arg"; done
PROGRAM
chmod +x "$tree/lib/vintoro-archiver/varchiver"
ln -s "$tree/bin/varchiver" "$work/elsewhere/varchiver"

expected="[$tree/lib/vintoro-archiver/varchiver]
[a b.zip]
[\$(touch $work/ran); x.tar]
[line
two.7z]
[]"
for started in "$tree/bin/varchiver" "$work/elsewhere/varchiver"; do
	got=$("$started" "a b.zip" "\$(touch $work/ran); x.tar" "line
two.7z" "") || fail "$started ended with $?"
	[ "$got" = "$expected" ] || fail "$started passed on
$got
instead of
$expected"
done
# Started by name from PATH, as the desktop entry does.
got=$(cd / && PATH="$work/elsewhere:$PATH" varchiver one.zip) || fail "by name: $?"
[ "$got" = "[$tree/lib/vintoro-archiver/varchiver]
[one.zip]" ] || fail "started by name it passed on $got"
[ ! -e "$work/ran" ] || fail "a document's name ran as a command"

# No program beside it: a clear error naming where it looked.
rm "$tree/lib/vintoro-archiver/varchiver"
"$tree/bin/varchiver" x.zip 2>"$work/err" && fail "no program, yet status 0"
status=$?
[ $status -eq 127 ] || fail "no program: status $status"
grep -qF "$tree/bin/../lib/vintoro-archiver/varchiver" "$work/err" ||
	fail "no program: the error does not name where it looked: $(cat "$work/err")"
echo "PASS"
