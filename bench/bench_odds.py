"""Time and peak memory of kordo_odds.exact for the settings of the table in the README, and of
refusing settings far beyond what it solves.

Run with `.venv/bin/python bench/bench_odds.py` after `make install`. Each setting is solved in
its own interpreter, held to one CPU, so that its peak memory is its own: the time is the best
of a few solves, the memory the peak resident size of that interpreter and how far the solves
raised it above what the interpreter held once kordo_odds was imported. Where a setting has a
target time, the line says whether the best solve met it, or by how much it missed.
"""

import json
import os
import subprocess
import sys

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
# Seconds that a single-threaded solve of these settings is to take at most: what a plain
# mark-by-mark elimination takes on the benchmark's machine.
TARGETS = {
    ((0.05, 500, 100, 250), ()): 0.09,
    ((0.01, 500, 80, 200), ()): 2.0,
}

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


def against_target(arguments, keywords, seconds):
    """The time beside its target, where the setting has one: met, or missed by how much."""
    target = TARGETS.get((arguments, tuple(sorted(keywords.items()))))
    if target is None:
        return ""
    verdict = "met" if seconds <= target else f"missed by {(seconds / target - 1) * 100:.0f}%"
    return f"  \N{LESS-THAN OR EQUAL TO} {target:g} s: {verdict}"


def main():
    print(f"{'setting':<30} {'solver':<8} {'states':>12} {'p_goal':>9} {'error bound':>12} {'time':>9} {'peak RSS':>9} {'raised':>8}")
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
            f"{against_target(arguments, keywords, r['seconds'])}"
        )


if __name__ == "__main__":
    main()
