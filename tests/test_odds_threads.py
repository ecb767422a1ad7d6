"""kordo_odds' solves of many settings at once: a grid of goals and loss limits, and the base-unit
search, on threads; the same answers as one solve after another, their refusals, and Ctrl+C."""

import json
import math
import os
import subprocess
import sys
import threading
from decimal import Decimal

import pytest

import kordo_odds
from leakcheck import assert_no_leak
from platforms import needs_proc
from unlocked_signal import signalled_once_unlocked

BEYOND_THE_BUDGET = r"these settings make about 1\.45e\+09 states; the exact solve takes at most 1e\+09"


class Clearing(float):
    """A candidate whose first comparison empties the list it came in."""

    def __le__(self, other):
        self.listed.clear()
        return float.__le__(self, other)


def clearing(*units):
    listed = [float(u) for u in units]
    listed[0] = Clearing(listed[0])
    listed[0].listed = listed
    return listed


@pytest.mark.parametrize(
    "candidates, limits, keywords",
    [
        (lambda: [0.5, 1, 2, 5, 0.2, 0.1, 10, 11], (100, 10, 50), {}),
        (lambda: [0.05, 0.1, 0.25, 1], (500, 100, 250), {"rules": "live", "table_limit": 2}),
        # beyond the budget, not an int or a float, not played, and two of equal chance
        (lambda: [1, 0.01, Decimal(2), 200, 0, 2, 2.0], (1000, 100, 500), {}),
        (lambda: clearing(0.5, 1.5, 2.5, 3), (100.5, 10.5, 50.5), {"solver": "general"}),
    ],
)
@pytest.mark.parametrize("threads", [2, 3, None])
def test_threads_give_the_choice_of_one_solve_after_another(candidates, limits, keywords, threads):
    one = kordo_odds.best_base_unit(candidates(), *limits, threads=1, **keywords)
    many = kordo_odds.best_base_unit(candidates(), *limits, threads=threads, **keywords)
    assert many == one and many.unsolved == one.unsolved
    assert many.base_unit is not None and type(many.base_unit) is type(one.base_unit)


@pytest.mark.parametrize(
    "settings_, keywords",
    [
        ((1, 100, [10, 20.5, -5], [50, 1, 100]), {}),  # the goal reached at once, the first stake unpaid
        ((0.5, 100, (10,), iter([50, 20])), {"rules": "live", "table_limit": 1.2}),
        ((0.01, 1000, [100, 0.05], [500]), {}),  # one pair beyond the budget
        ((0.125, 10, [2, 3], [5]), {"solver": "general"}),
    ],
)
def test_a_grid_holds_the_exact_odds_of_each_pair(settings_, keywords):
    base_unit, balance, goals, max_losses = settings_
    goals, max_losses = list(goals), list(max_losses)
    grid = kordo_odds.grid(base_unit, balance, iter(goals), iter(max_losses), **keywords)
    assert (grid.goals, grid.max_losses) == ([float(g) for g in goals], [float(m) for m in max_losses])
    assert all(type(value) is float for value in grid.goals + grid.max_losses)
    for row, goal in enumerate(goals):
        for column, max_loss in enumerate(max_losses):
            odds, unsolved = grid.odds[row][column], grid.unsolved[row][column]
            try:
                assert (odds, unsolved) == (kordo_odds.exact(base_unit, balance, goal, max_loss, **keywords), None)
            except ValueError as refused:
                assert (odds, unsolved) == (None, str(refused).replace("exact()", "grid()"))
    assert kordo_odds.grid(*settings_[:2], goals, max_losses, threads=1, **keywords) == grid
    assert tuple(grid) == (grid.goals, grid.max_losses, grid.odds, grid.unsolved)


def test_a_pair_beyond_the_budget_says_why_as_exact_does():
    grid = kordo_odds.grid(0.01, 1000, [100, 0.05], [500])
    assert grid.odds[0][0] is None and grid.odds[1][0] is not None
    assert grid.unsolved[0][0] == "grid(): " + BEYOND_THE_BUDGET.replace("\\", "") and grid.unsolved[1][0] is None


def search(**keywords):
    return kordo_odds.best_base_unit([1, 2], 100, 10, 50, **keywords)


def grid(**keywords):
    return kordo_odds.grid(1, 100, [10], [50], **keywords)


@pytest.mark.parametrize("call", [search, grid])
@pytest.mark.parametrize(
    "threads, error, message",
    [
        (0, ValueError, r"argument 'threads' must be at least 1, not 0$"),
        (-3, ValueError, r"argument 'threads' must be at least 1, not -3$"),
        (-(10**30), ValueError, r"argument 'threads' must be at least 1"),
        (True, TypeError, r"argument 'threads' must be int or None, not bool$"),
        (2.0, TypeError, r"argument 'threads' must be int or None, not float$"),
        ("2", TypeError, r"argument 'threads' must be int or None, not str$"),
    ],
)
def test_threads_are_a_count_from_one(call, threads, error, message):
    with pytest.raises(error, match=rf"^{call.__name__.replace('search', 'best_base_unit')}\(\) {message}"):
        call(threads=threads)


