"""The odds of the rest of a session from a state between two spins (kordo_odds' `start`): against
rational arithmetic from that state, against one spin of the rules from the states that sessions
pass through, as the session's own odds where the state is its start, and the states that no
session holds, refused."""

import copy
import functools
import itertools
import math
import random

import pytest

import kordo_odds
import rational
import reference
from leakcheck import assert_no_leak


@functools.cache
def rational_odds(settings_, start):
    *money, table_limit = settings_
    return rational.exact(*money, table_limit, start=start)


def session_keywords(table_limit):
    return {} if table_limit is None else {"rules": "live", "table_limit": table_limit}


PLAIN = (1, 100, 10, 50, None)  # whole units; levels one to five, the sixth ends the session


@pytest.mark.parametrize("solver", ["auto", "general"])
@pytest.mark.parametrize(
    "settings_, start",
    [
        (PLAIN, (94, 100, 3)),  # two spins lost
        (PLAIN, (98, 100, 3)),  # a level higher than the stakes lost
        (PLAIN, (105, 109, 2)),  # a mark above the initial balance
        (PLAIN, (97.37, 100, 3)),  # a balance between the units that the session's own start moves by
        (PLAIN, (100.5, 101.25, 2)),  # a mark between them too
        (PLAIN, (110, 110, 1)),  # the goal, just reached
        (PLAIN, (124, 124, 1)),  # beyond it
        (PLAIN, (50, 100, 4)),  # right at the loss floor: no stake fits
        (PLAIN, (60, 100, 6)),  # no balance below the goal plays level 6
        ((1, 100, 10, 100, None), (10, 100, 6)),  # beyond five levels
        ((0.125, 10, 2, 5, None), (9.87, 10.12, 2)),  # payouts on a half cent, rounded by the balance
        ((0.125, 10, 2, 5, None), (9.86, 10.12, 2)),
        ((0.002, 0.3, 0.03, 0.1, None), (0.3, 0.3, 2)),  # level 1 stakes nothing: level 2 at the mark
        ((1, 100, 10, 50, 1.2), (94, 100, 3)),  # live play, where the table limit stops level 4
        ((1, 100, 10, 50, 0.4), (94, 100, 3)),  # at the level that the table limit stops
        ((1, 100, 10, 50, 0.4), (55, 100, 3)),  # there, and short of its stake
    ],
)
def test_the_odds_from_a_state_are_those_of_rational_arithmetic(settings_, start, solver):
    want = rational_odds(settings_, start)
    *money, table_limit = settings_
    keywords = {**session_keywords(table_limit), "solver": solver, "start": start}
    rational.assert_solved_as(want, money, keywords)


@pytest.mark.parametrize("end, kind", [((110, 110, 1), "p_goal"), ((50, 100, 3), "p_loss_floor"),
                                       ((94, 100, 3), "p_table_limit")])
def test_a_state_at_an_end_gives_that_end_with_certainty(end, kind):
    odds = kordo_odds.exact(1, 100, 10, 50, rules="live", table_limit=0.4, start=end)
    assert {field: getattr(odds, field) for field in ("p_goal", "p_loss_floor", "p_table_limit")} == {
        field: float(field == kind) for field in ("p_goal", "p_loss_floor", "p_table_limit")}
    assert (odds.expected_balance, odds.expected_spins, odds.states) == (end[0], 0.0, 1)
    assert kordo_odds.final_balances(1, 100, 10, 50, rules="live", table_limit=0.4, start=end) == [(end[0], 1.0)]


def spun(session, result):
    after = copy.copy(session)
    after.spin(lambda: result)
    return after


