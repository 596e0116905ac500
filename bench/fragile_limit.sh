#!/usr/bin/env bash
# `mirdal scan FILE --fragile` on every processor against the machine's own
# limit, side by side in one run: the marks of a file of POINTS points (the
# file of scan_bench, 1 to 18 GHz, K crossing 1; 2,001 by default) made by
# one process on N threads, against N processes started at once, each on
# one thread marking an Nth of the points (--from and --to: every mark still
# judges its circuits over the whole file's band, so the work is the same).
# Rounds take the two forms in a random order; each form's figure is its
# median wall-clock time, and the ratio is the median of the rounds' ratios.
# Then the growth with the file's length: --fragile on one thread for 100,
# 200 and 400 points of the same device, and the count of circuit --at 4 on
# 2,001 to 100,001 points (time and peak memory).
#
# Usage: bench/fragile_limit.sh [build-dir]   (ROUNDS=5, POINTS=2001,
#        JOBS=the processors by default)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target mirdal >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$build/mirdal" "$work" "${ROUNDS:-5}" "${POINTS:-2001}" "${JOBS:-$(nproc)}" <<'PY'
import math, os, random, statistics, subprocess, sys, time

program, work, rounds, n, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])

def device_file(points):
    """scan_bench's device at `points` points; the file and its frequencies."""
    path = os.path.join(work, "d%d.s2p" % points)
    freqs, lines = [], ["! synthetic device\n# GHz S MA R 50\n"]
    for k in range(points):
        f = 1 + 17.0 * k / (points - 1)
        u, w = (f - 1) / 17, 0.01 * math.sin(37 * f)
        text = "%.9f" % f
        freqs.append(text)
        lines.append("%s %.6f %.4f %.6f %.4f %.6f %.4f %.6f %.4f\n" % (
            text, 0.92 - 0.3 * u + w, -55 - 115 * u + 3 * w, 4.2 - 2.9 * u, 125 - 100 * u,
            0.045 + 0.06 * u, 62 - 45 * u, 0.62 - 0.2 * u, -28 - 80 * u))
    open(path, "w").write("".join(lines))
    return path, freqs

def wall(commands):
    """Seconds from starting the commands at once to the end of the last."""
    outs = [open(os.path.join(work, "out%d" % i), "wb") for i in range(len(commands))]
    start = time.perf_counter()
    running = [subprocess.Popen(c, stdout=o, stderr=subprocess.DEVNULL) for c, o in zip(commands, outs)]
    for p in running:
        if p.wait() != 0:
            sys.exit("%s failed" % " ".join(p.args))
    seconds = time.perf_counter() - start
    for o in outs:
        o.close()
    return seconds

whole, freqs = device_file(n)
share = -(-n // jobs)
ranges = [(freqs[i * share], freqs[min(n, (i + 1) * share) - 1]) for i in range(jobs) if i * share < n]
forms = {
    "--jobs %d" % jobs: lambda: wall([[program, "scan", whole, "--fragile", "--csv", "--jobs", str(jobs)]]),
    "%d processes" % len(ranges): lambda: wall(
        [[program, "scan", whole, "--fragile", "--csv", "--jobs", "1", "--from", a, "--to", b] for a, b in ranges]),
}
times = {name: [] for name in forms}
ratios, loads = [], []
for _ in range(rounds):
    names = list(forms)
    random.shuffle(names)
    this_round = {name: forms[name]() for name in names}
    for name, t in this_round.items():
        times[name].append(t)
    ratios.append(this_round["--jobs %d" % jobs] / this_round["%d processes" % len(ranges)])
    loads.append(os.getloadavg()[0])
print("scan --fragile of %d points, %d rounds, load average %.1f to %.1f (%d processors)" % (
    n, rounds, min(loads), max(loads), os.cpu_count()))
for name, t in times.items():
    print("  %-14s %8.2f s median, %8.2f s fastest" % (name, statistics.median(t), min(t)))
print("  ratio --jobs %d / %d processes: median %.3f (%s)" % (
    jobs, len(ranges), statistics.median(ratios), ", ".join("%.3f" % r for r in ratios)))

print("growth with the file's length, one thread:")
for points in (100, 200, 400):
    path, _ = device_file(points)
    t = wall([[program, "scan", path, "--fragile", "--csv", "--jobs", "1"]])
    print("  scan --fragile, %6d points: %7.2f s, %6.2f ms a point" % (points, t, 1e3 * t / points))
for points in (2001, 20001, 100001):
    path, _ = device_file(points)
    r = subprocess.run(["/usr/bin/time", "-f", "%e %M", program, "circuit", path, "--at", "4", "--rho", "0.95"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    seconds, kib = r.stderr.strip().splitlines()[-1].split()
    print("  circuit --at 4, %6d points: %7.2f s, peak %s KiB" % (points, float(seconds), kib))
PY
