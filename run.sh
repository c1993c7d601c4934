#!/usr/bin/env bash
# Installs what is missing, builds, and starts OmbrelDVD.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
build=${OMBREL_BUILD_DIR:-$top/build}
if [ -x "$build/program/OmbrelDVD" ]; then
  exec "$build/program/OmbrelDVD" "$@"
fi
echo "OmbrelDVD is built in $build/program, but its main window is not part of this build yet."
