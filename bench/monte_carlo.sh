#!/usr/bin/env bash
# The Monte Carlo of `mirdal circuit` against the machine's parallel limit:
# TRIALS trials (10,000 by default) of a K < 1 design on a 200-point file,
# the full start-up count in each, on every core in one process
# (--jobs N), against the same trials split over N processes at once, each on
# one thread (--jobs 1). Both include the design's own work once in their
# wall-clock time (the processes do it side by side). The two take turns,
# ROUNDS rounds (5 by default); the medians and their ratio are printed, and
# the cost of one trial on one thread.
#
# Usage: bench/monte_carlo.sh [build-dir]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
program=$build/mirdal
trials=${TRIALS:-10000}
rounds=${ROUNDS:-5}
jobs=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 200 points from 2 to 18 GHz: the example device interpolated, magnitudes
# and angles linearly, as `design --at` interpolates between points.
/usr/bin/python3 - "$root/examples/demo_fet.s2p" "$work/dev200.s2p" <<'PY'
import sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1])
        if l.strip() and l.split()[0][0].isdigit() and len(l.split()) == 9]
with open(sys.argv[2], 'w') as out:
    out.write('# GHz S MA R 50\n')
    for k in range(200):
        f = 2 + 16 * k / 199
        i = max(j for j in range(len(rows) - 1) if rows[j][0] <= f) if f < rows[-1][0] else len(rows) - 2
        a, b = rows[i], rows[i + 1]
        t = (f - a[0]) / (b[0] - a[0])
        out.write(' '.join('%.9g' % (x + t * (y - x)) for x, y in zip(a, b)) + '\n')
PY

design=(circuit "$work/dev200.s2p" --at 4 --rho 0.95 --port 1)

/usr/bin/python3 - "$program" "$trials" "$rounds" "$jobs" "${design[@]}" <<'PY'
import statistics, subprocess, sys, time
program, trials, rounds, jobs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
design = sys.argv[5:]

def run_all(commands):
    start = time.perf_counter()
    running = [subprocess.Popen([program] + c, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for c in commands]
    for p in running:
        if p.wait() != 0:
            sys.exit('a run failed')
    return time.perf_counter() - start

share = [trials // jobs + (1 if k < trials % jobs else 0) for k in range(jobs)]
one = [design + ['--trials', str(trials), '--seed', '1', '--jobs', str(jobs)]]
split = [design + ['--trials', str(n), '--seed', str(k + 1), '--jobs', '1'] for k, n in enumerate(share)]
threads, processes = [], []
for _ in range(rounds):
    threads.append(run_all(one))
    processes.append(run_all(split))
t, p = statistics.median(threads), statistics.median(processes)
# One trial on one thread: 1,000 trials beyond a run of one.
n = 1000
base = statistics.median(run_all([design + ['--trials', '1', '--seed', '1', '--jobs', '1']]) for _ in range(3))
full = statistics.median(run_all([design + ['--trials', str(n + 1), '--seed', '1', '--jobs', '1']]) for _ in range(3))
print('%d trials of the K < 1 design on 200 points, %d processors, %d rounds' % (trials, jobs, rounds))
print('  one process, --jobs %d:       %.3f s (median; %s)' % (jobs, t, ', '.join('%.3f' % x for x in threads)))
print('  %d processes at once, --jobs 1: %.3f s (median; %s)' % (jobs, p, ', '.join('%.3f' % x for x in processes)))
print('  ratio: %.3f' % (t / p))
print('  one trial on one thread: %.3f ms (the design alone: %.3f s)' % ((full - base) / n * 1e3, base))
PY
