#!/bin/sh
# Builds the floor programs into build/bench/, and the program with its
# benchmark hooks into build-bench/ (the bench scripts run this themselves).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../build/bench}
mkdir -p "$out"
cc -O2 -Wall -Wextra -o "$out/webkit_floor" "$here/webkit_floor.c" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
cc -O2 -Wall -Wextra -o "$out/pty_floor" "$here/pty_floor.c" -lutil

# The program as built by scripts/build, plus the report of its own first
# paint that the start-up measurements read.
repo=$here/..
cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLINDE_TESTS=OFF -DORLINDE_BENCH_HOOKS=ON >/dev/null
cmake --build "$repo/build-bench" --target orlinde-razadozaz -j"$(nproc)"