@pytest.mark.parametrize(
    "settings_, losses, seed",
    [
        ((0.1, 100, 10, 50, 100), 0, 1),  # the table's own settings
        ((0.1, 100, 10, 50, 100), 6, 2),
        ((0.5, 100, 10, 100, 3), 4, 3),  # deep levels, and a table limit that stops the sixth
        ((0.125, 50, 10, 25, None), 2, 4),  # payouts rounded by the balance
        ((2.675, 100, 30, 60, None), 0, 5),
    ],
)
def test_the_odds_from_each_state_of_a_session_are_those_after_its_next_spin(settings_, losses, seed):
    # each state's chance, spins and final balance are the mean over the 37 numbers of those from the
    # state the spin leaves, which includes the ends; the session loses its first spins, then plays on
    *money, table_limit = settings_
    keywords = session_keywords(table_limit)
    session = reference.Session(reference.PLAIN, *money, table_limit)
    draw = random.Random(seed).randint
    results = itertools.chain([0] * losses, iter(lambda: draw(0, 36), None))
    while session.playing():
        here = kordo_odds.exact(*money, **keywords, start=session.state())
        after = [kordo_odds.exact(*money, **keywords, start=spun(session, result).state()) for result in range(37)]
        slack = here.error_bound + max(odds.error_bound for odds in after) + 1e-12
        assert math.fsum(odds.p_goal for odds in after) / 37 == pytest.approx(here.p_goal, abs=slack)
        spins, balance = (math.fsum(getattr(odds, field) for odds in after) / 37
                          for field in ("expected_spins", "expected_balance"))
        assert 1 + spins == pytest.approx(here.expected_spins, rel=1e-10)
        assert balance == pytest.approx(here.expected_balance, rel=1e-11)
        session.spin(lambda: next(results))


@pytest.mark.parametrize(
    "settings_",
    [
        (1, 100, 10, 50, None),
        (0.1, 100, 10, 50, 100),
        (0.15, 250.456, 1, 5.005, None),  # settings rounded on entry: the start is the rounded balance
        (0.125, 10, 2, 5, None),
        (1, 100, -5, 50, None),  # the goal is reached before any spin
        (1, 100, 10, 1, None),  # the first stake does not fit
        (1, 100, 10, -5, None),  # the balance begins below the loss floor
    ],
)
def test_the_sessions_own_start_gives_the_sessions_odds(settings_):
    *money, table_limit = settings_
    keywords = session_keywords(table_limit)
    own = round(money[1], 2)
    for function in (kordo_odds.exact, kordo_odds.final_balances):
        odds = function(*money, **keywords)
        assert function(*money, **keywords, start=None) == odds
        assert function(*money, **keywords, start=(own, own, 1)) == odds


@pytest.mark.parametrize("start", [(109.9, 109.9, 1), (108.9, 109.5, 3), (100.5, 109.5, 6)])
def test_the_states_counted_are_those_that_the_rules_reach_from_the_start(start):
    # near the goal, a few of the session's; on the table's settings, too many to solve in fractions
    money, keywords = (0.1, 100, 10, 50), {"rules": "live", "table_limit": 100}
    reached, _ = rational.chain(rational.resumed(reference.Session(reference.PLAIN, *money, 100), *start))
    odds = kordo_odds.exact(*money, **keywords, start=start)
    assert odds.states == len(reached) < kordo_odds.exact(*money, **keywords).states


def test_the_budget_is_that_of_the_states_reached_from_the_start():
    beyond = r"these settings make about 1\.\d+e\+09 states; the exact solve takes at most 1e\+09"
    with pytest.raises(ValueError, match=r"^exact\(\): " + beyond):
        kordo_odds.exact(0.01, 1000, 100, 500, start=(999.94, 1000, 3))
    # the lower marks are out of reach, and with them most of the states
    assert kordo_odds.exact(0.01, 1000, 100, 500, start=(1099.5, 1099.5, 1)).states < 10**9
    # far beyond, refused from a bound before the arrays of one excursion are made, from a reset
    # and from below one
    far = r"^exact\(\): these settings make at least \S+ states; the exact solve takes at most 1e\+09$"
    for start in [(205000, 205000, 1), (199999.94, 200000, 3)]:
        with pytest.raises(ValueError, match=far):
            kordo_odds.exact(0.01, 200000, 10000, 150000, start=start)


