"""The session simulator: the money rule on scripted spins, and seeded runs against the plain rules."""

import math
import random
from decimal import Decimal
from fractions import Fraction

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import reference


class Exhausted(Exception):
    pass


class ScriptedRandom:
    """Stands in for the module `random`: randint answers the scripted spins, then raises Exhausted."""

    def __init__(self, spins):
        self.spins = list(spins)
        self.calls = []

    def randint(self, a, b):
        self.calls.append((a, b))
        if not self.spins:
            raise Exhausted
        return self.spins.pop(0)


@pytest.fixture
def scripted(Kordo, monkeypatch):
    def play(spins, base_unit, initial_balance, goal, max_loss):
        wheel = ScriptedRandom(spins)
        monkeypatch.setattr(Kordo, "random", wheel)
        answer = Kordo.Kordo_Simulator(base_unit, initial_balance, goal, max_loss)
        assert set(wheel.calls) <= {(0, 36)}
        return answer, len(wheel.calls)

    return play


@pytest.fixture
def asked(Kordo, monkeypatch):
    """The levels whose stake the simulator asks for and the indexes it picks with, in order."""
    record = {"levels": [], "indexes": []}
    level_bet_amount, pick = Kordo.level_bet_amount, Kordo.pick

    def recording_level_bet_amount(level):
        record["levels"].append(level)
        return level_bet_amount(level)

    def recording_pick(numbers, index):
        record["indexes"].append(index)
        return pick(numbers, index)

    monkeypatch.setattr(Kordo, "level_bet_amount", recording_level_bet_amount)
    monkeypatch.setattr(Kordo, "pick", recording_pick)
    return record


@pytest.mark.parametrize(
    "spins, settings_, answer, draws",
    [
        ([], (1, 100, 0, 50), "yes", 0),  # a goal of 0: no spin
        ([], (1, 100, -5, 50), "yes", 0),
        ([], (1, 100, 10, 1.99), "no", 0),  # the first stake does not fit above the floor
        ([0], (1, 100, 10, 2), "no", 1),  # exactly on the floor plays; then 98 < 98 + 4 stops
        ([4], (1, 100, 19, 50), "yes", 1),  # 4 is in corner 1 and street 1: 98 + 9 + 12 = 119
        ([5], (1, 100, 19, 50), "yes", 1),
        ([1], (1, 100, 7, 50), "yes", 1),  # corner only: 98 + 9 = 107, exactly the goal line
        ([1, 0, 0], (1, 100, 7.01, 6.5), "no", 3),  # 107, 105, 101 < 93.5 + 12: the floor stays put
        ([6], (1, 100, 10, 50), "yes", 1),  # street only: 98 + 12 = 110
    ],
)
def test_money_rule_on_scripted_spins(scripted, spins, settings_, answer, draws):
    assert scripted(spins, *settings_) == (answer, draws)


def test_losses_raise_the_level_and_hold_the_index_at_five(scripted, asked):
    with pytest.raises(Exhausted):
        scripted([0, 31, 0, 31, 0, 31, 0], 1, 100_000, 10, 90_000)  # 0 and 31 lie in no position
    assert asked["levels"] == [2, 3, 4, 5, 6, 7, 8]
    assert asked["indexes"] == [i for i in (1, 2, 3, 4, 5, 5, 5) for _ in range(2)]


@pytest.mark.parametrize(
    "spins, levels",
    [
        # 100 - 2 - 4 - 12 - 32 = 50; corner 1 pays 9 * 4: 86 is below the mark, level 4 again
        ([0, 0, 0, 1], [2, 3, 4, 4]),
        # 100 - 2 - 4 = 94; 4 pays 9 + 12: 115 reaches the mark, back to level 1
        ([0, 4], [2, 1]),
    ],
)
def test_a_win_resets_only_at_the_mark(scripted, asked, spins, levels):
    with pytest.raises(Exhausted):
        scripted(spins, 1, 100, 50, 100)
    assert asked["levels"] == levels


@pytest.mark.parametrize(
    "settings_",
    [
        (5, 100, 10, 10),
        (0.125, 2.675, 1, 1),
        (0.15, 250.456, 20, 100.005),
        (Fraction(1, 10), Fraction(100), Fraction(5), Fraction(20)),
        (1, 100.0, 10, 50),
    ],
)
def test_values_flow_as_the_interpreters_objects(Kordo, settings_):
    random.seed(7)
    expected = reference.simulate(*settings_)
    random.seed(7)
    assert Kordo.Kordo_Simulator(*settings_) == expected


