"""The probability estimate and the base-unit search, with the simulator replaced by name."""

import itertools
import random
import re
import traceback

import pytest

import reference

PROBABILITY_LINE = "Please wait while calculating the probability ...\n"
SEARCH_LINE = "Please wait while calculating the optimal base unit ...\n"


@pytest.fixture
def simulator(Kordo, monkeypatch, capsys):
    """Replaces Kordo_Simulator by a script of answers; records each call and what was printed before it."""
    calls = []

    def install(answers):
        answers = iter(answers)

        def replacement(*arguments):
            calls.append((arguments, capsys.readouterr().out))
            return next(answers)

        monkeypatch.setattr(Kordo, "Kordo_Simulator", replacement)
        return calls

    return install


@pytest.mark.parametrize(
    "answers, percentage",
    [
        (["yes"] * 537 + ["no"] * 463, 53.7),
        (itertools.repeat("yes"), 100.0),
        (itertools.repeat("no"), 0.0),
        (itertools.cycle(["Yes", True, 1, "yes ", b"yes", None]), 0.0),  # only the exact string counts
        (["yes"] * 3 + ["no"] * 997, 0.3),
    ],
)
def test_estimate_counts_exact_yes_answers(Kordo, simulator, capsys, answers, percentage):
    calls = simulator(answers)
    got = Kordo.Kordo_Percentage(1, 100, 10, 50)
    assert got == percentage and type(got) is float
    assert len(calls) == 1000 and calls[0] == ((1, 100, 10, 50), PROBABILITY_LINE)
    assert all(out == "" for _, out in calls[1:]) and capsys.readouterr().out == ""


def test_estimate_adds_what_the_comparison_gives(Kordo, simulator):
    class Weighted:
        def __eq__(self, other):
            return 2  # `result += answer == "yes"` adds 2

    simulator(itertools.repeat(Weighted()))
    assert Kordo.Kordo_Percentage(1, 100, 10, 50) == 200.0


def test_estimate_looks_the_simulator_up_at_every_repetition(Kordo, monkeypatch):
    count = itertools.count()

    def first(*arguments):
        if next(count) == 99:
            monkeypatch.setattr(Kordo, "Kordo_Simulator", lambda *arguments: "yes")
        return "no"

    monkeypatch.setattr(Kordo, "Kordo_Simulator", first)
    assert Kordo.Kordo_Percentage(1, 100, 10, 50) == 90.0


def test_estimate_inputs_reach_the_sessions_unrounded(Kordo, simulator):
    calls = simulator(itertools.repeat("no"))
    Kordo.Kordo_Percentage(0.125, 100.456, 10.005, 50.015)
    assert {arguments for arguments, _ in calls} == {(0.125, 100.456, 10.005, 50.015)}


@pytest.mark.parametrize(
    "base_unit, message",
    [(0, "base_unit must be greater than 0"), (1e-7, reference.TOO_SMALL)],
)
def test_estimate_ends_at_the_first_failing_session(Kordo, capsys, base_unit, message):
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$") as caught:
        Kordo.Kordo_Percentage(base_unit, 100, 10, 50)
    assert capsys.readouterr().out == PROBABILITY_LINE
    names = [frame.name for frame in traceback.extract_tb(caught.value.__traceback__)]
    assert names[-2:] == ["Kordo.Kordo_Percentage", "Kordo.Kordo_Simulator"]


def test_estimate_of_the_real_simulator_on_the_edges(Kordo):
    assert Kordo.Kordo_Percentage(1, 100, 0, 50) == 100.0  # no session plays a spin
    assert Kordo.Kordo_Percentage(1, 100, 10, 1) == 0.0


