#!/usr/bin/env bash
# Builds the door and runs ZENTHARO as a local test session on the example
# screens in screens/, in this terminal.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-deps.sh
hw_ensure_deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build zentharo
cd screens
exec ../build/zentharo LOCAL
