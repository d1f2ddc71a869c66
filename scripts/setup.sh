#!/usr/bin/env bash
# Installs what is missing (Debian 12, as root) and builds. Safe to run again.
#
#   setup.sh                 builds everything: program, tests, benchmarks
#   setup.sh TARGET...       builds these targets and what they need only
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TOBRIX_BUILD_DIR:-$ROOT/build}"

# Real package names only: dpkg never reports a virtual one (libqt6svg6-dev
# is provided by qt6-svg-dev) as installed, and every start would install
# it again.
PACKAGES=(cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  libsqlite3-dev firebird-dev libfbclient2 # the database engines' own client libraries
  libgtest-dev libssl-dev
  libdeflate-dev # the PDF writer's compression
  zlib1g-dev # the PDF tests inflate the pages with an inflater of their own
  libfontconfig-dev # where the PDF writer finds the font files it embeds
  qt6-translations-l10n) # Qt's own dialogs and calendars in Russian
if [[ "${TOBRIX_WITH_SERVER:-0}" == 1 ]]; then
  # The test command's extras: the server, and pdftotext / pdftoppm for the printout tests.
  PACKAGES+=(firebird3.0-server firebird3.0-utils poppler-utils)
  # Faces in the compact OpenType (.otf) and Type 1 (.t1) formats, which
  # the printout tests embed beside TrueType ones.
  PACKAGES+=(fonts-urw-base35)
fi

not_installed() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t missing < <(not_installed "${PACKAGES[@]}")
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
  # A name that is still not reported installed would be installed again at
  # every start: say so now.
  mapfile -t still < <(not_installed "${missing[@]}")
  if ((${#still[@]})); then
    echo "setup.sh: dpkg does not report these as installed (virtual package names?): ${still[*]}" >&2
    exit 1
  fi
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/tobrix-ccache}"
if [[ ! -f "$BUILD/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$BUILD" --parallel "${TOBRIX_JOBS:-$(nproc)}" "${targets[@]}"