@pytest.fixture
def search(Kordo, host, monkeypatch, capsys):
    """Runs the search over `candidates` with a simulator that answers "yes" for the units in `winners`."""

    def run(candidates, winners=(), limits=(100, 10, 50)):
        simulated = []

        def simulator(base_unit, *rest):
            simulated.append(base_unit)
            return "yes" if base_unit in winners else "no"

        monkeypatch.setattr(Kordo, "Kordo_Simulator", simulator)
        host.answers["get_base_units"] = candidates
        chosen = Kordo.Kordo_Optimal_Base_Unit("casino", "table", "EUR", *limits)
        assert host.log == [("get_base_units", ("casino", "table", "EUR"))]
        assert capsys.readouterr().out == SEARCH_LINE
        return chosen, sorted(set(simulated), key=simulated.index)

    return run


@pytest.mark.parametrize(
    "candidates, winners, chosen, simulated",
    [
        ([1, 2, 5], {2}, (2, 100.0), [1, 2, 5]),
        ([1, 2, 5], {2, 5}, (2, 100.0), [1, 2, 5]),  # a tie goes to the earlier candidate
        ([1, 2], set(), (1, 0.0), [1, 2]),
        ([20, 2], set(), (20, 0.0), [2]),  # 20 > goal: not simulated, still first with 0.0
        ([0, -1, 0.5], {0, -1}, (0, 0.0), [0.5]),  # units that are not above 0 are not simulated
        # nor ones whose stakes round to 0.00 up to level 14; those that stake a cent sooner are
        ([1e-9, 2e-7, 0.0004, 1e-5], {1e-9, 2e-7, 0.0004, 1e-5}, (0.0004, 100.0), [0.0004, 1e-5]),
        ((3, 4), {4}, (4, 100.0), [3, 4]),
    ],
)
def test_search_picks_the_first_best_candidate(search, candidates, winners, chosen, simulated):
    got, ran = search(candidates, winners)
    assert got == chosen and type(got[1]) is float
    assert ran == simulated


def test_search_plays_a_tiny_base_unit_as_the_estimate_does(Kordo, host, capsys):
    # exactly 87.0% against 58.2%: a thousand sessions tell them apart
    host.answers["get_base_units"] = [0.0004, 1]
    random.seed(11)
    chosen = Kordo.Kordo_Optimal_Base_Unit("casino", "table", "EUR", 11, 2, 21)
    state = random.getstate()
    random.seed(11)
    estimates = [Kordo.Kordo_Percentage(unit, 11, 2, 21) for unit in (0.0004, 1)]
    assert random.getstate() == state
    assert chosen == (0.0004, estimates[0]) and estimates[0] > estimates[1]
    assert capsys.readouterr().out == SEARCH_LINE + 2 * PROBABILITY_LINE


def test_search_takes_a_unit_equal_to_every_limit_as_eligible(search):
    assert search([5, 5.01], {5, 5.01}, limits=(5, 5, 5)) == ((5, 100.0), [5])


def test_search_returns_the_hosts_own_object(search):
    unit = 2.5
    got, _ = search([unit], {unit})
    assert got[0] is unit


@pytest.mark.parametrize(
    "candidates, error, message",
    [
        ([], ValueError, "max() iterable argument is empty"),
        (lambda *arguments: (u for u in [1, 2]), TypeError, "'generator' object is not subscriptable"),
        ([1, None], TypeError, "'<=' not supported between instances of 'NoneType' and 'int'"),
    ],
)
def test_search_failures(Kordo, host, monkeypatch, candidates, error, message):
    monkeypatch.setattr(Kordo, "Kordo_Simulator", lambda *arguments: "no")
    host.answers["get_base_units"] = candidates
    with pytest.raises(error) as caught:
        Kordo.Kordo_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50)
    assert str(caught.value) == message
    assert traceback.extract_tb(caught.value.__traceback__)[-1].name == "Kordo.Kordo_Optimal_Base_Unit"


def test_search_stops_at_the_hosts_failure(Kordo, host):
    def refuse(*arguments):
        raise ConnectionError("table closed")

    host.answers["get_base_units"] = refuse
    with pytest.raises(ConnectionError, match="table closed"):
        Kordo.Kordo_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50)
