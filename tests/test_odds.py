"""The exact odds of a simulated session (kordo_odds) against rational arithmetic, against
Kordo's own estimate and a long run of sessions, the plan in cents against the doubles, and its
refusals."""

import functools
import json
import math
import random
import re
import signal
import subprocess
import sys
from decimal import Decimal
from fractions import Fraction

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import kordo_odds
import rational
import reference
from leakcheck import assert_no_leak
from platforms import needs_proc, needs_signals_to_threads
from unlocked_signal import signalled_once_unlocked

# z of a two-sided 99.9% interval: a statistical check fails by chance once in 1000 seeds
Z = 3.29

# Kordo's refusal of a base unit too small, after the argument as kordo_odds names it
TOO_SMALL = "'base_unit' " + reference.TOO_SMALL.removeprefix("base_unit ")


@functools.cache
def rational_odds(settings_):
    return rational.exact(*settings_)


def session_keywords(table_limit):
    return {} if table_limit is None else {"rules": "live", "table_limit": table_limit}


@pytest.mark.parametrize("solver", ["auto", "general"])
@pytest.mark.parametrize(
    "settings_",
    [
        (1, 100, 10, 50, None),  # levels one to five
        (1, 100, 10, 100, None),  # beyond five, where a won spin can stay below the mark
        (2, 100, 20, 40, None),
        (0.33, 30, 3, 15, None),
        (0.15, 250.456, 1, 5.005, None),  # settings rounded on entry
        (0.125, 10, 2, 5, None),  # payouts on a half cent: rounded by the balance itself
        (2.675, 100, 10, 50, None),  # likewise, and 2.675 lies below its decimal
        (0.002, 0.3, 0.03, 0.1, None),  # the first stake is nothing
        (0.0004, 1, 0.03, 0.1, None),  # nor those up to level 3, where a street pays a cent
        (1, 10, 5, 30, None),  # a loss floor below zero
        (1, 100, -5, 50, None),  # the goal is reached before any spin
        (1, 100, 10, 1, None),  # the first stake does not fit
        (2**39, 2**40, 2**40, 2**40, None),  # balances beyond the proven range: every step on doubles
        (1, 100, 10, 50, 0.4),  # live play: the table limit stops the third level
        (1, 100, 10, 50, 1.2),
        (1, 100, 10, 50, 0.1),  # the table limit stops the first spin
    ],
)
def test_odds_are_those_of_rational_arithmetic(settings_, solver):
    want = rational_odds(settings_)
    *money, table_limit = settings_
    keywords = {**session_keywords(table_limit), "solver": solver}
    rational.assert_solved_as(want, money, keywords)


@pytest.mark.parametrize("solver", ["auto", "general"])
@pytest.mark.parametrize("settings_", [(1, 100, 10, 100, None), (0.125, 10, 2, 5, None), (1, 100, 10, 50, 0.4)])
def test_final_balances_miss_and_err_by_at_most_the_error_bound_together(settings_, solver):
    # the solve cuts states by balance, not by chance: its residual bounds what that leaves out
    assert "whatever its chance" in kordo_odds.final_balances.__doc__
    *money, table_limit = settings_
    keywords = {**session_keywords(table_limit), "solver": solver}
    bound = kordo_odds.exact(*money, **keywords).error_bound
    got = dict(kordo_odds.final_balances(*money, **keywords))
    want = {float(balance): float(chance) for balance, chance in rational_odds(settings_).finals if chance}
    assert set(got) <= set(want)
    assert math.fsum(abs(got.get(balance, 0.0) - chance) for balance, chance in want.items()) <= bound
    assert abs(math.fsum(got.values()) - 1) <= bound


@pytest.mark.parametrize("solver", ["auto", "general"])
@pytest.mark.parametrize(
    "settings_, spins",
    [((1e-5, 1, 0.01, 0.02), 3066), ((5e-7, 1, 0.01, 0.1), 540593)],  # stakes of 0.00 up to level 8, 12
)
def test_a_long_climb_through_stakes_of_nothing_is_solved_as_in_rational_arithmetic(settings_, spins, solver):
    want = rational_odds((*settings_, None))
    assert round(want.expected_spins) == spins
    rational.assert_solved_as(want, settings_, {"solver": solver}, largest_bound=spins * 1e-14)


