# Helpers of the install checks; $build is the build tree, $work a temporary folder.

# install_into ROOT [PREFIX] : cmake --install of the build tree under ROOT.
install_into() {
	DESTDIR=$1 cmake --install "$build" --prefix "${2:-/usr/local}" >"$work/install.log" 2>&1 ||
		{ cat "$work/install.log"; fail "cmake --install failed"; }
}

program_target_exists() {
	grep -q '^VA_PROGRAM_BUILT:INTERNAL=ON' "$build/CMakeCache.txt"
}

# The ELF files of a folder.
elf_files() {
	local f
	for f in "$1"/*; do
		[ -f "$f" ] && head -c 4 "$f" | grep -q 'ELF' && echo "$f"
	done
}

# program_pids PROGRAM : the processes running exactly this executable.
program_pids() {
	local exe
	for exe in /proc/[0-9]*/exe; do
		[ "$(readlink "$exe" 2>/dev/null)" = "$1" ] && basename "$(dirname "$exe")"
	done
}

# uses_from PID FOLDER : the process runs libkits and a zip add-on from FOLDER,
# and nothing of the build tree.
uses_from() {
	local maps=/proc/$1/maps
	grep -qF "$2/libkits.so" "$maps" || fail "libkits not loaded from $2"
	grep -qF "$2/NorpaZip.so" "$maps" || fail "the zip add-on not loaded from $2"
	! grep -qF "$build/" "$maps" || fail "the installed program loaded from the build tree: $(grep -F "$build/" "$maps" | head -n 3)"
}

# make_documents FOLDER : a zip and a tar.gz made by the real tools.
make_documents() {
	mkdir -p "$1/content/sub"
	echo "hello" >"$1/content/読んでね.txt"
	echo "inside" >"$1/content/sub/inner.txt"
	(cd "$1/content" && zip -qr ../sample.zip . && tar czf ../other.tar.gz .) || fail "cannot make documents"
}
