"""Bet layouts' lists through pick, and the level tables."""

from decimal import Decimal
from fractions import Fraction

import pytest
from hypothesis import given
from hypothesis import strategies as st

from reference import WINNING_CORNERS_1, WINNING_STREETS_1, WINNING_STREETS_2


@pytest.mark.parametrize(
    "corners, k, expected",
    [
        (WINNING_CORNERS_1, 2, [1, 2, 4, 5, 8, 9, 11, 12]),
        (WINNING_STREETS_2, 3, [34, 35, 36, 28, 29, 30, 22, 23, 24]),
        (WINNING_CORNERS_1, 0, []),
        (WINNING_CORNERS_1, -3, []),
        (WINNING_CORNERS_1, 9, sum(WINNING_CORNERS_1, [])),
        (WINNING_CORNERS_1, 9.5, sum(WINNING_CORNERS_1, [])),  # a float above the length becomes the length
        ([], 3, []),
        (("ab", "cd"), True, ["a", "b"]),
        ([[3, 3], [3]], 2, [3, 3, 3]),
    ],
)
def test_pick(Kordo, corners, k, expected):
    assert Kordo.pick(corners, k) == expected


def test_pick_makes_a_new_list(Kordo):
    corners = [[1, 2]]
    picked = Kordo.pick(corners, 1)
    picked.append(99)
    assert corners == [[1, 2]] and Kordo.pick(corners, 1) is not Kordo.pick(corners, 1)
    assert Kordo.pick(WINNING_CORNERS_1, 1) + Kordo.pick(WINNING_STREETS_1, 1) == [1, 2, 4, 5, 4, 5, 6]


@pytest.mark.parametrize(
    "corners, k, message",
    [
        (5, 1, "object of type 'int' has no len()"),
        ({1, 2}, 1, "'set' object is unsliceable"),
        ([[1]], "1", "'<' not supported between instances of 'int' and 'str'"),
        ([[1]], 0.5, "slice indices must be integers or None or have an __index__ method"),
        ([1, 8], 2, "'int' object is not iterable"),
    ],
)
def test_pick_refusals(Kordo, corners, k, message):
    with pytest.raises(TypeError) as caught:
        Kordo.pick(corners, k)
    assert str(caught.value) == message


LEVELS = [(1, 1, 2), (2, 1, 4), (3, 2, 12), (4, 4, 32), (5, 4, 40), (6, 8, 80), (7, 16, 160), (8, 32, 320)]


@pytest.mark.parametrize("level, amount, total", LEVELS)
def test_level_tables(Kordo, level, amount, total):
    assert (Kordo.level_amount(level), Kordo.level_bet_amount(level)) == (amount, total)


@pytest.mark.parametrize(
    "level, amount, total",
    [
        (0, None, None),
        (-2, None, None),
        (1.5, None, None),
        (5.5, None, None),
        (10, 128, 1280),
        (100, 2**97, 40 * 2**95),
        (2.0, 1, 4),
        (True, 1, 2),
        (7.0, 16.0, 160.0),
        (Fraction(6), 8, 80),  # 2 ** Fraction(3) is the int 8
        (Decimal(3), 2, 12),
        (float("nan"), None, None),
    ],
)
def test_level_tables_keep_the_interpreters_types(Kordo, level, amount, total):
    got = (Kordo.level_amount(level), Kordo.level_bet_amount(level))
    assert got == (amount, total)
    assert [type(v) for v in got] == [type(amount), type(total)]


@pytest.mark.parametrize("level", ["3", None, [1]])
def test_level_tables_refuse_what_cannot_compare_with_6(Kordo, level):
    for function in (Kordo.level_amount, Kordo.level_bet_amount):
        with pytest.raises(TypeError, match="'>=' not supported"):
            function(level)


@given(st.integers(min_value=1, max_value=200))
def test_total_stake_is_both_sides_of_every_position_in_play(Kordo, level):
    assert Kordo.level_bet_amount(level) == 2 * min(level, 5) * Kordo.level_amount(level)