@pytest.mark.parametrize(
    "settings_",
    [
        (0.1, 100.0, 20.0, 50.0),
        (0.05, 100, 20, 50),
        (0.3, 200, 30, 150),
        (0.07, 60, 15, 40),
        (0.0125, 2, 0.4, 1),  # a half cent at the third level only: marks differ by how it rounds
    ],
)
def test_the_general_solver_agrees_with_the_plan_in_cents(settings_):
    planned, general = (kordo_odds.exact(*settings_, solver=solver) for solver in ("auto", "general"))
    assert general.states == planned.states
    assert general[:5] == pytest.approx(planned[:5], rel=1e-12, abs=1e-13)
    planned, general = (kordo_odds.final_balances(*settings_, solver=solver) for solver in ("auto", "general"))
    assert [balance for balance, _ in general] == [balance for balance, _ in planned]
    assert [chance for _, chance in general] == pytest.approx([chance for _, chance in planned], rel=1e-12, abs=1e-13)


# base units whose payouts lie on, or near, half a cent at some level, and plain ones
base_units = st.one_of(
    st.integers(1, 400).map(lambda n: n * 0.005),
    st.integers(1, 40).map(lambda n: n * 0.125),
    st.sampled_from([2.675, 0.0125, 0.00125, 0.0025, 1 / 3, 0.07, 1.15]),
)


@settings(max_examples=60, deadline=None)
@given(base_unit=base_units, scale=st.floats(3, 12), goal=st.floats(0.5, 20), loss=st.floats(2, 12))
def test_the_plan_in_cents_steps_as_the_doubles_do(base_unit, scale, goal, loss):
    settings_ = (base_unit, round(base_unit * scale * 10, 3), round(base_unit * goal, 3),
                 round(base_unit * loss * 3, 3))
    planned, general = (kordo_odds.exact(*settings_, solver=solver) for solver in ("auto", "general"))
    assert general.states == planned.states
    assert general[:5] == pytest.approx(planned[:5], rel=1e-11, abs=1e-12)
    assert max(planned.error_bound, general.error_bound) <= 1e-9


@pytest.mark.parametrize(
    "settings_, calls", [((1, 100, 10, 50), 20), ((0.1, 100.0, 20.0, 50.0), 10), ((0.0004, 11, 2, 21), 10)]
)
def test_kordos_estimate_averages_to_the_exact_chance(Kordo, capsys, settings_, calls):
    random.seed(20240611)
    mean = sum(Kordo.Kordo_Percentage(*settings_) for _ in range(calls)) / calls / 100
    capsys.readouterr()
    p = kordo_odds.exact(*settings_).p_goal
    assert abs(mean - p) <= Z * math.sqrt(p * (1 - p) / (1000 * calls))


@pytest.mark.parametrize("settings_, table_limit", [((1, 100, 10, 50), None), ((0.5, 100, 10, 50), 1.2)])
def test_expected_balance_and_spins_are_the_long_run_means(settings_, table_limit):
    wheel = random.Random(7)
    runs = [reference.play(*settings_, wheel.randint, table_limit) for _ in range(20000)]
    odds = kordo_odds.exact(*settings_, **session_keywords(table_limit))
    for samples, expected in [
        ([session.balance for session, _ in runs], odds.expected_balance),
        ([spins for _, spins in runs], odds.expected_spins),
        ([not session.within_limits() and not session.reached_goal() for session, _ in runs], odds.p_loss_floor),
    ]:
        mean = sum(samples) / len(samples)
        deviation = math.sqrt(sum((x - mean) ** 2 for x in samples) / (len(samples) - 1))
        assert abs(mean - expected) <= Z * deviation / math.sqrt(len(samples))


