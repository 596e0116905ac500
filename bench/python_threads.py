"""Two Python threads calling mirdal.circuit at once beside one call alone,
in one run: the module releases the interpreter's lock while a command
runs, so on two free cores the pair takes about the time of one call (a
ratio near 1; a lock held throughout would make it 2).

    PYTHONPATH=build/python /usr/bin/python3 bench/python_threads.py [TRIALS]
"""
import sys
import threading
import time

import mirdal

DEMO = "examples/demo_fet.s2p"
TRIALS = int(sys.argv[1]) if len(sys.argv) > 1 else 3000


def call():
    # One thread of Monte Carlo each, so that the pair needs two cores.
    mirdal.circuit(DEMO, at=4, trials=TRIALS, seed=1, jobs=1)


def timed(threads):
    workers = [threading.Thread(target=call) for _ in range(threads)]
    start = time.perf_counter()
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return time.perf_counter() - start


call()  # warm: the file in the page cache, the module loaded
one = min(timed(1) for _ in range(3))
two = min(timed(2) for _ in range(3))
print("one call %.3f s, two threads at once %.3f s: ratio %.2f" % (one, two, two / one))
