#!/usr/bin/env bash
# Takes the screenshots of velmora-properties' pages under Xvfb, at scale 1 and 2:
#   tests/properties/take_screenshots.sh <build folder> <output folder>
# (for example build/test and /tmp/velmora-properties). Needs Xvfb (package xvfb).
set -euo pipefail
# shellcheck source=tests/program/gallery_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../program/gallery_xvfb.sh"
run_gallery tests/properties/properties_gallery --fresh-settings TZ=Europe/Berlin
