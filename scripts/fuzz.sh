#!/usr/bin/env bash
# Fuzzes the program with libFuzzer (clang, AddressSanitizer, UBSan), all
# targets at the same time: session_fuzzer runs whole runs from arbitrary
# console input, field_fuzzer one read statement on one typed line,
# touchstone_fuzzer the Touchstone reader on a whole file, circuit_fuzzer
# `mirdal circuit` and `mirdal feedback` with every output on a whole file
# and drawn options.
#   scripts/fuzz.sh short            30 seconds per target (CI)
#   scripts/fuzz.sh long [SECONDS]   a longer campaign, SECONDS per target (default 3600)
# The kept regression inputs in fuzz/regressions/NAME/ run first. Any finding
# fails the run; its input is written to build-fuzz/findings/NAME/. Once the
# fault is fixed, keep that input in fuzz/regressions/NAME/. The corpus grows
# in build-fuzz/corpus/NAME/, seeded from fuzz/corpus/NAME/ and, for the
# sessions, from tests/sessions/*.in, for the reader from tests/touchstone/,
# for the circuit from the project's and the examples' Touchstone files too.
# A target's dictionary is fuzz/NAME.dict where there is one, otherwise
# fuzz/input.dict.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  short) seconds=30 ;;
  long) seconds=${2:-3600} ;;
  *) echo "usage: scripts/fuzz.sh short | long [SECONDS]" >&2; exit 2 ;;
esac
scripts/deps.sh clang libclang-rt-14-dev python3-jsonschema
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF -DMIRDAL_FUZZ=ON >/dev/null
cmake --build "$build" --target session_fuzzer field_fuzzer touchstone_fuzzer circuit_fuzzer

# fuzz NAME MAX_LEN [RSS_MB]: the regression inputs, then the campaign, the
# process stopped as a finding past RSS_MB resident (default 2048); output in
# build-fuzz/NAME.log.
fuzz() {
  local name=$1 max_len=$2 rss_mb=${3:-2048}
  local binary="$build/fuzz/${name}_fuzzer" corpus="$build/corpus/$name" findings="$build/findings/$name"
  local dict=fuzz/input.dict
  if [ -f fuzz/"$name".dict ]; then dict=fuzz/"$name".dict; fi
  mkdir -p "$corpus" "$findings"
  cp fuzz/corpus/"$name"/* "$corpus"/
  if [ "$name" = session ]; then cp tests/sessions/*.in "$corpus"/; fi
  if [ "$name" = touchstone ]; then cp tests/touchstone/* "$corpus"/; fi
  if [ "$name" = circuit ]; then cp tests/touchstone/* tests/circuit/*.s2p examples/*.s2p "$corpus"/; fi
  {
    if compgen -G "fuzz/regressions/$name/*" >/dev/null; then
      "$binary" -runs=0 fuzz/regressions/"$name"/* || return 1
    fi
    "$binary" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb="$rss_mb" \
      -dict="$dict" -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"
  } >"$build/$name.log" 2>&1
}

fuzz session 1024 & session_pid=$!
fuzz field 200 & field_pid=$!
fuzz touchstone 4096 & touchstone_pid=$!
# The circuit's process stays below 256 MiB however long it runs (90 to 210
# MiB over 87,000 runs, growing slowly with libFuzzer's corpus; see the
# target's sanitizer settings).
fuzz circuit 4096 256 & circuit_pid=$!
failed=0
for name in session field touchstone circuit; do
  pid_var=${name}_pid
  if wait "${!pid_var}"; then
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/$name.log" | grep -o '[0-9]*$' || echo 0)
    echo "fuzz $name: ${seconds} s, $runs executions, no finding"
  else
    failed=1
    echo "fuzz $name: FINDING (input in $build/findings/$name/)"
    tail -n 60 "$build/$name.log"
  fi
done
exit $failed