def test_the_best_base_unit_is_scored_as_the_search_scores():
    choice = kordo_odds.best_base_unit([0.5, 1, 2, 10, 11], 100, 10, 50)
    exact = [kordo_odds.exact(b, 100, 10, 50) for b in (0.5, 1, 2, 10)]
    assert choice.odds == [*exact, None]  # 11 is above the goal; 10 is not
    assert choice.p_goals == [o.p_goal for o in exact] + [0.0]
    best = max(range(4), key=lambda i: exact[i].p_goal)
    assert (choice.base_unit, choice.p_goal) == ([0.5, 1, 2, 10][best], exact[best].p_goal)
    live = kordo_odds.best_base_unit([1], 100, 10, 50, rules="live", table_limit=0.4)
    assert live.odds == [kordo_odds.exact(1, 100, 10, 50, rules="live", table_limit=0.4)]


@pytest.mark.parametrize(
    "candidates, best",
    [
        ([200, 300], 200),  # none eligible: the first, with 0.0
        ([2, 1.0, 1], 1.0),  # equal chances: the first
    ],
)
def test_the_best_base_unit_breaks_ties_as_the_search_does(candidates, best):
    choice = kordo_odds.best_base_unit(candidates, 100, 10, 50)
    assert choice.base_unit is candidates[candidates.index(best)]
    assert choice.p_goal == max(choice.p_goals)


class Chip(float):
    pass


BEYOND_THE_BUDGET = r"these settings make about 1\.45e\+09 states; the exact solve takes at most 1e\+09"


# (1000, 100, 500): 0.01 makes too many states for the solve
@pytest.mark.parametrize(
    "candidate, solved_as, unsolved",
    [
        (0, None, None),  # the search scores 0.0 what it does not play: not above 0
        (-1, None, None),
        (False, None, None),
        (1e-9, None, None),  # below 1/4096000
        (2e-7, None, None),
        (101, None, None),  # above the goal
        (True, 1, None),  # played as 1
        (Chip(0.5), 0.5, None),
        (1 / 2400, None, r"these settings make about 7\.\d+e\+09 states"),
        (0.0004, None, r"these settings make about 8\.\d+e\+09 states"),  # played, as the search plays it
        (0.01, None, BEYOND_THE_BUDGET),
        (Decimal("0.5"), None, r" must be int or float, not decimal\.Decimal$"),
        (Fraction(1, 2), None, r" must be int or float, not Fraction$"),
    ],
)
def test_a_candidate_is_scored_played_or_left_out_as_the_search_has_it(Kordo, host, monkeypatch, capsys, candidate,
                                                                        solved_as, unsolved):
    limits = (1000, 100, 500)
    played = []
    monkeypatch.setattr(Kordo, "Kordo_Simulator", lambda *settings_: played.append(settings_) or "no")
    host.answers["get_base_units"] = [candidate]
    assert Kordo.Kordo_Optimal_Base_Unit("c", "t", "EUR", *limits) == (candidate, 0.0)
    capsys.readouterr()

    # between two candidates it solves, so that each keeps its own place
    choice = kordo_odds.best_base_unit([2, candidate, 1], *limits)
    assert (choice.odds[1] is not None or choice.unsolved[1] is not None) is bool(played)
    if solved_as is not None:
        assert choice.odds[1] == kordo_odds.exact(solved_as, *limits)
        assert (choice.p_goals[1], choice.unsolved[1]) == (choice.odds[1].p_goal, None)
    elif unsolved is not None:
        assert (choice.p_goals[1], choice.odds[1]) == (None, None)
        # one form for every reason: the candidate's place, a colon, why
        assert re.match(r"candidates\[1\]: \S", choice.unsolved[1]) and re.search(unsolved, choice.unsolved[1])
    else:
        assert (choice.p_goals[1], choice.odds[1], choice.unsolved[1]) == (0.0, None, None)
    assert choice.odds[0] == kordo_odds.exact(2, *limits) and choice.odds[2] == kordo_odds.exact(1, *limits)
    solved = [i for i in range(3) if choice.odds[i] is not None]
    best = max(solved, key=lambda i: (choice.p_goals[i], -i))
    assert (choice.base_unit, choice.p_goal) == ([2, candidate, 1][best], choice.p_goals[best])


