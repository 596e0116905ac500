#!/usr/bin/env bash
# The scan's pipeline against the machine's own limit, side by side in one
# run: `mirdal scan FILE --jobs N` on a 100,001-point file (the file of
# scan_bench) against N processes started at once, each scanning an Nth of
# the same points on one thread. Rounds take the forms in a random order;
# each form's wall-clock time is its median, and the ratio is the median of
# the rounds' ratios of the pipeline to the processes of the same round.
#
# Usage: bench/scan_limit.sh [build-dir]   (ROUNDS=15, JOBS=8 by default;
#        OTHER=path/to/mirdal adds that program's --jobs N to the rounds, an
#        earlier build to compare with)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
rounds=${ROUNDS:-15}
jobs=${JOBS:-8}

# A build directory of its own is made for it; one that exists is used as
# it is configured.
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target mirdal >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

PYTHONPATH="$root/bench" /usr/bin/python3 - "$build/mirdal" "$work" "$rounds" "$jobs" "${OTHER:-}" <<'PY'
import os, random, statistics, subprocess, sys, time

import bench_device

program, work, rounds, jobs, other = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]

# scan_bench's file and its parts.
n = 100001
lines = bench_device.device_lines(n)
whole = os.path.join(work, "whole.s2p")
bench_device.write_device(whole, lines)
share = -(-n // jobs)
parts = []
for i in range(jobs):
    parts.append(os.path.join(work, "part%d.s2p" % i))
    bench_device.write_device(parts[-1], lines[i * share:(i + 1) * share])

def wall(commands):
    """Seconds from starting the commands at once to the end of the last,
    each writing its standard output to a file of its own."""
    outs = [open(os.path.join(work, "out%d" % i), "wb") for i in range(len(commands))]
    start = time.perf_counter()
    running = [subprocess.Popen(c, stdout=o) for c, o in zip(commands, outs)]
    for p in running:
        if p.wait() != 0:
            sys.exit("%s failed" % " ".join(running[0].args))
    seconds = time.perf_counter() - start
    for o in outs:
        o.close()
    return seconds

for form in ([], ["--csv"]):
    shown = "table" if not form else "CSV"
    forms = {
        "--jobs 1": lambda: wall([[program, "scan", whole, "--jobs", "1"] + form]),
        "--jobs %d" % jobs: lambda: wall([[program, "scan", whole, "--jobs", str(jobs)] + form]),
        "%d processes" % jobs: lambda: wall([[program, "scan", p, "--jobs", "1"] + form for p in parts]),
    }
    if other:
        forms["other --jobs %d" % jobs] = lambda: wall([[other, "scan", whole, "--jobs", str(jobs)] + form])
    times = {name: [] for name in forms}
    ratios, other_ratios, loads = [], [], []
    for _ in range(rounds):
        names = list(forms)
        random.shuffle(names)
        this_round = {}
        for name in names:
            this_round[name] = forms[name]()
            times[name].append(this_round[name])
        ratios.append(this_round["--jobs %d" % jobs] / this_round["%d processes" % jobs])
        if other:
            other_ratios.append(this_round["other --jobs %d" % jobs] / this_round["%d processes" % jobs])
        loads.append(os.getloadavg()[0])
    print("the %s of %d points to a file, %d rounds, load average %.1f to %.1f (%d processors)" % (
        shown, n, rounds, min(loads), max(loads), os.cpu_count()))
    for name, t in times.items():
        print("  %-14s %7.1f ms median, %7.1f ms fastest" % (name, 1e3 * statistics.median(t), 1e3 * min(t)))
    q = statistics.quantiles(ratios, n=4)
    print("  ratio --jobs %d / %d processes: median %.3f (quartiles %.3f to %.3f)" % (
        jobs, jobs, statistics.median(ratios), q[0], q[2]))
    if other:
        q = statistics.quantiles(other_ratios, n=4)
        print("  ratio other --jobs %d / %d processes: median %.3f (quartiles %.3f to %.3f)" % (
            jobs, jobs, statistics.median(other_ratios), q[0], q[2]))
PY
