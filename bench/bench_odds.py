"""Time and peak memory of kordo_odds.exact for the settings of the table in docs/performance.md, and of
refusing settings far beyond what it solves.

Run with `.venv/bin/python bench/bench_odds.py` after `make install`. Each setting is solved in
its own interpreter, held to one CPU, so that its peak memory is its own: the time is the best
of a few solves, the memory the peak resident size of that interpreter and how far the solves
raised it above what the interpreter held once kordo_odds was imported.

Then, for the settings of ELIMINATED, the solve against a plain elimination over the same states
(bench/odds_elimination.cpp, built by CMake with -DKORDO_BENCH=ON in build/kernel, as
bench_native.py builds the kernel): both in one process on one CPU, in turns, the best of each;
the states and p_goal of both, and the solve's time per the elimination's against its target.
"""

import json
import os
import subprocess
import sys

from bench_build import built

SETTINGS = [
    ((1, 100, 10, 50), {}),
    ((0.1, 100.0, 20.0, 50.0), {}),
    ((0.05, 500, 100, 250), {}),  # W3
    ((0.01, 100, 20, 50), {}),
    ((0.01, 500, 80, 200), {}),
    ((0.125, 500, 100, 250), {}),  # payouts of 112.5 cents at the first two levels: rounded by the balance
    ((0.05, 500, 100, 250), {"solver": "general"}),  # every payout stepped on doubles
    ((0.01, 200000, 10000, 150000), {}),  # some 10**13 states: refused
]
ROUNDS = 3
# The solve against the plain elimination: (settings, rounds of each in turn).
ELIMINATED = [((0.05, 500, 100, 250), 7), ((0.01, 500, 80, 200), 3)]
# The most that a single-threaded solve is to take of the plain elimination's time.
TARGET = 0.9


CHILD = """
import json, resource, sys, time
import kordo_odds

def resident():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize()

arguments, keywords, rounds = json.loads(sys.argv[1])
before = resident()
best = float("inf")
for _ in range(rounds):
    start = time.perf_counter()
    try:
        odds = list(kordo_odds.exact(*arguments, **keywords))
    except ValueError as refusal:
        odds = str(refusal)
    best = min(best, time.perf_counter() - start)
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
print(json.dumps({"seconds": best, "peak": peak, "raised": max(0, peak - before), "odds": odds}))
"""


def solve(arguments, keywords):
    cpu = min(os.sched_getaffinity(0))
    done = subprocess.run(
        [sys.executable, "-c", CHILD, json.dumps([arguments, keywords, ROUNDS])],
        capture_output=True,
        text=True,
        check=True,
        preexec_fn=lambda: os.sched_setaffinity(0, {cpu}),
    )
    return json.loads(done.stdout)


def against_elimination(program, arguments, rounds):
    """The solve and the plain elimination of one setting: {way: (states, p_goal, seconds)}."""
    cpu = min(os.sched_getaffinity(0))
    done = subprocess.run(
        [str(program), *map(str, arguments), str(rounds)],
        capture_output=True,
        text=True,
        check=True,
        preexec_fn=lambda: os.sched_setaffinity(0, {cpu}),
    )
    ways = {}
    for line in done.stdout.splitlines():
        way, states, p_goal, _, _, seconds = line.split()
        ways[way] = (int(states), float(p_goal), float(seconds))
    return ways


def main():
    print(f"{'setting':<30} {'solver':<8} {'states':>12} {'p_goal':>9} {'error bound':>12} {'time':>9} "
          f"{'peak RSS':>9} {'raised':>8}")
    for arguments, keywords in SETTINGS:
        r = solve(arguments, keywords)
        if isinstance(r["odds"], str):
            figures = f"{'refused':>12} {'':>9} {'':>12}"
        else:
            p_goal, _, _, _, _, states, bound = r["odds"]
            figures = f"{states:>12,} {p_goal:>9.6f} {bound:>12.1e}"
        print(
            f"{str(arguments):<30} {keywords.get('solver', 'auto'):<8} {figures} "
            f"{r['seconds']:>8.3f}s {r['peak'] / 2**20:>7.1f}MB {r['raised'] / 2**20:>6.1f}MB"
        )
    program = built("odds_elimination")
    print()
    print(f"{'setting':<30} {'states':>12} {'p_goal':>9} {'solve':>9} {'elimination':>12} {'ratio':>6}")
    for arguments, rounds in ELIMINATED:
        ways = against_elimination(program, arguments, rounds)
        states, p_goal, solve_seconds = ways["solve"]
        elimination_states, elimination_p_goal, elimination_seconds = ways["elimination"]
        ratio = solve_seconds / elimination_seconds
        verdict = "met" if ratio <= TARGET else f"missed by {(ratio / TARGET - 1) * 100:.0f}%"
        agree = elimination_states == states and abs(elimination_p_goal - p_goal) < 1e-12
        same = "" if agree else "  (the two differ!)"
        print(
            f"{str(arguments):<30} {states:>12,} {p_goal:>9.6f} {solve_seconds:>8.3f}s {elimination_seconds:>11.3f}s "
            f"{ratio:>6.2f}  \N{LESS-THAN OR EQUAL TO} {TARGET:g}: {verdict}{same}"
        )


if __name__ == "__main__":
    main()