@pytest.mark.parametrize(
    "candidates, best",
    [
        ([0.01, 200, 1], 1),  # left out, scored 0.0 and solved: the solved one
        ([0.01, 200], 200),  # none solved: the first scored, with 0.0
        ([0.01, Decimal(1)], 0.01),  # every one left out: the first, with 0.0
    ],
)
def test_the_best_is_chosen_among_the_candidates_not_left_out(candidates, best):
    choice = kordo_odds.best_base_unit(candidates, 1000, 100, 500)
    assert choice.base_unit is candidates[candidates.index(best)]
    assert choice.p_goal == (0.0 if best != 1 else kordo_odds.exact(1, 1000, 100, 500).p_goal)
    assert re.fullmatch(r"candidates\[0\]: " + BEYOND_THE_BUDGET, choice.unsolved[0])


def test_a_choice_is_the_four_tuple_it_was_with_the_reasons_beside():
    choice = kordo_odds.best_base_unit([1, 0.01], 1000, 100, 500)
    base_unit, p_goal, p_goals, odds = choice
    assert (base_unit, p_goal, p_goals, odds) == (1, p_goals[0], [p_goals[0], None], [odds[0], None])
    assert choice.unsolved[0] is None and choice.unsolved[1].startswith("candidates[1]: these settings make")
    assert "unsolved" not in repr(choice)


class Refusing:
    """A candidate whose comparison `refused` raises: every comparison before it lets it through."""

    def __init__(self, refused):
        self.refused = refused

    def __le__(self, other):
        return self.compare("__le__")

    def __gt__(self, other):
        return self.compare("__gt__")

    def __rmul__(self, other):
        return self

    def __lt__(self, other):
        return self.compare("__lt__")

    def compare(self, name):
        if name == self.refused:
            raise LookupError(name)
        return name != "__lt__"  # not below 1/4096000


@pytest.mark.parametrize("refused", ["__le__", "__gt__", "__lt__"])
def test_a_comparison_that_raises_ends_the_call_as_it_ends_the_search(Kordo, host, capsys, refused):
    host.answers["get_base_units"] = [1, Refusing(refused)]
    with pytest.raises(LookupError, match=refused):
        Kordo.Kordo_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50)
    capsys.readouterr()
    with pytest.raises(LookupError, match=refused):
        kordo_odds.best_base_unit([1, Refusing(refused)], 100, 10, 50)


MEDDLING = """
import ctypes, json, sys
import kordo_odds

class Meddling(float):
    # a base unit whose first comparison runs `meddle`
    def __le__(self, other):
        meddle, self.meddle = self.meddle, lambda: None
        meddle()
        return float.__le__(self, other)

# fresh floats, held by the list and the dict alone
candidates = [Meddling(0.5), float("1.5"), float("2.5")]
keywords = {"candidates": candidates, "initial_balance": float("100.5"), "goal": float("10.5"),
            "max_loss": float("50.5")}
meddles = {
    "clears the list": candidates.clear,
    "deletes the others": lambda: candidates.__delitem__(slice(1, None)),
    "replaces the module's attributes": lambda: vars(kordo_odds).update(Odds=None, Choice=None, best_base_unit=None),
    # and the limits' memory goes to floats below every candidate
    "clears the keywords": lambda: (keywords.clear(), taken.extend(-float(n) for n in range(1, 100))),
}
taken = []
if sys.argv[1] == "clears the keywords as the candidates are listed":
    def listed(items):
        meddles["clears the keywords"]()
        yield from items
    keywords["candidates"], candidates[0].meddle = listed(candidates), lambda: None
else:
    candidates[0].meddle = meddles[sys.argv[1]]
# as a host in C calls it, with a dict of keywords that it keeps (a call from Python passes a copy)
call = ctypes.pythonapi.PyObject_Call
call.restype, call.argtypes = ctypes.py_object, (ctypes.py_object,) * 3
choice = call(kordo_odds.best_base_unit, (), keywords)
print(json.dumps([float(choice.base_unit), choice.p_goal, choice.p_goals, [o and list(o) for o in choice.odds]]))
"""


