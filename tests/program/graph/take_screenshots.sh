#!/usr/bin/env bash
# Takes the screenshots of the graph views under Xvfb, at scale 1 and 2:
#   tests/program/graph/take_screenshots.sh <build folder> <output folder>
set -euo pipefail
build=$(cd "$1" && pwd)
out=$2
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 3200x2400x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb"' EXIT
sleep 1
for scale in 1 2; do
  DISPLAY=$display QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale ASAN_OPTIONS=detect_leaks=0 \
    "$build/tests/program/graph/graph_gallery" "$out/${scale}x" "$build/program"
done
