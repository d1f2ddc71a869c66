#!/usr/bin/env bash
# Installs, builds and runs every test, the server-kind tests against a
# Firebird 3 server started here on loopback and stopped at the end.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TOBRIX_BUILD_DIR:-$ROOT/build}"

TOBRIX_WITH_SERVER=1 bash "$ROOT/scripts/setup.sh"

export TOBRIX_FB_PASSWORD="${TOBRIX_FB_PASSWORD:-masterkey}"
export TOBRIX_FB_TESTS=1
bash "$ROOT/scripts/firebird-test-server.sh" start
trap 'bash "$ROOT/scripts/firebird-test-server.sh" stop || true' EXIT

# Each failed test's own lines again, without the test framework's frame:
# a log cut down to its last lines still shows why it failed.
show_failures() {
    local dir=$BUILD/Testing/Temporary
    [[ -s $dir/LastTestsFailed.log && -s $dir/LastTest.log ]] || return 0
    echo "---- why the failed tests failed"
    awk 'NR == FNR { sub(/^[0-9]+:/, ""); failed[$0] = 1; next }
         /^[0-9]+\/[0-9]+ Testing: / {
             name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name)
             keep = (name in failed); out = 0; n = 0; next }
         !keep { next }
         /^Output:$/ { out = 1; next }
         !out || /^-+$/ { next }
         /^<end of output>/ {
             print "== " name
             for (i = (n > 30 ? n - 30 : 0); i < n; i++) print line[i]
             keep = 0; next }
         /^\[[-=A-Z ]+\] / || /^Note: Google Test filter/ || /^QStandardPaths:/ { next }
         /^This plugin does not support/ || /^ *[0-9]+ FAILED TESTS?$/ || /^$/ { next }
         { line[n++] = $0 }' "$dir/LastTestsFailed.log" "$dir/LastTest.log"
}

export QT_QPA_PLATFORM=offscreen
cd "$BUILD"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 && exit 0
status=$?
show_failures
exit "$status"
