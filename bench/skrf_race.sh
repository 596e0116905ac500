#!/usr/bin/env bash
# The scan against scikit-rf's read + K, side by side in one run, as a user
# runs each: `mirdal scan FILE --csv --jobs 1 > /dev/null` (and --jobs N, N
# the processors) against a Python process that reads the same file with
# skrf.Network(FILE) and computes K at every point (network.stability). The
# file is scan_bench's, 100,001 points. Each form is timed as a whole
# process, from its start to its end (both start a program: the interpreter
# and its import of scikit-rf count on the Python side as the program's own
# start and reading count on ours); the Python process also times inside
# itself its import of skrf and numpy and, apart, its read + K. Rounds take
# the forms in a random order; each figure is its median, and each ratio
# the median of the rounds' ratios.
#
# Usage: bench/skrf_race.sh [build-dir]   (ROUNDS=11, POINTS=100001,
#        JOBS=the processors by default; OTHER=path/to/mirdal adds that
#        program's --jobs 1 to the rounds, an earlier build to compare with)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
"$root/scripts/deps.sh"  # scikit-rf and numpy for /usr/bin/python3
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target mirdal >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The peer as a user runs it: its own process, its own imports.
cat >"$work/skrf_k.py" <<'PY'
import sys, time
start = time.perf_counter()
import numpy
import skrf
imported = time.perf_counter()
network = skrf.Network(sys.argv[1])
read = time.perf_counter()
k = network.stability
done = time.perf_counter()
if len(sys.argv) > 2:
    numpy.savetxt(sys.argv[2], k)
print("%.9f %.9f %.9f" % (imported - start, read - imported, done - read))
PY

PYTHONPATH="$root/bench" /usr/bin/python3 - "$build/mirdal" "$work" "${ROUNDS:-11}" "${POINTS:-100001}" \
    "${JOBS:-$(nproc)}" "${OTHER:-}" <<'PY'
import csv, os, random, statistics, subprocess, sys, time

import bench_device

program, work, rounds, points, jobs, other = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), \
    int(sys.argv[5]), sys.argv[6]
peer = [sys.executable, os.path.join(work, "skrf_k.py")]
path = os.path.join(work, "device.s2p")
bench_device.write_device(path, bench_device.device_lines(points))

# The same work on both sides: K of every point, the scan's (Real, the
# run's 3.1416) beside scikit-rf's (double).
scanned = subprocess.run([program, "scan", path, "--csv", "--jobs", "1"], capture_output=True, text=True,
                         check=True).stdout.splitlines()
ours = [float(row["K"]) for row in csv.DictReader(scanned)]
subprocess.run(peer + [path, os.path.join(work, "k.txt")], check=True, stdout=subprocess.DEVNULL)
theirs = [float(v) for v in open(os.path.join(work, "k.txt"))]
assert len(ours) == len(theirs) == points, (len(ours), len(theirs))
worst = max(abs(a - b) / abs(b) for a, b in zip(ours, theirs))
assert worst < 1e-3, worst


def wall(command):
    """Seconds from starting the command to its end, and its standard output."""
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, check=True)
    return time.perf_counter() - start, done.stdout


forms = {
    "mirdal --jobs 1": [program, "scan", path, "--csv", "--jobs", "1"],
    "mirdal --jobs %d" % jobs: [program, "scan", path, "--csv", "--jobs", str(jobs)],
    "scikit-rf": peer + [path],
}
if other:
    forms["other --jobs 1"] = [other, "scan", path, "--csv", "--jobs", "1"]
times = {name: [] for name in forms}
imports, reads, ks, loads = [], [], [], []
ratios = {name: [] for name in forms if name != "scikit-rf"}
read_ratios = {name: [] for name in ratios}
for _ in range(rounds):
    names = list(forms)
    random.shuffle(names)
    this_round = {}
    for name in names:
        seconds, out = wall(forms[name])
        this_round[name] = seconds
        times[name].append(seconds)
        if name == "scikit-rf":
            imported, read, k = (float(v) for v in out.split())
            imports.append(imported)
            reads.append(read + k)
            ks.append(k)
    for name in ratios:
        ratios[name].append(this_round[name] / this_round["scikit-rf"])
        read_ratios[name].append(this_round[name] / reads[-1])
    loads.append(os.getloadavg()[0])

print("read + K of %d points, %d rounds, load average %.1f to %.1f (%d processors)" % (
    points, rounds, min(loads), max(loads), os.cpu_count()))
print("  K of the scan and of scikit-rf agree within %.1e (relative)" % worst)
print("  whole processes, start to end:")
for name, t in times.items():
    print("    %-22s %7.1f ms median, %7.1f ms fastest" % (name, 1e3 * statistics.median(t), 1e3 * min(t)))
print("  inside the Python process:")
print("    %-22s %7.1f ms median" % ("import numpy, skrf", 1e3 * statistics.median(imports)))
print("    %-22s %7.1f ms median, %7.1f ms fastest (K alone %.1f ms)" % (
    "read + K", 1e3 * statistics.median(reads), 1e3 * min(reads), 1e3 * statistics.median(ks)))
for name in ratios:
    print("  %s: %.3f of the scikit-rf process, %.3f of its read + K alone (medians of the rounds)" % (
        name, statistics.median(ratios[name]), statistics.median(read_ratios[name])))
PY
