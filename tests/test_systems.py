"""The exact odds of the even-money systems (kordo_odds.systems) against the gambler's-ruin closed form
and against a plain solve of each system's chain in fractions, and the refusals."""

import math
import signal
from fractions import Fraction

import pytest

import kordo_odds
import rational
from leakcheck import assert_no_leak
from unlocked_signal import signalled_once_unlocked

P, Q = Fraction(18, 37), Fraction(19, 37)
NAMES = ("flat", "martingale", "dalembert", "bold")


def cents(amount):
    return round(Fraction(round(amount, 2)) * 100)


def moves_of(system, unit, floor, goal_line):
    """The system's spin from a state, as (next state, of the 37 numbers how many) pairs, or None
    where the session has ended: a state is the balance in cents and what the stake depends on."""

    def spin(balance, stake, won, lost):
        if stake <= 0 or balance < floor + stake or balance >= goal_line:
            return None
        return [(won, 18), (lost, 19)]

    def flat(state):
        (b,) = state
        return spin(b, unit, (b + unit,), (b - unit,))

    def martingale(state):
        b, losses = state
        stake = unit * 2**losses
        return spin(b, stake, (b + stake, 0), (b - stake, losses + 1))

    def dalembert(state):
        b, m = state
        return spin(b, unit * m, (b + unit * m, max(m - 1, 1)), (b - unit * m, m + 1))

    def bold(state):
        (b,) = state
        stake = min(goal_line - b, b - floor)
        return spin(b, stake, (b + stake,), (b - stake,))

    return {"flat": flat, "martingale": martingale, "dalembert": dalembert, "bold": bold}[system]


def solved(system, base_unit, initial_balance, goal, max_loss):
    """p_goal, p_loss, the expected final balance and spins, from the expected visits of every state
    the start reaches, solved in fractions as rational.visits solves Kordo's."""
    start_cents = cents(initial_balance)
    floor, goal_line = start_cents - cents(max_loss), start_cents + cents(goal)
    spin = moves_of(system, cents(base_unit), floor, goal_line)
    start = (start_cents,) if system in ("flat", "bold") else (start_cents, 0 if system == "martingale" else 1)
    moves, order = {}, [start]
    for state in order:
        nexts = spin(state)
        if nexts is None:
            continue
        moves[state] = dict(nexts)
        order += [after for after, _ in nexts if after not in order]
    visited = rational.visits(start, moves) if moves else {}
    ends = {} if moves else {start: Fraction(1)}
    for state, nexts in moves.items():
        for after, count in nexts.items():
            if after not in moves:
                ends[after] = ends.get(after, 0) + visited[state] * Fraction(count, 37)
    p_goal = sum((chance for end, chance in ends.items() if end[0] >= goal_line), Fraction(0))
    return (p_goal, 1 - p_goal, sum((Fraction(end[0], 100) * c for end, c in ends.items()), Fraction(0)),
            sum(visited.values(), Fraction(0)))


def assert_close(odds, want, spins_within=1e-12):
    """`odds` against the exact `want`; the spins' rounding grows with the length of the chain."""
    p_goal, p_loss, balance, spins = want
    assert odds.p_goal == pytest.approx(float(p_goal), abs=1e-14)
    assert odds.p_loss == pytest.approx(float(p_loss), abs=1e-14)
    assert odds.p_goal + odds.p_loss == pytest.approx(1, abs=1e-15)
    assert odds.expected_balance == pytest.approx(float(balance), rel=1e-13)
    assert odds.expected_spins == pytest.approx(float(spins), rel=spins_within, abs=1e-14)


# Small settings whose chains a solve in fractions takes: a goal and a floor on the units' lattice and off
# it (a rest below one unit, a win past the goal line), a floor at 0, a start one stake above the floor,
# and bold orbits that come round at once, late or not before they fade out.
SMALL = [
    (1, 10, 3, 6),
    (0.5, 10, 2.5, 4),
    (1, 7, 5, 7),
    (0.3, 5, 1, 2.2),
    (2, 10, 3, 5),
    (1, 10, 0.5, 6.5),
    (1, 4, 4, 1),
    (0.07, 3, 0.41, 1.03),
    (1, 10, 0.07, 10),
    (0.01, 0.5, 0.13, 0.37),
]


@pytest.mark.parametrize("settings", SMALL)
@pytest.mark.parametrize("system", NAMES)
def test_each_system_is_its_chain_solved_in_fractions(system, settings):
    assert_close(getattr(kordo_odds.systems(*settings), system), solved(system, *settings))


def ruin(base_unit, initial_balance, goal, max_loss):
    """Flat play's closed form: a walk of one unit up with P from m units above the loss line to L."""
    m = math.floor(round(max_loss, 2) / base_unit + 1e-9)
    length = m + math.ceil(round(goal, 2) / base_unit - 1e-9)
    r = Q / P
    p_goal = (1 - r**m) / (1 - r**length)
    spins = (m - length * p_goal) / (Q - P)
    rest = Fraction(cents(max_loss) - m * cents(base_unit), 100)
    floor = Fraction(cents(initial_balance) - cents(max_loss), 100)
    return p_goal, 1 - p_goal, floor + rest + length * Fraction(cents(base_unit), 100) * p_goal, spins


