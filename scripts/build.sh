#!/usr/bin/env bash
# Configures and builds OmbrelDVD into build/ (the program folder is build/program/).
# With target names (e.g. OmbrelDVD) builds only those; without, everything with the tests.
# OMBREL_SANITIZE=1 builds with the address and undefined-behaviour sanitizers into a folder
# of its own, build-sanitize/ (OMBREL_BUILD_DIR chooses another folder in either case).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/build-dir.sh"
sanitize=OFF
if [ "${OMBREL_SANITIZE:-0}" = 1 ]; then
  sanitize=ON
fi
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBREL_SANITIZE=$sanitize >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$build" -j "$(nproc)" --target "$@"
else
  cmake --build "$build" -j "$(nproc)"
fi
