#!/bin/sh
# Compiles the Windows forms of the system "open" and of the installer's launch with the mingw-w64
# cross compiler. Nothing here can run them; this only keeps the files building.
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
compiler=${1:-x86_64-w64-mingw32-g++}
output=$(mktemp)
trap 'rm -f "$output"' EXIT
for source in shell/src/system_open_windows.cpp update/installer/installer_open_windows.cpp; do
    "$compiler" -std=c++20 -Wall -Wextra -Wpedantic -Werror -DUNICODE -D_UNICODE \
        -I"$source_dir/shell/include" -I"$source_dir" -c "$source_dir/$source" -o "$output"
done
