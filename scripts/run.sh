#!/usr/bin/env bash
# Sets up, builds and starts the card on the current X display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec "${SOLVANE_BUILD_DIR:-build}/src/solvane" "$@"
