"""Every published function, called over and over on its main path and on each way it fails,
keeps nothing: no allocated block and no reference to what it was handed."""

import contextlib
import os
import random
import sys
import types
from decimal import Decimal

import pytest

import kordo_odds
from leakcheck import assert_no_leak, growth, require_counting
from reference import CODE1, TARGET, WINNING_CORNERS_1

BASE_UNIT = 0.15  # floats are not immortal, so a kept reference shows in their count
BALANCE = 250.456
BASE_UNITS = [1, 0.5, 500]
WATCHED = (WINNING_CORNERS_1, BASE_UNIT, BALANCE, BASE_UNITS)
LEVELS = [0, 1, 2, 3, 4, 5, 6, 7, 7.0, 5.5, 100, True]


class RoundFails:
    def __round__(self, digits=None):
        raise ArithmeticError("no round")


class EqualityFails:
    def __eq__(self, other):
        raise LookupError("no ==")


def refuse(*arguments):
    raise ConnectionError("table closed")


def wrapped_random():
    """The interpreter's generator behind a namespace, so the simulator takes its object path;
    with `random` as imported and settings in its range, it runs natively."""
    return types.SimpleNamespace(randint=random._inst.randint)


def patch(name, value):
    return lambda Kordo, host, monkeypatch: monkeypatch.setattr(Kordo, name, value)


def remove(name):
    return lambda Kordo, host, monkeypatch: monkeypatch.delattr(Kordo, name)


def answer(operation, value):
    return lambda Kordo, host, monkeypatch: host.answers.__setitem__(operation, value)


def random_path(path):
    def setup(Kordo, host, monkeypatch):
        if path == "wrapped":
            monkeypatch.setattr(Kordo, "random", wrapped_random())

    return setup


def case(id, call, expect=None, setup=None, loops=10):
    return pytest.param(call, expect, setup, loops, id=id)


def on_both_paths(setup=None):
    def setup_path(path):
        def both(Kordo, host, monkeypatch):
            random_path(path)(Kordo, host, monkeypatch)
            if setup:
                setup(Kordo, host, monkeypatch)

        return both

    return setup_path


NUMBER_PATHS = [
    case(f"{id} (random {path})", call, expect, setup(path), loops)
    for path in ("as imported", "wrapped")
    for id, call, expect, setup, loops in [
        ("Kordo_Simulator", lambda K: K.Kordo_Simulator(1, 100, 10, 50), None, on_both_paths(), 10),
        ("Kordo_Simulator float settings", lambda K: K.Kordo_Simulator(BASE_UNIT, BALANCE, 5, 20.005), None,
         on_both_paths(), 10),
        ("Kordo_Simulator by keyword",
         lambda K: K.Kordo_Simulator(max_loss=50, goal=0, initial_balance=100, base_unit=1),
         None, on_both_paths(), 10),
        ("Kordo_Simulator huge int settings", lambda K: K.Kordo_Simulator(1, 10**30, 10, 50), None, on_both_paths(),
         10),
        ("Kordo_Simulator round fails", lambda K: K.Kordo_Simulator(1, RoundFails(), 10, 50), ArithmeticError,
         on_both_paths(), 10),
        ("Kordo_Simulator round of the goal fails", lambda K: K.Kordo_Simulator(1, 100, RoundFails(), 50),
         ArithmeticError, on_both_paths(), 10),
        ("Kordo_Percentage", lambda K: K.Kordo_Percentage(1, 100, 1, 50), None, on_both_paths(), 1),
        ("Kordo_Optimal_Base_Unit", lambda K: K.Kordo_Optimal_Base_Unit("c", "t", "EUR", 100, 1, 50), None,
         on_both_paths(answer("get_base_units", BASE_UNITS)), 1),
    ]
]