@pytest.mark.parametrize("settings", [(1, 100, 10, 50), (0.1, 100, 10, 50), (0.01, 100, 10, 50), (0.3, 100, 10, 50.2),
                                      (5, 1000, 200, 1000), (0.01, 20, 0.05, 0.03)])
def test_flat_play_is_the_gamblers_ruin(settings):
    assert_close(kordo_odds.systems(*settings).flat, ruin(*settings), spins_within=1e-10)


def test_bold_play_beats_every_other_system_and_ends_on_a_line():
    for settings in SMALL + [(1, 100, 10, 50), (0.1, 100, 10, 50)]:
        odds = kordo_odds.systems(*settings)
        assert all(odds.bold.p_goal >= other.p_goal - 1e-15 for other in odds[:3]), settings
        floor, line = settings[1] - settings[3], settings[1] + settings[2]
        assert odds.bold.expected_balance == pytest.approx(floor + (line - floor) * odds.bold.p_goal, rel=1e-14)


@pytest.mark.parametrize("settings, p_goal, spins", [
    ((1, 100, 0, 50), 1.0, 0.0),       # at the goal line: no spin
    ((1, 100, -5, 50), 1.0, 0.0),
    ((1, 100, 10, 0.99), 0.0, 0.0),    # no stake of one unit fits above the floor
    ((1, 100, 10, -3), 0.0, 0.0),      # the floor above the balance
])
def test_a_session_without_a_spin_ends_where_it_starts(settings, p_goal, spins):
    odds = kordo_odds.systems(*settings)
    for system in odds[:3]:
        assert (system.p_goal, system.p_loss, system.expected_balance, system.expected_spins) == \
            (p_goal, 1 - p_goal, 100.0, spins)
    if settings[3] > 0 and settings[2] > 0:
        # bold stakes what is left above the floor
        assert odds.bold.expected_spins > 0
    else:
        assert odds.bold.p_goal == p_goal and odds.bold.expected_spins == 0


def test_the_result_is_named_and_typed():
    odds = kordo_odds.systems(1, 100, 10, 50)
    assert type(odds) is kordo_odds.Systems and odds.__match_args__ == NAMES
    assert [type(system) for system in odds] == [kordo_odds.SystemOdds] * 4
    assert odds.flat.__match_args__ == ("p_goal", "p_loss", "expected_balance", "expected_spins", "states")
    assert [type(x) for x in odds.flat] == [float] * 4 + [int]
    assert odds == kordo_odds.systems(base_unit=1, initial_balance=100.0, goal=10, max_loss=50)
    assert odds.bold.states == 3  # 50, then 40 and 20 round and round


@pytest.mark.parametrize("arguments, error, message", [
    ((0.125, 100, 10, 50), ValueError, r"systems\(\) argument 'base_unit' must be a whole number of cents above 0, "
                                       r"not 0.125"),
    ((0, 100, 10, 50), ValueError, "whole number of cents above 0, not 0"),
    ((-1, 100, 10, 50), ValueError, "whole number of cents above 0, not -1"),
    ((100, 100, 10, 50), ValueError, r"'base_unit' must be below initial_balance, not 100"),
    ((True, 100, 10, 50), TypeError, r"systems\(\) argument 'base_unit' must be int or float, not bool"),
    ((1, "100", 10, 50), TypeError, r"'initial_balance' must be int or float, not str"),
    ((1, 100, 10, None), TypeError, r"'max_loss' must be int or float, not NoneType"),
    ((1, 100, math.inf, 50), ValueError, r"'goal' must be finite and at most 2\*\*40 in magnitude"),
    ((1, 100, 10, 2**41), ValueError, r"'max_loss' must be finite"),
    ((0.01, 1000, 100, 500), ValueError, r"^systems\(\): these settings make about 1.8e\+09 states; the exact solve "
                                         r"takes at most 5e\+08$"),
    ((0.01, 200000, 10000, 150000), ValueError, "about 1.28e"),
    ((1, 100, 10), TypeError, "systems"),
])
def test_refusals_name_the_argument(arguments, error, message):
    with pytest.raises(error, match=message):
        kordo_odds.systems(*arguments)


@pytest.mark.skipif(not hasattr(signal, "pthread_kill"), reason="sends the signal to the main thread")
def test_a_long_solve_runs_pending_signal_handlers():
    with pytest.raises(KeyboardInterrupt):
        signalled_once_unlocked(lambda: kordo_odds.systems(0.01, 400, 50, 300))  # seconds of solving
    assert kordo_odds.systems(1, 100, 10, 50).flat.p_goal == pytest.approx(0.5654047191391862)


@pytest.mark.parametrize("call, expect", [
    (lambda: kordo_odds.systems(0.3, 100, 10, 50.2), None),
    (lambda: kordo_odds.systems(1, 100, "10", 50), TypeError),
    (lambda: kordo_odds.systems(0.01, 1000, 100, 500), ValueError),
])
def test_calls_keep_nothing(call, expect):
    assert_no_leak(call, expect=expect)
