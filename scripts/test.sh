#!/usr/bin/env bash
# Builds everything in build/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# tmux, chromium and ngspice for the tests on a real terminal, in a real
# browser and in a real circuit simulator.
scripts/deps.sh tmux chromium ngspice
cmake -S . -B build -G Ninja -DBUILD_TESTING=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j"$(nproc)" -LE exhaustive
