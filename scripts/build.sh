#!/usr/bin/env bash
# Configures and builds OmbrelDVD into build/ (the program folder is build/program/).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${OMBREL_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
