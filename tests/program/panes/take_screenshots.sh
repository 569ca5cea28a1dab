#!/usr/bin/env bash
# Takes the screenshots of the View Manager bar's tabs, the trip synchronisation wizard's
# pages and the Synchronisation Settings dialog under Xvfb, at scale 1 and 2:
#   tests/program/panes/take_screenshots.sh <build folder> <output folder>
# (for example build/test and /tmp/velmora-pane-shots). Needs Xvfb (package xvfb).
set -euo pipefail
# shellcheck source=tests/program/gallery_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../gallery_xvfb.sh"
run_gallery tests/program/panes/panes_gallery --fresh-settings
