#!/usr/bin/env bash
# Builds, prepares the working folder with a fresh "data.db3" (an existing
# one is never overwritten) and the report templates, and starts the program.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TOBRIX_BUILD_DIR:-$ROOT/build}"
WORK="${TOBRIX_WORK_DIR:-$ROOT/run}"

# The program and the database it starts on; the tests are the test
# command's business.
bash "$ROOT/scripts/setup.sh" tobrix shipped_database
mkdir -p "$WORK"
[[ -f "$WORK/data.db3" ]] || cp "$BUILD/data.db3" "$WORK/data.db3"
if [[ -d "$ROOT/Reports" ]]; then
  mkdir -p "$WORK/Reports"
  cp -rn "$ROOT/Reports/." "$WORK/Reports/" 2>/dev/null || true
fi
cd "$WORK"
exec "$BUILD/src/app/tobrix" "$@"
