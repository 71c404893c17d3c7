#!/usr/bin/env bash
# Installs what is missing, builds the project twice (plain, and with AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs every test under CTest. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh

jobs=${JOBS:-$(nproc)}  # JOBS=N to share the machine
export CTEST_OUTPUT_ON_FAILURE=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=ON
cmake --build build-sanitize -j "$jobs"

# Tests that drive a real scheduler (label e2e) run against the plain build only: there the
# filter is started by cupsd as user lp with a scrubbed environment, and the sanitized filter
# is already exercised by its own tests.
ctest --test-dir build-sanitize -j "$jobs" -LE 'e2e'
ctest --test-dir build -j "$jobs"
