#!/usr/bin/env bash
# Builds everything and runs every test: the unit and end-to-end tests, the
# same again under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-deps.sh
hw_ensure_deps $hw_test_packages
jobs=$(hw_jobs)

echo "== build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHINGEWORK_SANITIZE=ON -DHINGEWORK_BENCH=OFF >/dev/null
ninja -C build-sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== fuzz targets, briefly"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DHINGEWORK_FUZZ=ON -DHINGEWORK_TESTS=OFF -DHINGEWORK_BENCH=OFF >/dev/null
ninja -C build-fuzz
scripts/fuzz.sh build-fuzz "${HINGEWORK_FUZZ_SECONDS:-5}"

echo "== all tests passed"
