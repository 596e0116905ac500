#!/usr/bin/env bash
# Measures two sessions of mirdal against the floor program (bench/floor.cpp):
#   (a) the worked K < 1 session, tests/sessions/k_below_one.in;
#   (b) the same session with 10,000 trial lines on each port.
# For each: user-space instructions (callgrind), CPU time user+sys (median of
# RUNS runs, alternating with the floor's), write calls per delivered record
# (strace), peak resident memory (GNU time), and the ratios program/floor.
#
# Usage: bench/measure.sh [build-dir]     (RUNS=9 by default)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${RUNS:-9}
trials=10000

# The build tools and the measuring tools, each installed only when missing.
"$root/scripts/deps.sh" valgrind strace time python3 libbenchmark-dev

cmake -S "$root" -B "$build" -G Ninja -DMIRDAL_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target mirdal mirdal_floor mirdal_bench >/dev/null
program=$build/mirdal
floor=$build/bench/mirdal_floor

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The helpers that shell tools do badly: a traced run on a terminal in line
# mode, precise CPU times of child processes, and counts from the traces.
cat >"$work/tools.py" <<'PY'
import os, pty, re, statistics, struct, subprocess, sys, termios, threading

def record_plan(program, session, plan_path, cwd):
    """Runs the program under strace with standard input on a terminal in
    line mode, so that each read returns one line and shows where the
    program takes its lines; writes the floor's plan and prints the number
    of input lines and of line ends owed before them."""
    master, slave = pty.openpty()
    a = termios.tcgetattr(slave)
    a[0] &= ~(termios.ICRNL | termios.INLCR | termios.IGNCR | termios.IXON | termios.ISTRIP)
    a[3] &= ~(termios.ECHO | termios.ECHONL | termios.ISIG | termios.IEXTEN)
    a[3] |= termios.ICANON
    a[6][termios.VERASE] = a[6][termios.VKILL] = b'\0'
    termios.tcsetattr(slave, termios.TCSANOW, a)
    trace = os.path.join(cwd, 'plan.trace')
    with open(os.devnull, 'wb') as out:
        p = subprocess.Popen(['strace', '-o', trace, '-s', '4096', '-e', 'trace=openat,read,write',
                              program], stdin=slave, stdout=out, cwd=cwd)
    os.close(slave)
    data = open(session, 'rb').read() + b'\x04'
    threading.Thread(target=lambda: os.write(master, data) and None, daemon=True).start()
    p.wait()
    os.close(master)
    words, lines, owed, report_fd, last_console = [], 0, 0, None, None
    for line in open(trace, encoding='latin-1'):
        m = re.match(r'(openat)\(AT_FDCWD, "PRN", .*\) = (\d+)', line) or \
            re.match(r'(read|write)\((\d+), "(.*)", \d+\) += (\d+)', line)
        if not m:
            continue
        if m[1] == 'openat':
            report_fd = m[2]
            words.append(0xFFFE)
        elif m[1] == 'read' and m[2] == '0' and int(m[4]) > 0:
            for _ in range(m[3].count('\\n') or 1):
                lines += 1
                owed += last_console == 'write'
                last_console = 'line'
                words.append(0xFFFF)
        elif m[1] == 'write' and m[2] in ('1', report_fd):
            n = int(m[4])
            assert n < 0x8000
            words.append(n | (0x8000 if m[2] == report_fd else 0))
            if m[2] == '1':
                last_console = 'write'
    with open(plan_path, 'wb') as f:
        f.write(struct.pack('<%dH' % len(words), *words))
    print(lines, owed)

def cpu_times(runs, session, cwd, *commands):
    """Median user+sys seconds of each command over runs, the commands taking
    turns; each run starts with no PRN and writes the console to a file."""
    times = [[] for _ in commands]
    for _ in range(int(runs)):
        for k, command in enumerate(commands):
            prn = os.path.join(cwd, 'PRN')
            if os.path.exists(prn):
                os.remove(prn)
            with open(session, 'rb') as i, open(os.path.join(cwd, 'console.out'), 'wb') as o:
                p = subprocess.Popen(command.split(), stdin=i, stdout=o, cwd=cwd)
                _, _, usage = os.wait4(p.pid, 0)
            times[k].append(usage.ru_utime + usage.ru_stime)
    print(*('%.6f' % statistics.median(t) for t in times))

