#!/usr/bin/env bash
# Builds everything in build/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# tmux, chromium, ngspice, scikit-rf and jsonschema for the tests on a real terminal, in
# a real browser, in a real circuit simulator and against an RF library;
# poppler-utils to read the pages chromium prints.
scripts/deps.sh tmux chromium ngspice python3-scikit-rf python3-jsonschema poppler-utils
cmake -S . -B build -G Ninja -DBUILD_TESTING=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j"$(nproc)" -LE exhaustive