@pytest.mark.parametrize(
    "meddle", ["clears the list", "deletes the others", "replaces the module's attributes", "clears the keywords",
               "clears the keywords as the candidates are listed"]
)
def test_a_candidate_that_changes_what_the_call_was_handed_does_not_crash_it(meddle):
    # in a child interpreter: a crash would take the test run with it
    run = subprocess.run([sys.executable, "-c", MEDDLING, meddle], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    choice = kordo_odds.best_base_unit([0.5, 1.5, 2.5], 100.5, 10.5, 50.5)
    odds = [o and list(o) for o in choice.odds]
    assert json.loads(run.stdout) == [choice.base_unit, choice.p_goal, choice.p_goals, odds]


def test_ints_floats_and_their_subclasses_are_taken_by_value():
    class Amount(float):
        pass

    assert kordo_odds.exact(1, 100, 10, 50) == kordo_odds.exact(1.0, Amount(100), 10.0, 50.0)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: kordo_odds.exact("1", 100, 10, 50), TypeError, r"argument 'base_unit' must be int or float, not str"),
        (lambda: kordo_odds.exact(True, 100, 10, 50), TypeError,
         r"argument 'base_unit' must be int or float, not bool"),
        (lambda: kordo_odds.exact(1, None, 10, 50), TypeError, r"'initial_balance' must be int or float, not NoneType"),
        (lambda: kordo_odds.exact(0, 100, 10, 50), ValueError, r"'base_unit' must be at least 1/4096000$"),
        (lambda: kordo_odds.exact(-1, 100, 10, 50), ValueError, r"'base_unit' must be at least 1/4096000$"),
        # below 1/4096000 Kordo plays no session: every stake up to level 14 rounds to 0.00
        (lambda: kordo_odds.exact(2e-7, 100, 10, 50), ValueError, r"^exact\(\) argument " + re.escape(TOO_SMALL) + "$"),
        (lambda: kordo_odds.final_balances(1e-7, 100, 10, 50), ValueError, r"^final_balances\(\) argument 'base_u"),
        (lambda: kordo_odds.grid(1e-9, 100, [10], [50]), ValueError,
         r"^grid\(\) argument " + re.escape(TOO_SMALL) + "$"),
        (lambda: kordo_odds.exact(1, math.nan, 10, 50), ValueError,
         r"'initial_balance' must be finite and at most 2\*\*40"),
        (lambda: kordo_odds.exact(1, 100, math.inf, 50), ValueError, r"'goal' must be finite"),
        (lambda: kordo_odds.exact(1, 100, 10, 2**40 + 1), ValueError, r"'max_loss' must be finite and at most 2\*\*40"),
        (lambda: kordo_odds.exact(1, 100, 10, 10**30), ValueError, r"'max_loss' must be finite and at most 2\*\*40"),
        (lambda: kordo_odds.exact(1, 100, 10, 50, rules="casino"), ValueError, r"'simulator' or 'live', not 'casino'"),
        (lambda: kordo_odds.exact(1, 100, 10, 50, rules=None), TypeError, r"'rules' must be str, not NoneType"),
        (lambda: kordo_odds.exact(1, 100, 10, 50, table_limit=5), ValueError, r"needs rules='live'"),
        (lambda: kordo_odds.exact(1, 100, 10, 50, rules="live", table_limit="5"), TypeError, r"'table_limit' must be"),
        (lambda: kordo_odds.final_balances(1, 100, 10, 50, solver="fast"), ValueError, r"'auto' or 'general'"),
        (lambda: kordo_odds.exact(1, 100, 10, 50, "live"), TypeError, r"at most 4 positional arguments \(5 given\)"),
        (lambda: kordo_odds.exact(1, 100, 10), TypeError, r"'max_loss' \(pos 4\)"),
        (lambda: kordo_odds.best_base_unit([], 100, 10, 50), ValueError, r"'candidates' is empty"),
        (lambda: kordo_odds.best_base_unit(5, 100, 10, 50), TypeError, r"'candidates' must be iterable"),
        (lambda: kordo_odds.best_base_unit([1, None], 100, 10, 50), TypeError, r"'<=' not supported"),
    ],
)
def test_arguments_outside_the_native_range_are_refused(call, error, message):
    with pytest.raises(error, match=message):
        call()