CASES = [
    case("pick", lambda K: K.pick(WINNING_CORNERS_1, 3)),
    case("pick by keyword", lambda K: K.pick(corners=WINNING_CORNERS_1, k=9.5)),
    case("pick without length", lambda K: K.pick(5, 1), TypeError),
    case("pick unsliceable", lambda K: K.pick({1, 2}, 1), TypeError),
    case("pick k not comparable", lambda K: K.pick(WINNING_CORNERS_1, "2"), TypeError),
    case("pick float stop", lambda K: K.pick(WINNING_CORNERS_1, 0.5), TypeError),
    case("pick flat entries", lambda K: K.pick([1, 2], 2), TypeError),
    case("pick without chain", lambda K: K.pick(WINNING_CORNERS_1, 1), NameError, remove("chain")),
    case("pick three arguments", lambda K: K.pick(WINNING_CORNERS_1, 1, 2), TypeError),
    case("pick one given", lambda K: K.pick(corners=WINNING_CORNERS_1), TypeError),
    case("pick multiple values", lambda K: K.pick(WINNING_CORNERS_1, 1, k=2), TypeError),
    case("pick unexpected keyword", lambda K: K.pick(WINNING_CORNERS_1, 1, x=2), TypeError),
    case("level_amount", lambda K: [K.level_amount(n) for n in LEVELS]),
    case("level_bet_amount", lambda K: [K.level_bet_amount(n) for n in LEVELS]),
    case("level_amount of a string", lambda K: K.level_amount("3"), TypeError),
    case("level_bet_amount of None", lambda K: K.level_bet_amount(None), TypeError),
    case("level_amount whose == fails", lambda K: K.level_amount(EqualityFails()), LookupError),
    case("level_bet_amount by keyword", lambda K: K.level_bet_amount(level=2), TypeError),
    *NUMBER_PATHS,
    case("Kordo_Simulator base unit 0", lambda K: K.Kordo_Simulator(0, 100, 10, 50), ValueError),
    case("Kordo_Simulator string base unit", lambda K: K.Kordo_Simulator("1", 100, 10, 50), TypeError),
    case("Kordo_Simulator pick fails", lambda K: K.Kordo_Simulator(1, 100, 10, 50), ConnectionError,
         patch("pick", refuse)),
    case("Kordo_Simulator pick missing", lambda K: K.Kordo_Simulator(1, 100, 10, 50), NameError, remove("pick")),
    case("Kordo_Simulator odd pick", lambda K: K.Kordo_Simulator(1, 100, 10, 50), TypeError,
         patch("pick", lambda *a: None)),
    case(
        "Kordo_Simulator randint fails",
        lambda K: K.Kordo_Simulator(1, 100, 10, 50),
        ConnectionError,
        patch("random", types.SimpleNamespace(randint=refuse)),
    ),
    case(
        "Kordo_Simulator odd level_bet_amount",
        lambda K: K.Kordo_Simulator(1, 100, 10, 50),
        TypeError,
        patch("level_bet_amount", lambda level: "x"),
    ),
    case("Kordo_Simulator three arguments", lambda K: K.Kordo_Simulator(1, 100, 10), TypeError),
    case("Kordo_Simulator unexpected keyword", lambda K: K.Kordo_Simulator(1, 100, 10, goal=5), TypeError),
    case("Kordo_Percentage no spin", lambda K: K.Kordo_Percentage(BASE_UNIT, BALANCE, 0, 50), loops=2),
    case("Kordo_Percentage simulator fails", lambda K: K.Kordo_Percentage(1, 100, 1, 50), ConnectionError,
         patch("Kordo_Simulator", refuse)),
    case("Kordo_Percentage simulator missing", lambda K: K.Kordo_Percentage(1, 100, 1, 50), NameError,
         remove("Kordo_Simulator")),
    case("Kordo_Percentage round fails", lambda K: K.Kordo_Percentage(1, RoundFails(), 1, 50), ArithmeticError),
    case("Kordo_Percentage by keyword, one missing", lambda K: K.Kordo_Percentage(1, goal=1, max_loss=5), TypeError),
    case("Kordo_Optimal_Base_Unit host fails", lambda K: K.Kordo_Optimal_Base_Unit("c", "t", "EUR", 100, 1, 50),
         ConnectionError, answer("get_base_units", refuse)),
    case("Kordo_Optimal_Base_Unit None candidate", lambda K: K.Kordo_Optimal_Base_Unit("c", "t", "EUR", 100, 1, 50),
         TypeError, answer("get_base_units", [None])),
    case("Kordo_Optimal_Base_Unit no candidate", lambda K: K.Kordo_Optimal_Base_Unit("c", "t", "EUR", 100, 1, 50),
         ValueError, answer("get_base_units", [])),
    case("Kordo_Optimal_Base_Unit generator", lambda K: K.Kordo_Optimal_Base_Unit("c", "t", "EUR", 100, 0, 50),
         TypeError, answer("get_base_units", lambda *a: (u for u in [1, 2]))),
    case("Kordo_Optimal_Base_Unit seven arguments", lambda K: K.Kordo_Optimal_Base_Unit("c", "t", "EUR", 1, 2, 3, 4),
         TypeError),
]


