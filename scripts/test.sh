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

export QT_QPA_PLATFORM=offscreen
cd "$BUILD"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
