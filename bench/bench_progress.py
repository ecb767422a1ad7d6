"""What showing progress costs: the map and the base-unit search solved in one call, and split as a terminal
has them, alternately, with the median of each and their ratio."""

import argparse
import statistics
import time

import kordo_odds
from kordo_tabletop.cli import chance_map, exact, progress

ROUNDS = 5
MAP = argparse.Namespace(base_unit=0.1, balance=1000, goals=list(range(10, 310, 10)),
                         max_losses=list(range(50, 1050, 50)), rules="simulator", threads=None, json=False)
SEARCH = ([0.1, 0.2, 0.5, 1, 2, 5, 10, 25], 3000, 300, 1500)


def timed(work):
    started = time.perf_counter()
    work()
    return time.perf_counter() - started


def whole_map():
    kordo_odds.grid(MAP.base_unit, MAP.balance, MAP.goals, MAP.max_losses, rules=MAP.rules)


def whole_search():
    kordo_odds.best_base_unit(*SEARCH)


def split(work):
    def shown():
        # As on a terminal, with the line written nowhere.
        progress.on_terminal = lambda stream: True
        try:
            work()
        finally:
            progress.on_terminal = on_terminal
    return shown


on_terminal = progress.on_terminal


def main():
    for name, whole, parts in (("map, 600 pairs", whole_map, split(lambda: chance_map.solved_grid(MAP, None))),
                               ("optimal, 8 base units", whole_search, split(lambda: exact.best_base_unit(*SEARCH)))):
        times = {"one call": [], "split": []}
        for _ in range(ROUNDS):
            times["one call"].append(timed(whole))
            times["split"].append(timed(parts))
        one, shown = (statistics.median(times[kind]) for kind in ("one call", "split"))
        print(f"{name}: one call {one:.2f} s, split {shown:.2f} s (x{shown / one:.2f}), medians of {ROUNDS}")


if __name__ == "__main__":
    main()