@pytest.mark.parametrize(
    "base_unit, message",
    [
        *[(unit, "base_unit must be greater than 0") for unit in (0, -1, -0.5, float("nan"), Fraction(0))],
        # every stake up to level 14 would round to 0.00: some 10**6 spins before any balance moves
        *[(unit, reference.TOO_SMALL) for unit in (1e-9, 1e-7, 2e-7, math.nextafter(1 / 4096000, 0),
                                                   Fraction(1, 4096001), Decimal("2.4e-7"))],
    ],
)
def test_a_base_unit_whose_session_never_ends_is_refused_before_any_draw(scripted, base_unit, message):
    with pytest.raises(ValueError) as caught:
        scripted([], base_unit, 100, 10, 50)
    assert str(caught.value) == message


# Sessions end within some thousand spins, but the objects play slowly: a goal of a cent or two.
@pytest.mark.parametrize(
    "base_unit, goal, max_loss",
    [(0.0004, 0.1, 50), (0.0002, 0.02, 0.5), (0.0001, 0.02, 0.5), (2e-5, 0.01, 0.1), (1e-5, 0.01, 0.05),
     (1 / 2400, 0.1, 50), (Fraction(1, 2400), 0.1, 50), (Decimal("0.0004"), 1, 50)],
)
def test_tiny_base_units_play_to_an_end_as_the_plain_rules_do(Kordo, base_unit, goal, max_loss):
    for seed in range(3):
        random.seed(seed)
        expected = reference.simulate(base_unit, 100, goal, max_loss)
        state = random.getstate()
        random.seed(seed)
        assert Kordo.Kordo_Simulator(base_unit, 100, goal, max_loss) == expected
        assert random.getstate() == state


@pytest.mark.parametrize(
    "spins, max_loss, answer",
    [
        ([0] * 15 + [4] * 5, 1, "yes"),  # level 16 wins both positions of a spin
        ([0] * 12 + [6] + [0] * 12 + [4] * 3 + [0] * 20, 0.01, "no"),  # level 13's street only makes up its stake
    ],
)
def test_a_session_at_five_ten_millionths_moves_from_level_13(scripted, spins, max_loss, answer):
    session, played = reference.play(5e-7, 100, 0.01, max_loss, lambda a, b, numbers=iter(spins): next(numbers))
    assert scripted(spins, 5e-7, 100, 0.01, max_loss) == (answer, played)
    assert session.reached_goal() is (answer == "yes")


@pytest.mark.parametrize("money", [(100.0, 1, 50), (100, 1, 50.0)])
def test_a_decimal_base_unit_meets_float_money_in_the_arithmetic(Kordo, money):
    with pytest.raises(TypeError) as caught:
        Kordo.Kordo_Simulator(Decimal("0.0004"), *money)
    with pytest.raises(TypeError) as expected:
        reference.simulate(Decimal("0.0004"), *money)
    assert str(caught.value) == str(expected.value)


@pytest.mark.parametrize(
    "arguments, error",
    [(("1", 100, 10, 50), TypeError), ((1, "100", 10, 50), TypeError), ((None, 100, 10, 50), TypeError)],
)
def test_bad_settings_raise_the_interpreters_error(Kordo, arguments, error):
    with pytest.raises(error):
        Kordo.Kordo_Simulator(*arguments)


def test_replaced_or_missing_helpers_are_used_or_reported(Kordo, monkeypatch):
    monkeypatch.setattr(Kordo, "pick", lambda numbers, index: list(range(37)))  # every number wins
    assert Kordo.Kordo_Simulator(1, 100, 1, 50) == "yes"
    monkeypatch.delattr(Kordo, "pick")
    with pytest.raises(NameError, match="name 'pick' is not defined"):
        Kordo.Kordo_Simulator(1, 100, 1, 50)


money = st.one_of(
    st.integers(min_value=-50, max_value=300),
    st.floats(min_value=-50, max_value=300, allow_nan=False).map(lambda x: round(x, 3)),
    st.sampled_from([0.125, 2.675, 0.005, 1.005, 0.1, 0.3]),
)


@settings(max_examples=60, deadline=None)
@given(
    base_unit=st.one_of(st.integers(1, 20), st.sampled_from([0.05, 0.1, 0.125, 0.15, 0.2, 2.675, 0.5])),
    initial_balance=money,
    goal=money,
    max_loss=money,
    seed=st.integers(0, 2**32 - 1),
)
def test_seeded_sessions_match_the_plain_rules(Kordo, base_unit, initial_balance, goal, max_loss, seed):
    random.seed(seed)
    expected = reference.simulate(base_unit, initial_balance, goal, max_loss)
    state = random.getstate()
    random.seed(seed)
    assert Kordo.Kordo_Simulator(base_unit, initial_balance, goal, max_loss) == expected
    assert random.getstate() == state
