#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them.
# usage: scripts/fuzz.sh <target> [seconds]     e.g. scripts/fuzz.sh registry_hive 300
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
target=${1:?target name}
seconds=${2:-300}
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMORA_FUZZ=ON -DVELMORA_SANITIZE=ON -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$build" --target "fuzz_$target"
work="$root/fuzz/findings/$target"
mkdir -p "$work/corpus"
cp -n "$root/fuzz/corpus/$target"/* "$work/corpus/" 2>/dev/null || true
cd "$work"
"$build/fuzz/fuzz_$target" -max_total_time="$seconds" corpus
