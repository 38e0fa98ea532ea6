#!/usr/bin/env bash
# Builds the door alone (no tests, no benchmarks, so nothing but what the
# door needs) and runs ZENTHARO as a local test session on the example
# screens in screens/, in this terminal.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-deps.sh
hw_ensure_deps $hw_door_packages
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHINGEWORK_TESTS=OFF -DHINGEWORK_BENCH=OFF >/dev/null
ninja -C build-demo zentharo
cd screens
exec ../build-demo/zentharo LOCAL