@pytest.mark.parametrize("call", [search, grid])
def test_any_count_of_threads_from_one_is_taken(call):
    assert call(threads=10**30) == call(threads=1) == call()


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: kordo_odds.grid(1, 100, [], [50]), ValueError, r"^grid\(\) argument 'goals' is empty$"),
        (lambda: kordo_odds.grid(1, 100, [10], ()), ValueError, r"^grid\(\) argument 'max_losses' is empty$"),
        (lambda: kordo_odds.grid(1, 100, 10, [50]), TypeError, r"^grid\(\) argument 'goals' must be iterable$"),
        (lambda: kordo_odds.grid(1, 100, [10, "20"], [50]), TypeError,
         r"^grid\(\) argument 'goals\[1\]' must be int or float, not str$"),
        (lambda: kordo_odds.grid(1, 100, [10], [50, True]), TypeError,
         r"'max_losses\[1\]' must be int or float, not bool"),
        (lambda: kordo_odds.grid(1, 100, [10], [math.nan]), ValueError,
         r"^grid\(\) argument 'max_losses\[0\]' must be finite and at most 2\*\*40 in magnitude$"),
        (lambda: kordo_odds.grid(1e-7, 100, [10], [50]), ValueError,
         r"^grid\(\) argument 'base_unit' must be at least 1/4096000: "),
        (lambda: kordo_odds.grid(1, "100", [10], [50]), TypeError, r"^grid\(\) argument 'initial_balance' must be int"),
        (lambda: kordo_odds.grid(1, 100, [10], [50], table_limit=1), ValueError, r"needs rules='live'"),
        (lambda: kordo_odds.grid(1, 100, [10], [50], solver="fast"), ValueError, r"'auto' or 'general'"),
        (lambda: kordo_odds.grid(1, 100, [10]), TypeError, r"'max_losses' \(pos 4\)"),
        (lambda: kordo_odds.grid(1, 100, [10], [50], 1), TypeError, r"at most 4 positional arguments"),
        # 3.12's words, then 3.13's
        (lambda: kordo_odds.exact(1, 100, 10, 50, threads=2), TypeError,
         r"'threads' is an invalid keyword argument for exact\(\)|"
         r"exact\(\) got an unexpected keyword argument 'threads'"),
        (lambda: kordo_odds.final_balances(1, 100, 10, 50, threads=2), TypeError,
         r"'threads' is an invalid keyword argument for final_balances\(\)|"
         r"final_balances\(\) got an unexpected keyword argument 'threads'"),
    ],
)
def test_grid_arguments_are_refused_as_exacts_are(call, error, message):
    with pytest.raises(error, match=message):
        call()


# Every solve takes seconds: the call is still solving when the signal is looked at.
SLOW = (0.01, 500, 80, 200)


@needs_proc  # counts the process's threads there
@pytest.mark.parametrize(
    "call",
    [
        lambda: kordo_odds.best_base_unit([SLOW[0]] * 8, *SLOW[1:], threads=4),
        lambda: kordo_odds.grid(SLOW[0], SLOW[1], [SLOW[2]] * 3, [SLOW[3]] * 3, threads=8),
    ],
)
def test_ctrl_c_stops_the_solves_on_threads_and_joins_them(call):
    threads_before = len(os.listdir("/proc/self/task"))
    with pytest.raises(KeyboardInterrupt):
        signalled_once_unlocked(call)
    assert len(os.listdir("/proc/self/task")) == threads_before
    assert kordo_odds.best_base_unit([2, 0.5, 1], 100, 10, 50, threads=2).base_unit == 0.5


