#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (the windows' tests under Xvfb).
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
source "$top/scripts/build-dir.sh"
cd "$build"
# -noreset: the server stays up between window tests; a reset after the last one left can
# refuse the next one's connection.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --output-on-failure -j "$(nproc)" "$@"
