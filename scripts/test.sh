#!/usr/bin/env bash
# Installs what is missing, builds the project twice (plain, and with AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs every test under CTest. Exits non-zero on any failure.
#
# As root (as in CI) nothing may pass by skipping: a test that CTest reports as skipped or not
# run (a GoogleTest skip, exit code 77 outside the simulated USB bus, a disabled test), and a
# passing test whose output shows a skip of GoogleTest ("[  SKIPPED ]") or Qt Test ("SKIP   :"),
# fails the run. Without root the print-path tests, which need it, are reported as skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

jobs=${JOBS:-$(nproc)}  # JOBS=N to share the machine
export CTEST_OUTPUT_ON_FAILURE=1

# The tests that CTest did not run, or whose framework skipped something, in a JUnit report.
skipped_tests() {
  awk '
    /<testcase / {
      match($0, /name="[^"]*"/)
      name = substr($0, RSTART + 6, RLENGTH - 7)
      if ($0 ~ /status="(notrun|disabled)"/ && !(name in seen)) { seen[name]; print "  " name " (not run)" }
    }
    /\[  SKIPPED \]|(^|<system-out>)SKIP   : / {
      if (!(name in seen)) { seen[name]; print "  " name " (skipped inside a passing test)" }
    }' "$1"
}

# run_tests BUILD_DIR [ctest arguments...]
run_tests() {
  local dir=$1
  shift
  local report
  report="$(pwd)/$dir/Testing/ctest-junit.xml"
  # Passing tests keep their whole output in the report, so that a skip cannot hide in it.
  ctest --test-dir "$dir" -j "$jobs" --output-junit "$report" --test-output-size-passed 8388608 "$@"
  if [[ $(id -u) -eq 0 ]]; then
    local skipped
    skipped=$(skipped_tests "$report")
    if [[ -n $skipped ]]; then
      echo "As root every test must run; these in $dir did not:" >&2
      echo "$skipped" >&2
      exit 1
    fi
  fi
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=ON
cmake --build build-sanitize -j "$jobs"

# Tests that drive a real scheduler (label e2e) run against the plain build only: there the
# filter is started by cupsd as user lp with a scrubbed environment, and the sanitized filter
# is already exercised by its own tests.
run_tests build-sanitize -LE 'e2e'
run_tests build
