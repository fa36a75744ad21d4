#!/bin/bash
# The .deb: built with cpack from this build tree, inspected, unpacked with
# dpkg -x into a temporary root and started from there.
#   deb.sh BUILD SOURCE ARTIFACTS [SETTINGS_TOOL]
set -u
build=$1
source=$2
artifacts=$3
settings_tool=${4:-}
export DISPLAY=${DISPLAY:-}
scenario=install_deb
source "$source/tests/e2e/harness.sh"
source "$(dirname "$0")/lib.sh"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
	{ cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
debs=("$work"/pkg/vintoro-archiver_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single vintoro-archiver_*.deb"
deb=${debs[0]}

# The control fields: the dependencies are Debian packages found by shlibdeps.
dpkg-deb -I "$deb" >"$work/info" || fail "dpkg-deb -I"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vintoro-archiver ] || fail "Package: $(field Package)"
depends=$(field Depends)
for package in libarchive13 libzip4 libqt6widgets6 libmagic1 libc6 libstdc++6 shared-mime-info; do
	sed 's/, /\n/g; s/ ([^)]*)//g' <<<"$depends" | grep -qxF "$package" ||
		fail "Depends lacks $package: $depends"
done
! grep -q kits <<<"$depends" || fail "Depends names libkits, which the package carries"

# The files: everything under /usr, the program's folder complete.
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/contents" || fail "dpkg-deb -c"
! grep -v '^\./usr/' "$work/contents" | grep -qv '^\./$' || fail "files outside /usr: $(grep -v '^\./usr/' "$work/contents")"
! grep -q '^\./usr/local' "$work/contents" || fail "files in /usr/local"
expected="./usr/bin/varchiver ./usr/lib/vintoro-archiver/libkits.so ./usr/lib/vintoro-archiver/norpa-worker
	./usr/share/applications/vintoro-archiver.desktop ./usr/share/metainfo/vintoro-archiver.metainfo.xml
	./usr/share/doc/vintoro-archiver/copyright ./usr/share/doc/vintoro-archiver/changelog.Debian.gz
	./usr/share/man/man1/varchiver.1.gz ./usr/bin/vintoro ./usr/lib/vintoro-archiver/vintoro
	./usr/share/man/man1/vintoro.1.gz"
for addon in $(cd "$build/bin" && ls Norpa*.so); do
	expected="$expected ./usr/lib/vintoro-archiver/$addon"
done
if program_target_exists; then
	expected="$expected ./usr/lib/vintoro-archiver/varchiver ./usr/lib/vintoro-archiver/VArchiver_Eng.llm
		./usr/lib/vintoro-archiver/VArchiver.htm"
fi
if grep -q '^VA_ICONS_BUILT:INTERNAL=ON' "$build/CMakeCache.txt"; then
	for size in 16 22 24 32 48 64 128 256; do
		expected="$expected ./usr/share/icons/hicolor/${size}x${size}/apps/vintoro-archiver.png"
	done
fi
for path in $expected; do
	grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done

# Removing it leaves nothing: no configuration files, and the scripts only
# refresh the linker cache.
mkdir "$work/control"
dpkg-deb -e "$deb" "$work/control" || fail "dpkg-deb -e"
[ ! -e "$work/control/conffiles" ] || fail "the package has configuration files"
for script in preinst prerm config; do
	[ ! -e "$work/control/$script" ] || fail "the package has a $script script"
done
for script in postinst postrm; do
	[ -e "$work/control/$script" ] || continue
	if grep -vE '^\s*(#|$|set -e|if \[ "\$1" = "(configure|remove)" \]; then|ldconfig|fi)' \
		"$work/control/$script" | grep -q .; then
		cat "$work/control/$script"
		fail "$script does more than run ldconfig"
	fi
done

if command -v lintian >/dev/null; then
	lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1
	grep '^W:' "$work/lintian"
	! grep -q '^E:' "$work/lintian" || { grep '^E:' "$work/lintian"; fail "lintian errors"; }
else
	echo "NOTE: lintian not installed"
fi
cp "$work/info" "$artifacts/deb-info.txt"
cp "$work/contents" "$artifacts/deb-contents.txt"

# Unpacked into a temporary root, it starts from there.
program_target_exists || fail "no program built, so the package cannot be started"
unpacked=$work/unpacked
dpkg -x "$deb" "$unpacked" || fail "dpkg -x"
# One version: the package's, its man page's, its metainfo's, its changelog's
# and the About box's text in the program.
version=$(field Version)
man_version=$(zcat "$unpacked/usr/share/man/man1/varchiver.1.gz" |
	sed -n 's/^\.TH VARCHIVER 1 "[^"]*" "Vintoro Archiver \([^"]*\)".*/\1/p')
meta_version=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' \
	"$unpacked/usr/share/metainfo/vintoro-archiver.metainfo.xml")
changes_version=$(zcat "$unpacked/usr/share/doc/vintoro-archiver/changelog.Debian.gz" |
	sed -n '1s/^vintoro-archiver (\([^)]*\)).*/\1/p')
[ -n "$man_version" ] && [ "$version" = "$man_version-1" ] && [ "$version" = "$meta_version-1" ] &&
	[ "$version" = "$changes_version" ] ||
	fail "versions: package $version, man page $man_version, metainfo $meta_version, changelog $changes_version"
strings -n 6 "$unpacked/usr/lib/vintoro-archiver/varchiver" | grep -qxF "Ver $man_version" ||
	fail "the program's About text is not Ver $man_version"
start_display
make_documents "$work/docs"
# The command-line tool from the package reads through the packaged add-ons and reader.
"$unpacked/usr/bin/vintoro" list "$work/docs/sample.zip" >"$work/tool.list" 2>&1 ||
	fail "vintoro list failed: $(cat "$work/tool.list")"
[ "$(wc -l <"$work/tool.list")" -gt 1 ] || fail "vintoro listed nothing: $(cat "$work/tool.list")"
"$unpacked/usr/bin/vintoro" extract -q "$work/docs/sample.zip" -C "$work/tool-out" ||
	fail "vintoro extract failed"
[ -n "$(ls -A "$work/tool-out")" ] || fail "vintoro extracted nothing"
# In English the texts come from the language file beside the program.
title="sample.zip"
if [ -n "$settings_tool" ]; then
	"$settings_tool" language 1 || fail "could not store language 1"
	title="sample.zip - Vintoro Archiver"
else
	echo "NOTE: no settings tool; the language file is not checked"
fi
QT_QPA_PLATFORM=xcb "$unpacked/usr/bin/varchiver" "$work/docs/sample.zip" >"$log" 2>"$work/demo.err" &
pids+=($!)
win=$(find_window "$title") || fail "no window titled '$title'"
pid=$(program_pids "$unpacked/usr/lib/vintoro-archiver/varchiver")
[ -n "$pid" ] || fail "the unpacked program does not run"
uses_from "$pid" "$unpacked/usr/lib/vintoro-archiver"
sleep 0.5
shot install_deb_unpacked
echo "PASS (screenshots in $artifacts)"
