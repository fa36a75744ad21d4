# Shared by the install checks: a temporary folder, failing with a reason.
#   source common.sh after setting build, source and artifacts
set -u
work=$(mktemp -d "${TMPDIR:-/tmp}/va-install-XXXXXX")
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
mkdir -p "$artifacts"

fail() {
	echo "FAIL: $*"
	exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