def deliveries(callgrind_out):
    """Calls of the record layer's delivery of one record to one stream."""
    target, total, pending = None, 0, False
    for line in open(callgrind_out, encoding='latin-1'):
        # A function's name stands with its number where it first appears,
        # as a caller (fn=) or as a callee (cfn=).
        m = re.match(r'(c?)fn=\((\d+)\)( .*)?', line)
        if m:
            if m[3] and 'DeviceStream::deliver' in m[3]:
                target = m[2]
            pending = m[1] == 'c' and m[2] == target
        elif pending and line.startswith('calls='):
            total += int(line[6:].split()[0])
            pending = False
    print(total)

def writes(strace_out):
    print(sum(1 for line in open(strace_out, encoding='latin-1') if re.match(r'(\d+ +)?write\(', line)))

globals()[sys.argv[1]](*sys.argv[2:])
PY
tools() { python3 "$work/tools.py" "$@"; }

instructions() {  # instructions DIR COMMAND...: callgrind's total, stdin from $session
    (cd "$1" && rm -f PRN && valgrind --tool=callgrind --callgrind-out-file="$1/cg.out" "${@:2}" \
        <"$session" >/dev/null 2>"$1/cg.err")
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$1/cg.err"
}
peak_rss_kib() {  # peak_rss_kib DIR COMMAND...
    (cd "$1" && rm -f PRN && /usr/bin/time -v "${@:2}" <"$session" >/dev/null 2>"$1/time.err")
    sed -n 's/.*Maximum resident set size (kbytes): \([0-9]*\).*/\1/p' "$1/time.err"
}
traced_writes() {  # traced_writes DIR COMMAND...
    (cd "$1" && rm -f PRN && strace -f -e trace=write -o "$1/writes.trace" "${@:2}" <"$session" >/dev/null)
    tools writes "$1/writes.trace"
}
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }

mkdir -p "$work/a" "$work/b"
cp "$root/tests/sessions/k_below_one.in" "$work/a/session.in"
# Extra trial lines before the negative RHO that ends each port's loop.
awk -v n="$trials" 'BEGIN { split("0.5,12.082 0.3,10. 0.75,3.5 0.,5.", t, " ") }
    /^-.*,/ { for (k = 0; k < n; ++k) print t[k % 4 + 1] } { print }' \
    "$root/tests/sessions/k_below_one.in" >"$work/b/session.in"

echo "mirdal against its floor, $(date -u +%Y-%m-%d), $(nproc) cores, $runs runs each"
for name in a b; do
    dir=$work/$name
    session=$dir/session.in
    (cd "$dir" && "$program" <"$session" >console.out)
    tail -c 28 "$dir/console.out" | grep -q '^Stop - Program terminated' ||
        { echo "session $name did not end normally" >&2; exit 1; }

    read -r lines owed < <(tools record_plan "$program" "$session" "$dir/plan.bin" "$dir")
    mkdir -p "$dir/p" "$dir/f"
    ir_p=$(instructions "$dir/p" "$program")
    records=$(tools deliveries "$dir/p/cg.out")
    ir_f=$(instructions "$dir/f" "$floor" "$dir/plan.bin")
    w_p=$(traced_writes "$dir/p" "$program")
    w_f=$(traced_writes "$dir/f" "$floor" "$dir/plan.bin")
    rss_p=$(peak_rss_kib "$dir/p" "$program")
    rss_f=$(peak_rss_kib "$dir/f" "$floor" "$dir/plan.bin")
    read -r cpu_p cpu_f < <(tools cpu_times "$runs" "$session" "$dir" "$program" "$floor $dir/plan.bin")

    # Two closes (the console's last line end, the report's) and the stop
    # message come on top of the records and the line ends owed before input.
    per_record=$(python3 -c "print('%.3f' % (($w_p - $owed - 3) / $records))")
    echo
    echo "session ($name): $lines input lines, $records records delivered, $owed line ends owed before input"
    printf '  %-26s %14s %14s %8s\n' "" program floor ratio
    printf '  %-26s %14s %14s %8s\n' "instructions" "$ir_p" "$ir_f" "$(ratio "$ir_p" "$ir_f")"
    printf '  %-26s %14s %14s %8s\n' "CPU user+sys (ms, median)" \
        "$(python3 -c "print('%.3f' % ($cpu_p * 1e3))")" "$(python3 -c "print('%.3f' % ($cpu_f * 1e3))")" \
        "$(ratio "$cpu_p" "$cpu_f")"
    printf '  %-26s %14s %14s %8s\n' "write calls" "$w_p" "$w_f" "$(ratio "$w_p" "$w_f")"
    printf '  %-26s %14s\n' "writes per record" "$per_record"
    printf '  %-26s %14s %14s %8s\n' "peak RSS (KiB)" "$rss_p" "$rss_f" "$(ratio "$rss_p" "$rss_f")"
done
