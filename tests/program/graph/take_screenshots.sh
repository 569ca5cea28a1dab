#!/usr/bin/env bash
# Takes the screenshots of the graph views under Xvfb, at scale 1 and 2:
#   tests/program/graph/take_screenshots.sh <build folder> <output folder>
set -euo pipefail
# shellcheck source=tests/program/gallery_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../gallery_xvfb.sh"
run_gallery tests/program/graph/graph_gallery
