#!/usr/bin/env bash
# Takes the screenshots of the sensor configuration wizard's pages under Xvfb, at scale 1
# and 2:
#   tests/program/wizards/take_screenshots.sh <build folder> <output folder>
# (for example build/test and /tmp/velmora-sensors). Needs Xvfb (package xvfb).
set -euo pipefail
# shellcheck source=tests/program/gallery_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../gallery_xvfb.sh"
run_gallery tests/program/wizards/sensor_wizard_gallery --fresh-settings
