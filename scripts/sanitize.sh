#!/usr/bin/env bash
# Builds the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer
# (every finding fatal), with g++ and with clang, each in its own build folder,
# and runs it; then the tests of concurrent runs under ThreadSanitizer.
# The Python module is left out of these builds: the interpreter would need
# the sanitizer's run-time library loaded before it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang libclang-rt-14-dev
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for compiler in g++ clang++; do
  build=build-sanitize-${compiler%++}
  cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=ON -DMIRDAL_PYTHON=OFF -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build "$build"
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
done
# The tests that run designs on several threads at once, under clang's
# ThreadSanitizer: any data race is a report, and a report fails the test.
build=build-sanitize-thread
cmake -S . -B "$build" -G Ninja -DBUILD_TESTING=ON -DMIRDAL_PYTHON=OFF -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build"
TSAN_OPTIONS=halt_on_error=1:exitcode=66 ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -R '^(Threads|OrderedScanTest|ScanJobs)\.'
