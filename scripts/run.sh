#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# Only the program and the libraries it loads; the tests, fuzz targets and benchmarks are
# built by scripts/test.sh.
cmake --build "$build" -j "$(nproc)" --target velmora_program_all
exec "$build/program/velmora" "$@"