# 3.12's words for a keyword that names no parameter, then 3.13's, which suggest the nearest name.
def unexpected(function, keyword, suggestion=None):
    if sys.version_info < (3, 13):
        return f"'{keyword}' is an invalid keyword argument for {function}()"
    return f"{function}() got an unexpected keyword argument '{keyword}'" + (
        f". Did you mean '{suggestion}'?" if suggestion else "")


@pytest.mark.parametrize(
    "function, args, kwargs, message",
    [
        ("exact", (), {}, "exact() missing required argument 'base_unit' (pos 1)"),
        # a missing parameter is reported before a keyword that names none
        ("exact", (1,), {"base_unit": 1, "x": 2}, "exact() missing required argument 'initial_balance' (pos 2)"),
        ("grid", (1, 100, [10]), {"rules": "live"}, "grid() missing required argument 'max_losses' (pos 4)"),
        ("exact", (1, 100, 10, 50, 1, 2, 3, 4, 5), {}, "exact() takes at most 8 arguments (9 given)"),
        ("exact", (), dict.fromkeys("abcdefghi"), "exact() takes at most 8 keyword arguments (9 given)"),
        ("final_balances", (1, 100, 10, 50, "live"), {"solver": "auto"},
         "final_balances() takes at most 4 positional arguments (5 given)"),
        # threads is not counted among the arguments the count refuses
        ("best_base_unit", ([1], 100, 10, 50), dict.fromkeys(["rules", "x", "y", "z"]),
         "best_base_unit() takes at most 7 arguments (8 given)"),
        ("grid", (1, 100, [10], [50]), dict.fromkeys(["threads", "rules", "x", "y", "z"]),
         "grid() takes at most 7 arguments (8 given)"),
        ("grid", (1, 100, [10], [50]), dict.fromkeys(["threads", "rules", "x", "y"]), unexpected("grid", "x")),
        ("exact", (1, 100), {"goal": 10, "max_loss": 50, "base_unit": 1},
         "argument for exact() given by name ('base_unit') and position (1)"),
        ("exact", (1, 100, 10, 50), {"rules": "live", "x": 1}, unexpected("exact", "x")),
        ("best_base_unit", ([1], 100, 10, 50), {"start": None}, unexpected("best_base_unit", "start")),
        ("exact", (1, 100, 10, 50), {"rule": "live"}, unexpected("exact", "rule", "rules")),
        ("grid", (1, 100, [10], [50]), {"goal": 10}, unexpected("grid", "goal", "goals")),
        # nor is it suggested
        ("best_base_unit", ([1], 100, 10, 50), {"thread": 1}, unexpected("best_base_unit", "thread")),
        ("exact", (1, 100, 10, 50), {"rules": "live", 1: 2}, "keywords must be strings"),
    ],
)
def test_argument_refusals_are_the_c_api_parsers(function, args, kwargs, message):
    with pytest.raises(TypeError) as caught:
        getattr(kordo_odds, function)(*args, **kwargs)
    assert str(caught.value) == message


def test_keywords_left_out_are_their_defaults():
    money = (1, 100, 10, 50)
    odds = kordo_odds.exact(*money, rules="simulator", table_limit=None, solver="auto", start=None)
    assert kordo_odds.exact(*money) == odds
    assert kordo_odds.exact(base_unit=1, max_loss=50, goal=10, initial_balance=100) == odds
    assert kordo_odds.grid(*money[:2], [10], [50], threads=None).odds == [[odds]]
    assert kordo_odds.best_base_unit([1], *money[1:], threads=None).odds == [odds]


# Each function's arguments in the order it checks them, each with a value it refuses and one it
# takes: the four by position or keyword, then rules, table_limit and solver, then its own keyword.
OPTIONS = [("rules", 5, "live"), ("table_limit", "1", 1), ("solver", 5, "auto")]
SESSION = [("base_unit", "1", 1), ("initial_balance", "100", 100), ("goal", "10", 10), ("max_loss", "50", 50),
           *OPTIONS, ("start", 5, None)]
CHECKED_IN_ORDER = {
    "exact": SESSION,
    "final_balances": SESSION,
    "best_base_unit": [("candidates", 5, [1]), *SESSION[1:4], *OPTIONS, ("threads", 0, 1)],
    "grid": [*SESSION[:2], ("goals", 5, [10]), ("max_losses", [], [50]), *OPTIONS, ("threads", 0, 1)],
}