class Nowhere:
    """Standard output that keeps nothing, not even a pending buffer."""

    def write(self, text):
        return len(text)

    def flush(self):
        pass


def quiet():
    return contextlib.redirect_stdout(Nowhere())


@pytest.mark.parametrize("call, expect, setup, loops", CASES)
def test_no_leak(Kordo, host, monkeypatch, call, expect, setup, loops):
    if setup:
        setup(Kordo, host, monkeypatch)

    def once():
        try:
            call(Kordo)
        finally:
            host.log.clear()

    with quiet():
        assert_no_leak(once, expect=expect, loops=loops, watch=WATCHED)


def test_the_check_sees_a_kept_object_and_a_kept_reference():
    require_counting()
    kept = []
    blocks, _ = growth(lambda: kept.append(object()), loops=1)
    assert all(d > 0 for d in blocks)
    _, (references,) = growth(lambda: kept.append(BALANCE), loops=1, watch=(BALANCE,))
    assert references == [1] * len(references)


class ComparisonFails:
    def __le__(self, other):
        raise LookupError("no <=")


class Clearing(float):
    """A base unit whose first comparison empties the list it came in."""

    def __le__(self, other):
        self.candidates.clear()
        return float.__le__(self, other)


def clearing_candidates():
    unit = Clearing(BASE_UNIT)
    unit.candidates = [unit, 1]
    return unit.candidates


def odds_case(id, call, expect=None):
    return pytest.param(call, expect, id=id)


ODDS_CASES = [
    odds_case("exact", lambda: kordo_odds.exact(BASE_UNIT, BALANCE, 5, 20.005)),
    odds_case("exact live", lambda: kordo_odds.exact(BASE_UNIT, BALANCE, 5, 20.005, rules="live", table_limit=1)),
    odds_case("final_balances", lambda: kordo_odds.final_balances(BASE_UNIT, BALANCE, 5, 20.005, solver="general")),
    odds_case("exact below 1/4096000", lambda: kordo_odds.exact(1e-9, BALANCE, 5, 20.005), ValueError),
    odds_case("exact beyond the budget", lambda: kordo_odds.exact(0.01, 1000, 100, 500), ValueError),
    odds_case("exact far beyond the budget", lambda: kordo_odds.exact(0.01, 200000, 10000, 150000), ValueError),
    odds_case("exact string", lambda: kordo_odds.exact(BASE_UNIT, "100", 5, 20), TypeError),
    odds_case("exact bad keyword", lambda: kordo_odds.exact(BASE_UNIT, BALANCE, 5, 20, rules=BALANCE), TypeError),
    odds_case("best_base_unit", lambda: kordo_odds.best_base_unit(BASE_UNITS, BALANCE, 5, 20.005)),
    # scored 0.0, played as 1, left out as beyond the budget and as a Decimal
    odds_case("best_base_unit every kind", lambda: kordo_odds.best_base_unit(
        [0, 1e-9, True, BASE_UNIT, 0.01, Decimal(1), 501], 1000, 100, 500)),
    odds_case("best_base_unit a tuple", lambda: kordo_odds.best_base_unit(tuple(BASE_UNITS), BALANCE, 5, 20.005)),
    odds_case("best_base_unit a generator", lambda: kordo_odds.best_base_unit((u for u in BASE_UNITS), BALANCE, 5, 20)),
    odds_case("best_base_unit clearing candidate",
              lambda: kordo_odds.best_base_unit(clearing_candidates(), BALANCE, 5, 20.005)),
    odds_case("best_base_unit comparison fails",
              lambda: kordo_odds.best_base_unit([1, ComparisonFails()], BALANCE, 5, 20), LookupError),
    odds_case("best_base_unit None", lambda: kordo_odds.best_base_unit([BASE_UNIT, None], BALANCE, 5, 20), TypeError),
    odds_case("best_base_unit empty", lambda: kordo_odds.best_base_unit([], BALANCE, 5, 20), ValueError),
    odds_case("best_base_unit not iterable", lambda: kordo_odds.best_base_unit(5, BALANCE, 5, 20), TypeError),
]


