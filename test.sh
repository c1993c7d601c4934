#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the windows' tests under Xvfb).
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
source "$top/scripts/build-dir.sh"
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --output-on-failure -j "$(nproc)" "$@"
