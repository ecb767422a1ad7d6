"""The exact odds of a small session in rational arithmetic, for the exact solver's tests: the
states of reference.Session, each tried with every number of the wheel, and the linear
equations of their expected visits solved with fractions."""

import copy
from dataclasses import dataclass
from fractions import Fraction

import pytest

import kordo_odds
from reference import PLAIN, Session


@dataclass
class Odds:
    p_goal: Fraction
    p_loss_floor: Fraction
    p_table_limit: Fraction
    expected_balance: Fraction
    expected_spins: Fraction
    states: int
    finals: list  # (final balance, chance), ascending


def chain(session):
    """Every state reached from the session's, and for each state that plays a spin, how many of
    the 37 numbers lead to each next state."""
    sessions = {session.state(): session}
    moves = {}
    order = [session.state()]
    for state in order:  # grows as states are found
        now = sessions[state]
        if not now.playing():
            continue
        moves[state] = {}
        for result in range(37):
            after = copy.copy(now)
            after.spin(lambda: result)
            key = after.state()
            moves[state][key] = moves[state].get(key, 0) + 1
            if key not in sessions:
                sessions[key] = after
                order.append(key)
    return sessions, moves


def visits(start, moves):
    """The expected visits of each state that plays: V = [start] + the visits' own moves."""
    playing = list(moves)
    index = {state: i for i, state in enumerate(playing)}
    rows = [{i: Fraction(1)} for i in range(len(playing))]  # I - Q^T, row by row
    right = [Fraction(int(state == start)) for state in playing]
    for state, nexts in moves.items():
        for after, count in nexts.items():
            if after in index:
                row = rows[index[after]]
                row[index[state]] = row.get(index[state], 0) - Fraction(count, 37)
    for c in range(len(playing)):
        pivot = next(r for r in range(c, len(playing)) if rows[r].get(c, 0) != 0)
        rows[c], rows[pivot] = rows[pivot], rows[c]
        right[c], right[pivot] = right[pivot], right[c]
        for r in range(len(playing)):
            factor = rows[r].get(c, 0)
            if r == c or factor == 0:
                continue
            factor /= rows[c][c]
            for j, value in rows[c].items():
                rows[r][j] = rows[r].get(j, 0) - factor * value
            right[r] -= factor * right[c]
    return {state: right[i] / rows[i][i] for state, i in index.items()}


def resumed(session, balance, high_water_mark, level):
    """The session as it stands between two spins at (balance, high_water_mark, level): its stake
    is the level's, as the spin that left it there set it."""
    session.balance, session.last_balance, session.level = balance, high_water_mark, level
    session.index = min(level, 5)
    session.bet_amount = round(session.base_unit * session.kordo.level_bet_amount(level), 2)
    return session


def exact(base_unit, initial_balance, goal, max_loss, table_limit=None, start=None):
    session = Session(PLAIN, base_unit, initial_balance, goal, max_loss, table_limit)
    if start is not None:
        session = resumed(session, *start)
    sessions, moves = chain(session)
    visited = visits(session.state(), moves)
    ends = {} if moves else {session.state(): Fraction(1)}
    for state, nexts in moves.items():
        for after, count in nexts.items():
            if after not in moves:
                ends[after] = ends.get(after, 0) + visited[state] * Fraction(count, 37)
    kinds = {"goal": Fraction(0), "loss": Fraction(0), "table": Fraction(0)}
    finals = {}
    for state, chance in ends.items():
        end = sessions[state]
        kinds["goal" if end.reached_goal() else "loss" if not end.within_limits() else "table"] += chance
        finals[end.balance] = finals.get(end.balance, 0) + chance
    return Odds(
        kinds["goal"],
        kinds["loss"],
        kinds["table"],
        sum(Fraction(balance) * chance for balance, chance in finals.items()),
        sum(visited.values(), Fraction(0)),
        len(sessions),
        sorted(finals.items()),
    )


def assert_solved_as(want, money, keywords, largest_bound=1e-12):
    """kordo_odds' exact() and final_balances() on `money` and `keywords` against the odds `want`,
    to the last digits that a solve on doubles may differ in; its error bound, which grows with the
    spins a session takes, at most `largest_bound`."""
    odds = kordo_odds.exact(*money, **keywords)
    assert odds.states == want.states
    for field in ("p_goal", "p_loss_floor", "p_table_limit"):
        assert getattr(odds, field) == pytest.approx(float(getattr(want, field)), abs=1e-13), field
    assert abs(odds.p_goal - want.p_goal) <= odds.error_bound <= largest_bound
    assert odds.expected_balance == pytest.approx(float(want.expected_balance), rel=1e-13)
    assert odds.expected_spins == pytest.approx(float(want.expected_spins), rel=1e-13, abs=1e-13)
    finals = kordo_odds.final_balances(*money, **keywords)
    assert [balance for balance, _ in finals] == [float(balance) for balance, chance in want.finals if chance]
    assert [chance for _, chance in finals] == pytest.approx([float(c) for _, c in want.finals if c], abs=1e-13)