@pytest.mark.parametrize(
    "start, error, message",
    [
        ([94, 100, 3], TypeError, r"'start' must be a tuple \(balance, high_water_mark, level\) or None, not list$"),
        ((94, 100), ValueError, r"'start' must hold 3 items \(balance, high_water_mark, level\), not 2$"),
        ((94, 100, 3, 0), ValueError, r"'start' must hold 3 items .*, not 4$"),
        (("94", 100, 3), TypeError, r"'start': the balance must be int or float, not str$"),
        ((94, math.inf, 3), ValueError, r"'start': the high_water_mark must be finite and at most 2\*\*40 in magnitu"),
        ((94, 100, 3.0), TypeError, r"'start': the level must be int, not float$"),
        ((94, 100, True), TypeError, r"'start': the level must be int, not bool$"),
        ((94.005, 100, 3), ValueError, r"'start': the balance 94\.005 is not a whole number of cents"),
        ((94, 0.1 + 0.2, 3), ValueError, r"'start': the high_water_mark 0\.30000000000000004 is not a whole number"),
        ((94, 100, 0), ValueError, r"'start': the level must be at least 1$"),
        ((94, 99, 2), ValueError, r"'start': the high_water_mark 99\.00 lies below the initial balance 100\.00"),
        ((101, 100, 2), ValueError, r"'start': the balance 101\.00 lies above the high_water_mark 100\.00"),
        ((49.99, 100, 3), ValueError, r"'start': the balance 49\.99 lies below the loss floor 50\.00"),
        ((500, 500, 1), ValueError, r"'start': the high_water_mark 500\.00 lies above 161\.99, the most that a spin"),
        ((60, 100, 7), ValueError, r"'start': the level lies beyond 6, where a session with these settings ends$"),
        ((60, 100, 2**70), ValueError, r"'start': the level lies beyond 6"),
        ((95, 100, 1), ValueError, r"'start': at level 1 the balance is the high_water_mark"),
        ((112, 112, 2), ValueError, r"'start': a high_water_mark at the goal ends the session at level 1"),
        ((100, 100, 2), ValueError, r"'start': at level 2 the balance lies below the high_water_mark, which the lost"),
    ],
)
def test_a_state_that_no_session_holds_is_refused(start, error, message):
    for function in (kordo_odds.exact, kordo_odds.final_balances):
        with pytest.raises(error, match=rf"^{function.__name__}\(\) argument " + message):
            function(1, 100, 10, 50, start=start)


def test_the_table_limit_sets_the_last_level_and_the_base_unit_search_takes_no_start():
    assert kordo_odds.exact(1, 100, 10, 50, rules="live", table_limit=1.2, start=(90, 100, 4)).p_table_limit == 1.0
    with pytest.raises(ValueError, match=r"'start': the level lies beyond 4"):
        kordo_odds.exact(1, 100, 10, 50, rules="live", table_limit=1.2, start=(60, 100, 5))
    # 3.12's words, then 3.13's
    with pytest.raises(TypeError, match=r"'start' is an invalid keyword argument for best_base_unit\(\)|"
                                        r"best_base_unit\(\) got an unexpected keyword argument 'start'"):
        kordo_odds.best_base_unit([1], 100, 10, 50, start=(94, 100, 3))


@pytest.mark.parametrize(
    "call, expect",
    [
        (lambda: kordo_odds.exact(0.1, 100, 10, 50, start=(99.4, 100, 3)), None),
        (lambda: kordo_odds.final_balances(0.125, 10, 2, 5, start=(9.86, 10.12, 2)), None),
        (lambda: kordo_odds.exact(1, 100.5, 10, 50, start=(100.5, 100.5, 1.5)), TypeError),
        (lambda: kordo_odds.exact(1, 100.5, 10, 50, start=(101.5, 100.5, 2)), ValueError),
    ],
)
def test_started_calls_keep_nothing(call, expect):
    assert_no_leak(call, expect=expect)
