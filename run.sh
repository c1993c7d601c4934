#!/usr/bin/env bash
# Installs what is missing, builds the program (not its tests), and starts OmbrelDVD.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" OmbrelDVD
source "$top/scripts/build-dir.sh"
exec "$build/program/OmbrelDVD" "$@"
