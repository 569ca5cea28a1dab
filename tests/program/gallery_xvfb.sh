# shellcheck shell=bash
# Sourced by the take_screenshots.sh scripts, which take <build folder> <output folder>:
# sets build and out from them, starts an X server of its own (Xvfb, package xvfb) large
# enough for scale 2, stops it when the script exits, and offers run_gallery.
build=$(cd "$1" && pwd)
out=$2
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 3200x2400x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb"' EXIT
sleep 1

# run_gallery <gallery> [--fresh-settings] [NAME=VALUE...]: runs the screenshot program at
# <build folder>/<gallery> at scale 1 and 2 on that server, its pictures going to
# <output folder>/1x and 2x, with the environment assignments given; --fresh-settings gives
# each run a settings folder of its own.
run_gallery() {
  local gallery=$1
  shift
  local fresh=0
  if [[ ${1:-} == --fresh-settings ]]; then
    fresh=1
    shift
  fi
  local scale settings
  for scale in 1 2; do
    settings=()
    if ((fresh)); then settings=("OMBRELO_CONFIG_DIR=$(mktemp -d)"); fi
    env DISPLAY="$display" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale ASAN_OPTIONS=detect_leaks=0 \
      "${settings[@]}" "$@" "$build/$gallery" "$out/${scale}x" "$build/program"
  done
}
