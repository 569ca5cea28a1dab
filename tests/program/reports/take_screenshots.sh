#!/usr/bin/env bash
# Takes the screenshots of the report views and the calculators' dialogs under Xvfb, at
# scale 1 and 2:
#   tests/program/reports/take_screenshots.sh <build folder> <output folder>
# (for example build/test and /tmp/velmora-report-shots). Needs Xvfb (package xvfb).
set -euo pipefail
# shellcheck source=tests/program/gallery_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../gallery_xvfb.sh"
run_gallery tests/program/reports/reports_gallery --fresh-settings