@pytest.mark.parametrize("function", CHECKED_IN_ORDER)
def test_every_function_checks_its_arguments_in_the_order_of_its_signature(function):
    arguments = CHECKED_IN_ORDER[function]
    call = {name: refused for name, refused, _ in arguments}
    for name, _, taken in arguments:
        with pytest.raises((TypeError, ValueError), match=rf"^{function}\(\) argument '{name}' "):
            getattr(kordo_odds, function)(**call)
        call[name] = taken
    getattr(kordo_odds, function)(**call)


@pytest.mark.parametrize(
    "settings_, message",
    [
        ((0.01, 1000, 100, 500),
         r"exact\(\): these settings make about 1\.\d+e\+09 states; the exact solve takes at most 1e\+09"),
        ((0.001, 1000, 100, 500), r"about 7\.\d+e\+09 states; the exact solve takes at most 6e\+07"),  # stepped
        ((1 / 2400, 2**40, 2**40, 2**40), r"span \d+ steps of 1 cent\(s\); the exact solve holds at most 16777216"),
        # far beyond: refused from a bound, before the arrays of one excursion are made
        ((0.01, 200000, 10000, 150000), r"at least 6\.\d+e\+13 states; the exact solve takes at most 1e\+09"),
        ((0.001, 100000, 10000, 100000), r"at least 1\.\d+e\+14 states; the exact solve takes at most 6e\+07"),
    ],
)
def test_settings_over_the_budget_are_refused_with_their_size(settings_, message):
    with pytest.raises(ValueError, match=message):
        kordo_odds.exact(*settings_)


BEYOND = """
import resource
import kordo_odds

with open("/proc/self/statm") as statm:
    mapped = int(statm.read().split()[0]) * resource.getpagesize()
# some hundreds of MB beyond what the interpreter maps now, where one excursion's arrays take a GB
limit = mapped + 300 * 2**20
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    kordo_odds.exact(0.01, 200000, 10000, 150000)
except ValueError as error:
    print(error)
"""


@needs_proc  # reads the mapped size there
def test_settings_far_beyond_the_budget_are_refused_before_their_arrays_are_made():
    run = subprocess.run([sys.executable, "-c", BEYOND], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert re.fullmatch(r"exact\(\): these settings make at least \S+ states; the exact solve takes at most 1e\+09\n",
                        run.stdout)


def interrupt(signum, frame):
    raise InterruptedError("handled")


@needs_signals_to_threads  # sends the signal to the main thread
@pytest.mark.parametrize("handler, error",
                         [(interrupt, InterruptedError), (signal.default_int_handler, KeyboardInterrupt)])
@pytest.mark.parametrize("solve", [kordo_odds.exact, kordo_odds.final_balances])
def test_a_long_solve_runs_pending_signal_handlers(handler, error, solve):
    previous = signal.signal(signal.SIGINT, handler)
    try:
        with pytest.raises(error):
            signalled_once_unlocked(lambda: solve(0.01, 500, 80, 200))  # seconds of solving
    finally:
        signal.signal(signal.SIGINT, previous)
    assert kordo_odds.exact(1, 100, 10, 50).p_goal == 0.6432852057913058


@pytest.mark.parametrize(
    "call, expect",
    [
        (lambda: kordo_odds.exact(0.15, 250.456, 1, 5.005), None),
        (lambda: kordo_odds.final_balances(0.125, 10, 2, 5, rules="live", table_limit=0.2), None),
        (lambda: kordo_odds.best_base_unit([0.5, 1.5, 20.5], 100, 10, 50), None),
        (lambda: kordo_odds.exact(1, 100.5, "10", 50), TypeError),
        (lambda: kordo_odds.best_base_unit([1.5, None], 100.5, 10, 50), TypeError),
        (lambda: kordo_odds.exact(0.01, 1000.5, 100, 500), ValueError),
    ],
)
def test_calls_keep_nothing(call, expect):
    assert_no_leak(call, expect=expect)
