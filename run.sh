#!/usr/bin/env bash
# Installs what is missing, builds the program (not its tests), and starts OmbrelDVD.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" OmbrelDVD
build=${OMBREL_BUILD_DIR:-$top/build}
exec "$build/program/OmbrelDVD" "$@"
