#!/bin/bash
# cmake --install into a temporary DESTDIR: the tree, the desktop entry, the
# metainfo, and that nothing installed points back into the build tree.
#   tree.sh BUILD SOURCE ARTIFACTS
build=$1
source=$2
artifacts=$3
source "$(dirname "$0")/common.sh"

root=$work/root
install_into "$root"
prefix=$root/usr/local
private=$prefix/lib/vintoro-archiver

# Only the prefix is written.
[ "$(cd "$root" && find . -mindepth 1 -maxdepth 2 | sort | tr '\n' ' ')" = "./usr ./usr/local " ] ||
	fail "files outside the prefix: $(cd "$root" && find . -maxdepth 3)"

# The program's folder holds what the build's bin/ holds beside the program.
[ -x "$prefix/bin/varchiver" ] || fail "no varchiver on PATH"
[ -f "$private/libkits.so" ] || fail "no libkits in $private"
addons=$(cd "$build/bin" && ls Norpa*.so)
[ -n "$addons" ] || fail "the build made no add-ons"
for addon in $addons; do
	[ -f "$private/$addon" ] || fail "add-on $addon not installed"
done
[ "$(cd "$private" && ls Norpa*.so)" = "$addons" ] || fail "other add-ons installed: $(ls "$private")"
[ -x "$private/norpa-worker" ] || fail "the add-ons' reader process is not installed beside them"
if program_target_exists; then
	for file in varchiver VArchiver_Eng.llm VArchiver.htm; do
		[ -s "$private/$file" ] || fail "$file not installed in $private"
	done
	[ -x "$private/varchiver" ] || fail "the program is not executable"
	# Its resources follow the image; a stripped install (as the package's) keeps them too.
	DESTDIR=$work/stripped cmake --install "$build" --prefix /usr/local --strip >"$work/strip.log" 2>&1 ||
		{ cat "$work/strip.log"; fail "cmake --install --strip failed"; }
	for program in "$private/varchiver" "$work/stripped/usr/local/lib/vintoro-archiver/varchiver"; do
		[ "$(tail -c 24 "$program" | head -c 8)" = VARSRC01 ] || fail "$program lost its resources"
	done
	[ "$(stat -c %s "$work/stripped/usr/local/lib/vintoro-archiver/varchiver")" -lt \
		"$(stat -c %s "$private/varchiver")" ] || fail "--strip did not strip the program"
else
	echo "NOTE: no program target yet; its files are not checked here"
fi
[ -f "$prefix/share/man/man1/varchiver.1.gz" ] || fail "no manual page"

# Every image finds libkits beside itself and nothing in the build tree.
for elf in $(elf_files "$private"); do
	runpath=$(readelf -d "$elf" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p; s/.*(RPATH).*\[\(.*\)\]/\1/p')
	case $(basename "$elf") in
	libkits.so) [ -z "$runpath" ] || [ "$runpath" = '$ORIGIN' ] || fail "libkits runpath $runpath" ;;
	*) [ "$runpath" = '$ORIGIN' ] || fail "$(basename "$elf") has runpath '$runpath', not \$ORIGIN" ;;
	esac
done

# The desktop entry.
desktop=$prefix/share/applications/vintoro-archiver.desktop
[ -f "$desktop" ] || fail "no desktop entry"
if command -v desktop-file-validate >/dev/null; then
	desktop-file-validate "$desktop" >"$work/dfv" 2>&1 || { cat "$work/dfv"; fail "desktop-file-validate"; }
	[ ! -s "$work/dfv" ] || { cat "$work/dfv"; fail "desktop-file-validate has remarks"; }
else
	echo "NOTE: desktop-file-validate not installed (desktop-file-utils)"
fi
key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Exec)" = "varchiver %F" ] || fail "Exec=$(key Exec)"
[ "$(key Categories)" = "Utility;Archiving;Compression;" ] || fail "Categories=$(key Categories)"
[ "$(key Icon)" = "vintoro-archiver" ] || fail "Icon=$(key Icon)"
for k in Name GenericName Comment; do
	[ -n "$(key "$k")" ] || fail "no $k"
	key "$k\[ja\]" | grep -qP '[\x{3040}-\x{30ff}\x{4e00}-\x{9fff}]' || fail "no Japanese $k[ja]"
done

# MimeType is every type the installed add-ons read, and nothing catch-all.
types=$(key MimeType | tr ';' '\n' | sed '/^$/d')
[ "$types" = "$(sort -u "$build/share/addon-mimetypes.txt")" ] ||
	fail "MimeType differs from what the add-ons read"
for must in application/zip application/x-7z-compressed application/x-tar \
	application/x-compressed-tar application/x-bzip-compressed-tar application/x-xz-compressed-tar \
	application/x-zstd-compressed-tar application/vnd.rar application/x-lha application/x-cd-image \
	application/gzip; do
	grep -qxF "$must" <<<"$types" || fail "MimeType lacks $must"
done
! grep -qxF application/octet-stream <<<"$types" || fail "MimeType claims every unknown file"
# Each is a canonical shared-mime-info type (an alias or a typo would never match).
for type in $types; do
	[ -f "/usr/share/mime/$type.xml" ] || fail "$type is not a type shared-mime-info knows"
done

# The metainfo.
metainfo=$prefix/share/metainfo/vintoro-archiver.metainfo.xml
[ -f "$metainfo" ] || fail "no metainfo"
if command -v appstreamcli >/dev/null; then
	appstreamcli validate --no-net "$metainfo" >"$work/asv" 2>&1
	# The one warning left: the id is not a reversed domain name, as the maker has none of its own.
	if grep -E '^(E|W):' "$work/asv" | grep -qv 'cid-desktopapp-is-not-rdns'; then
		cat "$work/asv"
		fail "appstreamcli validate"
	fi
else
	echo "NOTE: appstreamcli not installed (appstream)"
fi
for type in $types; do
	grep -qF "<mediatype>$type</mediatype>" "$metainfo" || fail "metainfo lacks $type"
done
grep -qF '<launchable type="desktop-id">vintoro-archiver.desktop</launchable>' "$metainfo" ||
	fail "metainfo does not name the desktop entry"
cp "$desktop" "$metainfo" "$artifacts/"
echo "PASS"