def voluntary_switches():
    """How often the calling thread has waited: for a lock, among them the interpreter's."""
    with open(f"/proc/self/task/{threading.get_native_id()}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("voluntary_ctxt_switches:"))


@needs_proc  # reads the thread's switches there
def test_a_solve_outside_the_main_thread_keeps_the_lock_given_up_to_its_end():
    # Beside a thread that runs Python code, each time the solve took the interpreter's lock back
    # it waited for it; it looks whether to stop some 90 times on these settings, and only the
    # main thread runs signal handlers.
    running, done = threading.Event(), threading.Event()

    def busy():
        running.set()
        while not done.is_set():
            pass

    waits = []

    def solve():
        before = voluntary_switches()
        kordo_odds.exact(0.05, 500, 100, 250)
        waits.append(voluntary_switches() - before)

    spinner, solver = threading.Thread(target=busy), threading.Thread(target=solve)
    spinner.start()
    try:
        running.wait()
        solver.start()
        solver.join()
    finally:
        done.set()
        spinner.join()
    # Taking the lock back at each look waits at least once a look; the call's own hand-overs of
    # the lock and the reads of the count are a few. What else a busy machine makes a thread wait
    # for (a page, the memory map's lock) stays far below half the looks.
    assert waits[0] < 45


CLEARING_THE_KEYWORDS = """
import ctypes, json
import kordo_odds

def goals():
    # the keywords' objects go, and their memory to others
    keywords.clear()
    taken.extend([-float(n)] for n in range(1, 100))
    yield 10.5

# fresh objects, held by the dict alone
keywords = {"base_unit": float("1.5"), "initial_balance": float("100.5"), "goals": goals(),
            "max_losses": [float("50.5"), float("20.5")], "rules": "".join(["li", "ve"]),
            "table_limit": float("4.5")}
taken = []
# as a host in C calls it, with a dict of keywords that it keeps (a call from Python passes a copy)
call = ctypes.pythonapi.PyObject_Call
call.restype, call.argtypes = ctypes.py_object, (ctypes.py_object,) * 3
grid = call(kordo_odds.grid, (), keywords)
print(json.dumps([grid.goals, grid.max_losses, [[list(o) for o in row] for row in grid.odds]]))
"""


def test_goals_that_clear_the_keywords_do_not_crash_the_grid():
    # in a child interpreter: a crash would take the test run with it
    run = subprocess.run([sys.executable, "-c", CLEARING_THE_KEYWORDS], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    grid = kordo_odds.grid(1.5, 100.5, [10.5], [50.5, 20.5], rules="live", table_limit=4.5)
    assert json.loads(run.stdout) == [grid.goals, grid.max_losses, [[list(o) for o in row] for row in grid.odds]]


@pytest.mark.parametrize(
    "call, expect",
    [
        (lambda: kordo_odds.grid(0.5, 100.5, [10.5, 20.5], (50.5, 1)), None),
        (lambda: kordo_odds.grid(0.01, 1000.5, [100, 0.05], [500], threads=2), None),  # a pair refused
        (lambda: kordo_odds.grid(1, 100.5, [10.5], [50.5, "1"]), TypeError),
        (lambda: kordo_odds.grid(1, 100.5, [], [50.5]), ValueError),
        (lambda: kordo_odds.best_base_unit([0.5, 1.5, 0.01, 200.5], 1000.5, 100, 500, threads=3), None),
        (lambda: kordo_odds.best_base_unit([0.5, 1.5], 100.5, 10, 50, threads=0), ValueError),
    ],
)
def test_calls_on_threads_keep_nothing(call, expect):
    assert_no_leak(call, expect=expect)


class Endless:
    """Amounts of 10 without end, counting those taken; beyond twice the cap, an error."""

    def __init__(self):
        self.taken = 0

    def __iter__(self):
        return self

    def __next__(self):
        self.taken += 1
        if self.taken > 2 * kordo_odds.MAX_AXIS:
            raise AssertionError("taken far beyond the cap")
        return 10


@pytest.mark.parametrize(
    "function, argument",
    [("grid", "goals"), ("grid", "max_losses"), ("best_base_unit", "candidates")],
)
def test_an_iterable_is_taken_at_most_one_item_beyond_its_cap(function, argument):
    endless = Endless()
    arguments = {"grid": {"base_unit": 1, "initial_balance": 100, "goals": [10], "max_losses": [50]},
                 "best_base_unit": {"candidates": [1], "initial_balance": 100, "goal": 10, "max_loss": 50}}[function]
    with pytest.raises(ValueError, match=rf"^{function}\(\) argument '{argument}' must hold at most 1000 items "
                                         r"\(kordo_odds\.MAX_AXIS\)$"):
        getattr(kordo_odds, function)(**{**arguments, argument: endless})
    assert endless.taken == kordo_odds.MAX_AXIS + 1


@pytest.mark.parametrize("goals, max_losses", [(1000, 1), (1, 1000), (100, 100), (10, 1000)])
def test_grid_solves_up_to_its_caps(goals, max_losses):
    assert (kordo_odds.MAX_AXIS, kordo_odds.MAX_CELLS) == (1000, 10000)
    grid = kordo_odds.grid(1, 100, iter([10] * goals), [50] * max_losses)
    assert (len(grid.odds), len(grid.odds[0])) == (goals, max_losses)
    assert grid.odds[-1][-1] == kordo_odds.exact(1, 100, 10, 50)


@pytest.mark.parametrize("goals, max_losses", [(101, 100), (1000, 11)])
def test_grid_refuses_more_pairs_than_its_cap(goals, max_losses):
    with pytest.raises(ValueError, match=rf"^grid\(\) arguments 'goals' and 'max_losses' must make at most 10000 pairs "
                                         rf"\(kordo_odds\.MAX_CELLS\), not {goals} \* {max_losses}$"):
        kordo_odds.grid(1, 100, [10] * goals, [50] * max_losses)
