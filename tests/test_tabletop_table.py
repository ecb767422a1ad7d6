"""The simulated table on its own: chips, positions, bets, payouts, the betting window, the wheel."""

import random
from math import gcd, inf

import pytest
from hypothesis import given, settings, strategies as st

from kordo_tabletop import SpinsRanOut, Table, TableError, VirtualClock, cents, corner, street, units


@pytest.fixture
def table():
    """A table with 100 on it, the default chips and a window of 15 s betting and 10 s spinning."""
    return Table(100, seed=1)


def bet(table, chip, *positions):
    table.select(chip)
    for position in positions:
        table.lay(position)


def seed_showing(number):
    """A wheel seed whose first spin shows `number`."""
    return next(s for s in range(10_000) if random.Random(s).randint(0, 36) == number)


@pytest.mark.parametrize(("amount", "expected"), [
    (0.3, {0.2: 1, 0.1: 1}),
    (0.7, {0.5: 1, 0.2: 1}),
    (4, {2: 2}),
    (37.8, {25: 1, 10: 1, 2: 1, 0.5: 1, 0.2: 1, 0.1: 1}),
    (0, {}),
])
def test_combination_is_the_fewest_chips_largest_first(table, amount, expected):
    counts = table.combination(amount)
    assert counts == expected
    assert list(counts) == sorted(counts, reverse=True)
    assert all(type(count) is int for count in counts.values())


def test_combination_beats_greedy_where_greedy_is_not_fewest():
    # Greedy would take 25 + 1 + 1 + 1 + 1 + 1 for 30.
    assert Table(100, chips=(1, 10, 25)).combination(30) == {10: 3}


