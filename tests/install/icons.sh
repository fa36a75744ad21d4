#!/bin/bash
# The hicolor icons at the usual sizes, rendered from the program's icon design.
#   icons.sh BUILD SOURCE ARTIFACTS
build=$1
source=$2
artifacts=$3
source "$(dirname "$0")/common.sh"

grep -q '^VA_ICONS_BUILT:INTERNAL=ON' "$build/CMakeCache.txt" ||
	fail "no icon design (data/icons/varchiver.design) and its tool to render the hicolor icons with"
root=$work/root
install_into "$root"
hicolor=$root/usr/local/share/icons/hicolor
for size in 16 22 24 32 48 64 128 256; do
	png=$hicolor/${size}x${size}/apps/vintoro-archiver.png
	[ -f "$png" ] || fail "no ${size}x${size} icon"
	got=$(identify -format '%m %w %h %A' "$png") || fail "${size}x${size} icon unreadable"
	case $got in
	"PNG $size $size "[BT]*) ;; # Blend / True: it has an alpha channel
	*) fail "${size}x${size} icon is '$got'" ;;
	esac
	# Not empty: some pixels are opaque, and not all of them.
	opaque=$(convert "$png" -alpha extract -threshold 50% -format '%[fx:mean]' info:)
	awk -v m="$opaque" 'BEGIN { exit !(m > 0.05 && m < 1) }' || fail "${size}x${size} icon: opaque share $opaque"
done
cp "$hicolor/256x256/apps/vintoro-archiver.png" "$artifacts/icon-256.png"
cp "$hicolor/16x16/apps/vintoro-archiver.png" "$artifacts/icon-16.png"
echo "PASS"
