#!/bin/sh
# Compiles the Windows form of the system "open" with the mingw-w64 cross compiler. Nothing here
# can run it; this only keeps the file building.
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
compiler=${1:-x86_64-w64-mingw32-g++}
output=$(mktemp)
trap 'rm -f "$output"' EXIT
"$compiler" -std=c++20 -Wall -Wextra -Wpedantic -Werror -DUNICODE -D_UNICODE \
    -I"$source_dir/shell/include" -c "$source_dir/shell/src/system_open_windows.cpp" -o "$output"
