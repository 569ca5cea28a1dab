#!/usr/bin/env bash
# Takes the screenshots of the option sheet's pages and the file dialogs under Xvfb, at
# scale 1 and 2:
#   tests/program/options/take_screenshots.sh <build folder> <output folder>
# (for example build/test and /tmp/velmora-options). Needs Xvfb (package xvfb).
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 3200x2400x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb"' EXIT
sleep 1
config=$(mktemp -d)
trap 'kill "$xvfb"; rm -rf "$config"' EXIT
for scale in 1 2; do
  DISPLAY=$display QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale ASAN_OPTIONS=detect_leaks=0 \
    OMBRELO_CONFIG_DIR=$config TMPDIR=$config \
    "$build/tests/program/options/options_gallery" "$out/${scale}x" "$build/program"
done
