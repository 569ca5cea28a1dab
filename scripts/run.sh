#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build/release"
# The cache lives in the user's ccache folder so that fresh clones share it; paths
# below the checkout are hashed relative to it, and the build folder itself (which
# ccache would otherwise hash for the debug information) is left out.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# Only the program and the libraries it loads; the tests, fuzz targets and benchmarks are
# built by scripts/test.sh.
cmake --build "$build" -j "$(nproc)" --target velmora_program_all
exec "$build/program/velmora" "$@"
