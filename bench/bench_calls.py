"""What a call costs at each module's boundary: the smallest calls of Kordo, Add_strategy_Kordo
and kordo_odds, in ns a call (the best of several rounds).

Run with `.venv/bin/python bench/bench_calls.py` after `make install` (or `make bench`). A call
that is refused is timed where the module has no call cheaper than that: add_code_after_line's
every call reads a file, and kordo_odds' every accepted call solves, so a base unit of 0 times
the parsing of its arguments and the refusal that comes right after.
"""

import contextlib
import io
import sys
import tempfile
import timeit

import kordo_odds
from kordo_tabletop.stand_ins import import_kordo

ROUNDS = 7
TARGET_SECONDS = 0.2  # each round


def import_registration():
    with tempfile.TemporaryDirectory() as bundle:
        sys._MEIPASS = bundle
        try:
            with contextlib.redirect_stdout(io.StringIO()):
                import Add_strategy_Kordo
        finally:
            del sys._MEIPASS
    return Add_strategy_Kordo


def refused(call, error):
    return f"try:\n    {call}\nexcept {error}:\n    pass"


def calls():
    Kordo = import_kordo()
    registration = import_registration()
    names = {"Kordo": Kordo, "Add_strategy_Kordo": registration, "kordo_odds": kordo_odds}
    table = [
        ("Kordo.level_amount(1)", "Kordo.level_amount(1)"),
        ("Kordo.pick([[1]], 1)", "Kordo.pick([[1]], 1)"),
        ("Kordo.pick(corners=[[1]], k=1)", "Kordo.pick(corners=[[1]], k=1)"),
        ("Add_strategy_Kordo.add_code_after_line(), refused",
         refused("Add_strategy_Kordo.add_code_after_line()", "TypeError")),
        ("kordo_odds.exact(0, 100, 10, 50), refused", refused("kordo_odds.exact(0, 100, 10, 50)", "ValueError")),
        ("kordo_odds.exact(base_unit=0, initial_balance=100, goal=10, max_loss=50), refused",
         refused("kordo_odds.exact(base_unit=0, initial_balance=100, goal=10, max_loss=50)", "ValueError")),
        ("kordo_odds.exact(0, 100, 10, 50, rules='live', solver='auto'), refused",
         refused("kordo_odds.exact(0, 100, 10, 50, rules='live', solver='auto')", "ValueError")),
        ("kordo_odds.exact(1, 100, 10, 1)", "kordo_odds.exact(1, 100, 10, 1)"),
    ]
    return names, table


def ns_per_call(stmt, names):
    timer = timeit.Timer(stmt, globals=names)
    number, _ = timer.autorange()
    number = max(1, int(number * TARGET_SECONDS / 0.2))
    return min(timer.repeat(ROUNDS, number)) / number * 1e9


def main():
    names, table = calls()
    width = max(len(label) for label, _ in table)
    print(f"{'call':<{width}}  ns a call")
    for label, stmt in table:
        print(f"{label:<{width}}  {ns_per_call(stmt, names):9.0f}")


if __name__ == "__main__":
    main()
