#!/usr/bin/env bash
# Runs one test program of the AddressSanitizer build:  run_sanitized.sh <program> [args]
#
# At exit LeakSanitizer stops the process with a tracer thread and looks for leaks. On
# some machines that tracer now and then dies of a segmentation fault before it has
# looked ("Tracer caught signal 11", "LeakSanitizer has encountered a fatal error"),
# after every test of the run has passed. Such a run has neither failed nor been checked
# for leaks, so it is run again, at most twice more. Every other outcome stands as it
# is: a failed test, a leak report or any other sanitizer report is never repeated.
set -uo pipefail
out=$(mktemp) && err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT

for attempt in 1 2 3; do
  "$@" >"$out" 2>"$err"
  status=$?
  cat "$out"
  cat "$err" >&2
  if ((status == 0)) ||
     ! grep -q "LeakSanitizer has encountered a fatal error" "$err" ||
     grep -q -e "ERROR: LeakSanitizer: detected memory leaks" -e "ERROR: AddressSanitizer" \
             -e "runtime error:" "$err" ||
     grep -q "^\[  FAILED  \]" "$out" ||
     { ! grep -q "^\[  PASSED  \] [1-9]" "$out" && [[ " $* " != *" --gtest_list_tests "* ]]; }; then
    exit "$status"
  fi
  echo "run_sanitized.sh: the leak checker's tracer crashed after the tests passed (attempt $attempt)" >&2
done
exit "$status"
