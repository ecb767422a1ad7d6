"""Time of one kordo_odds.exact(..., start=...) on the table's `play` settings, from states that a
session passes through: what the table pays to show the chance from here once a spin.

Run with `.venv/bin/python bench/bench_odds_start.py` after `make install`, held to one CPU. For
each state, the best and the median of some solves; then the session's own odds, without `start`,
beside them.
"""

import os
import statistics
import time

import kordo_odds

# play's defaults: base unit 0.1, balance 100, goal 10, loss limit 50, live play at a table limit of 100
SETTINGS = (0.1, 100, 10, 50)
KEYWORDS = {"rules": "live", "table_limit": 100}
# marks from the start to just below the goal, each at its reset and after losses in a row there
# (levels 1 to 7 stake 0.2, 0.4, 1.2, 3.2, 4, 8 and 16)
STATES = [
    (100, 100, 1),
    (99.8, 100, 2),
    (99.4, 100, 3),
    (98.2, 100, 4),
    (95.0, 100, 5),
    (91.0, 100, 6),
    (83.0, 100, 7),
    (104.5, 104.5, 1),
    (103.9, 104.5, 3),
    (95.5, 104.5, 6),
    (109.5, 109.5, 1),
    (108.9, 109.5, 3),
    (100.5, 109.5, 6),
]
ROUNDS = 200


def timed(start):
    seconds = []
    for _ in range(ROUNDS):
        began = time.perf_counter()
        odds = kordo_odds.exact(*SETTINGS, **KEYWORDS, start=start)
        seconds.append(time.perf_counter() - began)
    return odds, min(seconds), statistics.median(seconds)


def main():
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    print(f"{'start':<24} {'states':>8} {'p_goal':>9} {'best':>9} {'median':>9}")
    for start in [None, *STATES]:
        odds, best, median = timed(start)
        print(f"{str(start):<24} {odds.states:>8,} {odds.p_goal:>9.6f} {best * 1e3:>7.3f}ms {median * 1e3:>7.3f}ms")


if __name__ == "__main__":
    main()
