"""Bet placement level by level, the chip placement, and the stake step."""

import pytest

AT = ("Evo", "T1")
REPEAT = ("click_at_repeat", AT + (1000, "v2"))
SETTLE = ("sleep", (0.2,))
DOUBLE = ("click_at_double", AT + (1000, "v2"))


def chips(amount, balance, corner, street, pause):
    return [
        ("find_best_combination", AT + ("EUR", amount, "v2")),
        ("click_at_base_unit", AT + ("EUR", amount, balance, 1000, "v2")),
        ("click_on_square", AT + (corner,)),
        ("click_on_triple", AT + (street,)),
        ("sleep", (pause,)),
    ]


def placements(log):
    """Per pass, the calls between the table's answer and the one-second pause."""
    found = []
    for calls in log.passes():
        if [name for name, *_ in calls[1:2]] == ["can_I_bet"] and ("sleep", (1,)) in calls:
            found.append(calls[2 : calls.index(("sleep", (1,)))])
    return found


@pytest.fixture
def deep(live):
    """Room for seven lost spins in a row: 1000 to play with."""
    live.settings.update(initial_balance=1000, max_loss=1000)
    return live


# Reached by losing every spin before, so `repeat` is false; the balance is the one before the stake.
LEVELS = {
    1: chips(1.0, 1000, 1, 2, 0.01),
    2: [REPEAT, SETTLE] + chips(1.0, 998, 8, 4, 0.01),
    3: [REPEAT, SETTLE] + chips(1, 994, 13, 6, 0.2) + [DOUBLE],
    4: [REPEAT, SETTLE] + chips(2, 982, 20, 8, 0.2) + [DOUBLE],
    5: [REPEAT, SETTLE] + chips(4, 950, 25, 10, 0.01),
    6: [REPEAT, SETTLE, DOUBLE],
    7: [REPEAT, SETTLE, DOUBLE],
}


@pytest.mark.parametrize("level", LEVELS)
def test_each_level_after_a_lost_spin(deep, typed, level):
    deep.results(*[0] * level)
    deep.open_for(level)
    deep.play()
    assert typed(placements(deep.host.log)[level - 1]) == typed(LEVELS[level])


@pytest.mark.parametrize("level", LEVELS)
def test_each_level_after_a_win_below_the_mark(deep, typed, Kordo, monkeypatch, level):
    """A win that pays nothing stays below the mark: `repeat` is set and the level kept."""
    monkeypatch.setattr(Kordo, "level_amount", lambda level: 0)
    deep.results(*[0] * (level - 1), 1, 0)
    deep.open_for(level + 1)
    deep.play()
    repeated = placements(deep.host.log)[level]
    if level == 1:
        assert typed(repeated) == typed(chips(1.0, 998, 1, 2, 0.01))
    else:
        # the repeat control alone, and no pause before the stake step
        assert repeated == [REPEAT]


@pytest.mark.parametrize(
    "casino, settle",
    [("Stake_us", 0.5), ("stake_us", 0.2), ("Stake_us ", 0.2), ("Evo", 0.2)],
)
def test_the_settle_pause_is_longer_at_Stake_us_only(deep, casino, settle):
    deep.host.answers["find_best_combination"] = {5: 1, 1: 2}
    deep.results(0, 0, 0)
    deep.open_for(3)
    deep.play(casino=casino)
    at_level_3 = placements(deep.host.log)[2]
    assert [args for name, args in at_level_3 if name == "sleep"] == [(settle,)] * 4


def test_two_chip_values_each_selected_once_then_laid_in_pairs(live):
    live.host.answers["find_best_combination"] = {5: 1, 1: 2}
    live.results(0)
    live.open_for(1)
    live.play()
    (placed,) = placements(live.host.log)
    assert [(name, args[3:4]) for name, args in placed] == [
        ("find_best_combination", (1.0,)),
        ("click_at_base_unit", (5,)),
        ("click_on_square", ()),
        ("click_on_triple", ()),
        ("sleep", ()),
        ("click_at_base_unit", (1,)),
        ("click_on_square", ()),
        ("click_on_triple", ()),
        ("sleep", ()),
        ("click_on_square", ()),
        ("click_on_triple", ()),
        ("sleep", ()),
    ]


@pytest.mark.parametrize(
    "level, placed",
    [
        (1, [("find_best_combination", AT + ("EUR", 1.0, "v2"))]),
        (3, [REPEAT, SETTLE, ("find_best_combination", AT + ("EUR", 1, "v2")), DOUBLE]),
    ],
)
def test_an_empty_combination_lays_no_chip(deep, level, placed):
    deep.host.answers["find_best_combination"] = {}
    deep.results(*[0] * level)
    deep.open_for(level)
    deep.play()
    assert placements(deep.host.log)[level - 1] == placed


def test_a_count_of_zero_selects_the_chip_and_clicks_nothing(live):
    live.host.answers["find_best_combination"] = {1: 0}
    live.results(0)
    live.open_for(1)
    live.play()
    assert [name for name, _ in placements(live.host.log)[0]] == ["find_best_combination", "click_at_base_unit"]


class Combination:
    """A host mapping whose items are given as they are."""

    def __init__(self, *items):
        self.pairs = items

    def items(self):
        return iter(self.pairs)


class RefusesIteration:
    def __iter__(self):
        raise TypeError("no pairs today")


class Sequence:
    """Iterable through __getitem__ alone, as the interpreter's unpacking allows."""

    def __init__(self, *values):
        self.values = values

    def __getitem__(self, i):
        return self.values[i]


def unpack_two(value):
    chip, count = value
    return chip, count


def interpreters_refusal(call):
    with pytest.raises(TypeError) as caught:
        call()
    return str(caught.value)


@pytest.mark.parametrize(
    "pairs, error, message",
    [
        ([(5,)], ValueError, "need more than 1 value to unpack"),
        ([()], ValueError, "need more than 0 values to unpack"),
        ([Sequence(5)], ValueError, "need more than 1 value to unpack"),
        ([(5, 1), (2, 1, 1)], ValueError, "too many values to unpack (expected 2)"),
        ([iter(range(9))], ValueError, "too many values to unpack (expected 2)"),
        # the interpreter's own refusals of what cannot be unpacked, or counted by range, as the
        # running interpreter words them
        ([5], TypeError, interpreters_refusal(lambda: unpack_two(5))),
        ([None], TypeError, interpreters_refusal(lambda: unpack_two(None))),
        ([RefusesIteration()], TypeError, "no pairs today"),
        ([(5, 1.0)], TypeError, interpreters_refusal(lambda: range(1.0))),
        ([(5, "2")], TypeError, interpreters_refusal(lambda: range("2"))),
    ],
)
def test_a_chip_pair_that_is_not_a_pair_of_value_and_count_ends_the_session(live, pairs, error, message):
    live.host.answers["find_best_combination"] = Combination(*pairs)
    live.results(0)
    with pytest.raises(error) as caught:
        live.play()
    assert str(caught.value) == message
    # clicks made stay made; the stake step and everything after it do not run
    assert ("sleep", (1,)) not in live.host.log
    assert "save_data" not in live.host.log.names()


@pytest.mark.parametrize(
    "chip_pairs",
    [[[5, 2]], [(7, 1)], [iter([3, 1])], [Sequence(3, 1)]],
)
def test_any_iterable_of_two_is_a_pair(live, chip_pairs):
    live.host.answers["find_best_combination"] = Combination(*chip_pairs)
    live.results(0)
    live.open_for(1)
    live.play()
    assert len(live.host.log.args_of("click_at_base_unit")) == 1
