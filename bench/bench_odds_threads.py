"""kordo_odds beside other threads, and on threads of its own.

Run with `.venv/bin/python bench/bench_odds_threads.py` after `make install`. First, the solve of W3
(0.05, 500, 100, 250) alone and beside a thread that runs Python code without pause, in the main
thread and in another one: the solve gives up nothing to that thread but the moments it looks at
pending signals (target: at most 1.3 times as long as alone). Then best_base_unit with eight
candidates that cost alike, one after another (threads=1) and on eight threads (target: five times
as fast at least, on eight CPUs or more), beside what the machine itself gives eight solves at once:
the slowest of eight interpreters that each solve W3 at the same moment. The two ways of each are timed
in turns, round after round, so that a shared machine's load weighs on both alike; each time is the
best of its rounds.
"""

import contextlib
import os
import subprocess
import sys
import threading
import time

import kordo_odds

W3 = (0.05, 500, 100, 250)
ROUNDS = 7
# W3's base unit eight times: candidates that cost alike, so that the slowest bounds nothing
CANDIDATES = [W3[0]] * 8
BUSY_RATIO = 1.3
SPEED_UP = 5


def seconds(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def seconds_in_a_thread(call):
    """The time of `call` as another thread, which runs it, measures it."""
    took = []
    thread = threading.Thread(target=lambda: took.append(seconds(call)))
    thread.start()
    thread.join()
    return took[0]


@contextlib.contextmanager
def busy_thread():
    """Another thread running Python code, for as long as the block lasts."""
    done = threading.Event()

    def busy():
        n = 0
        while not done.is_set():
            n += 1

    thread = threading.Thread(target=busy)
    thread.start()
    try:
        yield
    finally:
        done.set()
        thread.join()


def best_in_turns(*measures):
    """The best time of each of `measures`, run in turns."""
    best = [float("inf")] * len(measures)
    for _ in range(ROUNDS):
        for i, measure in enumerate(measures):
            best[i] = min(best[i], measure())
    return best


# one solve of W3 once the module is loaded, timed by the interpreter that runs it
CHILD = """
import sys, time
import kordo_odds
sys.stdin.read()
start = time.perf_counter()
kordo_odds.exact(0.05, 500, 100, 250)
print(time.perf_counter() - start)
"""


def slowest_of_processes(count):
    """The slowest of `count` interpreters that each solve W3, each set off as its input ends, all at once."""
    children = [subprocess.Popen([sys.executable, "-c", CHILD], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 text=True)
                for _ in range(count)]
    for child in children:
        child.stdin.close()
    took = [float(child.stdout.read()) for child in children]
    for child in children:
        child.stdout.close()
        child.wait()
    return max(took)


def verdict(met):
    return "met" if met else "missed"


def solve():
    kordo_odds.exact(*W3)


def beside_a_busy_thread(measure):
    with busy_thread():
        return measure(solve)


def search(threads):
    return lambda: seconds(lambda: kordo_odds.best_base_unit(CANDIDATES, *W3[1:], threads=threads))


def main():
    cpus = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    print(f"CPUs this process may run on: {cpus}")
    print(f"\nexact{W3}, beside a thread running Python code (switch interval {1000 * sys.getswitchinterval():.0f} ms)")
    print(f"{'solved in':<22} {'alone':>9} {'beside':>9} {'ratio':>7}")
    for where, measure in [("the main thread", seconds), ("another thread", seconds_in_a_thread)]:
        alone, beside = best_in_turns(lambda: measure(solve), lambda: beside_a_busy_thread(measure))
        ratio = beside / alone
        print(f"{where:<22} {alone:>8.3f}s {beside:>8.3f}s {ratio:>6.2f}x  "
              f"≤ {BUSY_RATIO}: {verdict(ratio <= BUSY_RATIO)}")

    print(f"\nbest_base_unit({CANDIDATES}, {', '.join(map(str, W3[1:]))})")
    one, eight = best_in_turns(search(1), search(8))
    speed_up = one / eight
    print(f"threads=1 {one:.3f}s, threads=8 {eight:.3f}s: {speed_up:.1f}x  "
          f"≥ {SPEED_UP}×: {verdict(speed_up >= SPEED_UP)}"
          + ("" if cpus >= 8 else f" (only {cpus} CPUs here)"))
    apart = min(slowest_of_processes(len(CANDIDATES)) for _ in range(ROUNDS))
    print(f"eight interpreters solving at once: the slowest {apart:.3f}s a solve, "
          f"where threads=1 took {one / 8:.3f}s a solve")


if __name__ == "__main__":
    main()