@pytest.mark.parametrize("call, expect", ODDS_CASES)
def test_kordo_odds_keeps_nothing(call, expect):
    assert_no_leak(call, expect=expect, watch=(BASE_UNIT, BALANCE, BASE_UNITS))


class PathFails:
    def __init__(self, error):
        self.error = error

    def __fspath__(self):
        raise self.error


class Unprintable(Exception):
    def __str__(self):
        raise ValueError("no str")


def print_refused(add, path):
    """The module's print not callable: the line goes out all the same, the failure to the hook."""
    module, hook = add.__self__, sys.unraisablehook
    module.print, sys.unraisablehook = None, lambda unraisable: None
    try:
        add(str(path.parent / "missing.html"), CODE1, TARGET)
    finally:
        del module.print
        sys.unraisablehook = hook


def edit(content, code=CODE1, target=TARGET):
    def call(add, path):
        path.write_bytes(content)
        add(str(path), code, target)

    return call


def linked(content):
    def call(add, path):
        other = path.with_name("other.html")
        if not other.exists():
            path.touch()
            other.hardlink_to(path)
        edit(content)(add, path)

    return call


@pytest.mark.parametrize("call, expect", [
    pytest.param(edit(TARGET.encode() + b"\n"), None, id="inserted"),
    pytest.param(edit(TARGET.encode() + CODE1.encode()), None, id="already there"),
    pytest.param(edit(TARGET.encode(), code=5), None, id="code not text"),
    pytest.param(linked(TARGET.encode()), None, id="written in place under two names"),
    pytest.param(lambda add, path: add(str(path.parent), CODE1, TARGET), None, id="a folder"),
    pytest.param(lambda add, path: add(os.devnull, CODE1, TARGET), None, id="the null device"),
    pytest.param(lambda add, path: add("/dev/zero", CODE1, TARGET), None, id="refused unopened"),
    pytest.param(edit(b"<select>\n"), None, id="target not found"),
    pytest.param(edit(b"\xff" + TARGET.encode()), None, id="undecodable"),
    pytest.param(edit(TARGET.encode(), code="\ud800\n"), None, id="cannot be written"),
    pytest.param(lambda add, path: add(str(path.parent / "missing.html"), CODE1, TARGET), None, id="missing file"),
    pytest.param(lambda add, path: add(PathFails(ValueError("no path")), CODE1, TARGET), None, id="error printed"),
    pytest.param(lambda add, path: add(PathFails(Unprintable()), CODE1, TARGET), None, id="error without str"),
    pytest.param(print_refused, None, id="print refused"),
    pytest.param(lambda add, path: add(PathFails(KeyboardInterrupt()), CODE1, TARGET), KeyboardInterrupt,
                 id="interrupt passes"),
    pytest.param(lambda add, path: add(PathFails(SystemExit(2)), CODE1, TARGET), SystemExit, id="exit passes"),
    pytest.param(lambda add, path: add(str(path), CODE1), TypeError, id="two arguments"),
    pytest.param(lambda add, path: add(str(path), CODE1, TARGET, file_path="x"), TypeError, id="multiple values"),
])
def test_registration_keeps_nothing(registration, tmp_path, call, expect):
    path = tmp_path / "index.html"
    with quiet():
        assert_no_leak(lambda: call(registration.add_code_after_line, path), expect=expect, watch=(CODE1,))
