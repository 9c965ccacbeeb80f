#!/usr/bin/env bash
# Sets up, builds and runs every test: native, page and desktop, all through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd "${SOLVANE_BUILD_DIR:-build}"
ctest --output-on-failure --parallel "$(nproc)" "$@"
