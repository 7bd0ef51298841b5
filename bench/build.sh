#!/bin/sh
# Builds the floor programs into build/bench/ (the bench scripts run this themselves).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../build/bench}
mkdir -p "$out"
cc -O2 -Wall -Wextra -o "$out/webkit_floor" "$here/webkit_floor.c" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
cc -O2 -Wall -Wextra -o "$out/pty_floor" "$here/pty_floor.c" -lutil
