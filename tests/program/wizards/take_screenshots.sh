#!/usr/bin/env bash
# Takes the screenshots of the reader and base-station configuration pages, the device
# password dialogs and the sensor configuration wizard's pages under Xvfb, at scale 1 and 2:
#   tests/program/wizards/take_screenshots.sh <build folder> <output folder>
# (for example build/test and /tmp/velmora-wizards). Needs Xvfb (package xvfb).
set -euo pipefail
# shellcheck source=tests/program/gallery_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../gallery_xvfb.sh"
config=$(mktemp -d)
trap 'kill "$xvfb"; rm -rf "$config"' EXIT
run_gallery tests/program/wizards/reader_gallery OMBRELO_CONFIG_DIR="$config" TMPDIR="$config"
run_gallery tests/program/wizards/sensor_wizard_gallery --fresh-settings
