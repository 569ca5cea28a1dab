#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer, the benchmarks included) and runs every test through CTest.
#
#   scripts/test.sh [ctest arguments]
#   scripts/test.sh --tsan [ctest arguments]   ThreadSanitizer build (build/tsan) running
#                                              the tests labelled threads
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"

mode=asan
if [[ "${1:-}" == "--tsan" ]]; then
  mode=tsan
  shift
fi

# VELMORA_JOBS caps the parallel compile jobs (default: every core); twice as many tests
# run at once.
jobs=${VELMORA_JOBS:-$(nproc)}
if [[ $mode == tsan ]]; then
  build="$root/build/tsan"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_TSAN=ON >/dev/null
  cmake --build "$build" -j "$jobs"
  cd "$build"
  # The same suppressions-free run every time: a race is a failure. Qt is not built
  # with ThreadSanitizer, so its own locks are invisible to it: what Qt's code does
  # through the interceptors (its event queue's memory) is not reported, every access
  # of ours is.
  export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1}"
  ctest --output-on-failure -j "$jobs" --timeout 600 --no-tests=error -L threads "$@"
else
  build="$root/build/test"
  # The benchmarks are compiled here too, and each runs once in its short form (the tests
  # labelled bench), so that none stops building or measuring unnoticed; their figures
  # come from an optimised build.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
    -DVELMORA_BENCH=ON >/dev/null
  cmake --build "$build" -j "$jobs"
  cd "$build"
  # Most tests spend their time waiting on a serial line (a simulated device's replies
  # and timeouts), not on the processor: twice as many run at once as there are jobs.
  ctest --output-on-failure -j "$((jobs * 2))" --timeout 600 "$@"
fi
