#!/usr/bin/env bash
# Installs what is missing (Debian 12, as root) and builds. Safe to run again.
#
#   setup.sh                 builds everything: program, tests, benchmarks
#   setup.sh TARGET...       builds these targets and what they need only
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TOBRIX_BUILD_DIR:-$ROOT/build}"

PACKAGES=(cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-charts-dev libqt6svg6-dev libqt6svg6 qt6-qpa-plugins
  libsqlite3-dev firebird-dev libfbclient2 # the database engines' own client libraries
  libgtest-dev libssl-dev
  qt6-translations-l10n) # Qt's own dialogs and calendars in Russian
if [[ "${TOBRIX_WITH_SERVER:-0}" == 1 ]]; then
  # The test command's extras: the server, and pdftotext for the printout tests.
  PACKAGES+=(firebird3.0-server firebird3.0-utils poppler-utils)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/tobrix-ccache}"
if [[ ! -f "$BUILD/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$BUILD" --parallel "${TOBRIX_JOBS:-$(nproc)}" "${targets[@]}"