def table_method(want: int, chips: list[int]) -> dict:
    """The plain way: the fewest chips for every total up to the amount, then the most of each larger chip."""
    step = gcd(*chips)
    if want % step:
        return {}
    fewest = [0] + [inf] * (want // step)
    for total in range(1, len(fewest)):
        fewest[total] = min((fewest[total - chip // step] + 1 for chip in chips if chip // step <= total), default=inf)
    if fewest[-1] == inf:
        return {}
    counts, rest = {}, len(fewest) - 1
    for chip in chips:
        while chip // step <= rest and fewest[rest - chip // step] == fewest[rest] - 1:
            counts[chip] = counts.get(chip, 0) + 1
            rest -= chip // step
    return counts


@settings(max_examples=400, deadline=None)
@given(chips=st.lists(st.integers(1, 3000), min_size=1, max_size=7, unique=True), want=st.integers(0, 6000))
def test_combination_is_the_table_methods_answer(chips, want):
    table = Table(100, chips=[chip / 100 for chip in chips], position_limit=100)
    expected = {units(chip): count for chip, count in table_method(want, sorted(chips, reverse=True)).items()}
    if expected or want == 0:
        assert table.combination(units(want)) == expected
    else:
        with pytest.raises(TableError, match="cannot be made from the chips"):
            table.combination(units(want))


@pytest.mark.parametrize(("chips", "amount", "expected"), [
    ((0.1, 100000), 100000, {100000: 1}),
    ((0.1, 100000), 99999.9, {0.1: 999999}),
    ((0.1, 0.2, 0.5, 1, 2, 5, 10, 25, 100), 10**11 + 37.8, {100: 10**9, 25: 1, 10: 1, 2: 1, 0.5: 1, 0.2: 1, 0.1: 1}),
    ((3, 7, 10), 10**11 + 1, {10: 10**10 - 2, 7: 3}),
])
def test_combination_of_large_amounts(chips, amount, expected):
    assert Table(100, chips=chips, position_limit=10**12).combination(amount) == expected


@pytest.mark.parametrize(("amount", "error"), [
    (0.05, "cannot be made from the chips"),
    (0.123, "is not a whole number of cents"),
    (100.1, "one position takes 0 to 100.00"),
    (-1, "one position takes"),
    ("1", "must be a number"),
])
def test_combination_refuses_what_the_chips_cannot_make(table, amount, error):
    with pytest.raises((TableError, ValueError, TypeError), match=error):
        table.combination(amount)


@pytest.mark.parametrize("lowest", [1, 2, 4, 5, 8, 13, 20, 25, 31, 32])
def test_a_corner_covers_its_square(lowest):
    assert corner(lowest).numbers == (lowest, lowest + 1, lowest + 3, lowest + 4)


@pytest.mark.parametrize("lowest", [0, 3, 6, 33, 34, 36, 37, -1, 1.0, True, "1", None])
def test_there_is_no_corner_outside_the_layout_or_in_the_right_column(lowest):
    with pytest.raises(ValueError, match="no corner"):
        corner(lowest)


@pytest.mark.parametrize(("ordinal", "numbers"), [(1, (1, 2, 3)), (2, (4, 5, 6)), (12, (34, 35, 36))])
def test_a_street_covers_its_row(ordinal, numbers):
    assert street(ordinal).numbers == numbers


@pytest.mark.parametrize("ordinal", [0, 13, 2.0, False, "2"])
def test_there_are_twelve_streets(ordinal):
    with pytest.raises(ValueError, match="no street"):
        street(ordinal)


def test_each_chip_laid_leaves_the_balance(table):
    bet(table, 0.5, corner(1), street(2), corner(1))
    assert table.on_table == {corner(1): 100, street(2): 50}
    assert table.balance == cents(98.5)


@pytest.mark.parametrize(("chip", "error"), [(0.3, "no chip of 0.3"), (None, "must be a number")])
def test_only_the_tables_chips_can_be_selected(table, chip, error):
    with pytest.raises((TableError, TypeError), match=error):
        table.select(chip)


def test_a_chip_must_be_selected_before_a_bet(table):
    with pytest.raises(TableError, match="no chip is selected"):
        table.lay(corner(1))


def test_the_table_refuses_a_bet_its_balance_cannot_cover():
    table = Table(1)
    bet(table, 0.5, corner(1), street(2))
    with pytest.raises(TableError, match="balance of 0.00 cannot cover 0.50"):
        table.lay(corner(8))
    assert table.balance == 0 and table.on_table == {corner(1): 50, street(2): 50}


def test_the_table_refuses_a_position_over_its_limit():
    table = Table(100, position_limit=2)
    bet(table, 1, corner(1), corner(1))
    with pytest.raises(TableError, match="corner 1 would carry more than the table limit of 2.00"):
        table.double()
    assert table.on_table == {corner(1): 200} and table.balance == cents(98)


def test_double_doubles_every_bet(table):
    bet(table, 0.1, corner(1), street(2))
    bet(table, 0.2, corner(8), street(4))
    table.double()
    assert table.on_table == {corner(1): 20, street(2): 20, corner(8): 40, street(4): 40}
    assert table.balance == cents(98.8)


def test_repeat_lays_the_last_bets_again_even_after_a_spin_without_bets(table):
    bet(table, 0.2, corner(13), street(6))
    table.wait_for_close()
    table.wait_for_bets()
    table.wait_for_close()     # a spin with no bets goes by
    table.wait_for_bets()
    table.repeat()
    assert table.on_table == {corner(13): 20, street(6): 20}
    table.double()
    table.wait_for_close()
    table.wait_for_bets()
    table.repeat()
    assert table.on_table == {corner(13): 40, street(6): 40}


def test_repeat_before_any_spin_lays_nothing(table):
    table.repeat()
    assert table.on_table == {} and table.balance == cents(100)


@pytest.mark.parametrize(("number", "returned"), [
    (1, 9 * 100),          # corner 1 alone, 8 to 1 with the stake
    (6, 12 * 100),         # street 2 alone, 11 to 1 with the stake
    (4, 21 * 100),         # both
    (0, 0),
    (36, 0),
])
def test_payouts_return_the_winning_stakes_and_take_the_losing_ones(number, returned):
    table = Table(100, seed=seed_showing(number))
    bet(table, 1, corner(1), street(2))
    table.wait_for_close()
    table.wait_for_bets()
    assert table.number(1) == number
    spin, = table.spins
    assert (spin.number, spin.staked, spin.returned) == (number, 200, returned)
    assert table.balance == spin.balance == cents(98) + returned


def test_the_betting_window_opens_closes_and_pays_on_the_clock(table):
    clock = table.clock
    assert table.wait_for_bets() and clock.time() == 0     # open now: no wait
    bet(table, 0.1, corner(1))
    clock.sleep(1)
    assert table.wait_for_close()
    assert 15 <= clock.time() < 15.01
    with pytest.raises(TableError, match="betting on spin 0 has closed"):
        table.lay(street(2))
    assert table.spins[0].carried == {corner(1): 10} and table.spins[0].number is None
    assert table.wait_for_bets()
    assert 25 <= clock.time() < 25.01
    assert table.spins[0].number == table.number(1)
    assert table.on_table == {}
    assert table.wait_for_bets() and 25 <= clock.time() < 25.01


def test_the_table_catches_up_with_spins_that_went_by(table):
    table.clock.sleep(25 * 3 + 1)
    assert table.number(3) == table.numbers[0]
    assert len(table.numbers) == 3 and [spin.index for spin in table.spins] == [0, 1, 2]


def test_a_wait_beyond_the_limit_gives_up_and_answers_false():
    table = Table(100, wait_limit=5)
    assert not table.wait_for_close()
    assert table.clock.time() == 5
    table.clock.sleep(10)
    assert table.wait_for_close()
    assert not table.wait_for_bets()
    assert table.clock.time() == 20


def test_a_real_clock_can_drive_the_window():
    import time

    table = Table(100, clock=time, betting_seconds=0.05, spinning_seconds=0.05)
    assert table.wait_for_close() and table.wait_for_bets()
    assert len(table.numbers) == 1


def test_a_table_with_a_history_keeps_only_the_latest_spins():
    table = Table(100, seed=7, history=2)
    everything = Table(100, seed=7)
    for kept in (table, everything):
        kept.clock.sleep(25 * 5 + 1)
        kept.wait_for_bets()
    assert list(table.numbers) == list(everything.numbers)[-2:] and [spin.index for spin in table.spins] == [3, 4]
    assert table.number(2) == everything.number(2)
    with pytest.raises(TableError, match="no result 3 back: 5 spins have been paid, of which the table keeps 2"):
        table.number(3)


def test_result_before_any_spin_is_refused(table):
    with pytest.raises(TableError, match="no result 1 back: 0 spins"):
        table.number(1)


def test_the_wheel_has_its_own_seeded_generator():
    state = random.getstate()
    first, second = Table(100, seed=7), Table(100, seed=7)
    for table in (first, second):
        table.clock.sleep(25 * 50)
        table.wait_for_bets()
    assert len(first.numbers) == 50 and first.numbers == second.numbers
    assert len(set(first.numbers)) > 10 and all(0 <= n <= 36 for n in first.numbers)
    assert random.getstate() == state


def test_a_wheel_on_recorded_numbers_shows_them_in_order_then_runs_out():
    state = random.getstate()
    table = Table(100, recorded=iter([4, 0, 36]))
    table.clock.sleep(25 * 3 + 1)
    assert table.wait_for_bets() and list(table.numbers) == [4, 0, 36]
    table.clock.sleep(25)
    with pytest.raises(SpinsRanOut, match="the recorded numbers ran out after 3 spins"):
        table.wait_for_bets()
    assert random.getstate() == state


@pytest.mark.parametrize(("options", "message"), [
    ({"recorded": [1], "seed": 3}, "the wheel is seeded or shows recorded numbers, not both"),
    ({"recorded": [2, 37]}, "the recorded number 37 is not a winning number 0 to 36"),
    ({"recorded": [True]}, "the recorded number True is not a winning number 0 to 36"),
])
def test_a_wheel_shows_no_number_but_a_recorded_winning_one(options, message):
    with pytest.raises(ValueError, match=message):
        table = Table(100, **options)
        table.clock.sleep(25 * 2 + 1)
        table.wait_for_bets()


def test_limits_and_base_units():
    table = Table(100, chips=(0.5, 1, 5, 25), position_limit=20)
    assert table.limits() == (0.5, 25, 20)
    assert table.base_units() == [0.5, 1, 5]


@pytest.mark.parametrize("settings", [
    {"chips": ()}, {"chips": (0, 1)}, {"position_limit": 0.05}, {"betting_seconds": 0},
    {"spinning_seconds": float("inf")}, {"wait_limit": -1}, {"history": 0},
])
def test_a_table_needs_sensible_settings(settings):
    with pytest.raises(ValueError):
        Table(100, **settings)


def test_clock_refuses_to_go_back():
    with pytest.raises(ValueError):
        VirtualClock().sleep(-1)
