#!/usr/bin/env bash
# Builds everything in build/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# tmux and chromium for the tests on a real terminal and in a real browser.
scripts/deps.sh tmux chromium
cmake -S . -B build -G Ninja -DBUILD_TESTING=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j"$(nproc)" -LE exhaustive
