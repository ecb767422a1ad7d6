"""Awkward Python objects in every argument position and as every host answer: each call gives
a result or an ordinary Python exception that carries the function's traceback entry, and the
module still gives its known answers afterwards."""

import contextlib
import itertools
import random
import signal
import traceback
import types
from fractions import Fraction

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import kordo_odds
import reference
from platforms import needs_alarm
from reference import CODE1, TARGET, WINNING_CORNERS_1

# The calls here are timed with SIGALRM, which would stop the suite's own limit.
pytestmark = pytest.mark.timeout(method="thread")


class Refused(Exception):
    """What the awkward objects raise."""


class Hang(BaseException):
    """A call ran past its time limit; not an Exception, so no outcome check swallows it."""


class Enough(Exception):
    """The wheel has drawn as many numbers as a fuzzed session may take."""


class TimeUp(Exception):
    """A session of huge settings stopped from outside, as a host would stop it."""


DUNDERS = ["__eq__", "__lt__", "__le__", "__ge__", "__gt__", "__round__", "__len__", "__getitem__", "__iter__",
           "__bool__", "__index__"]


class Raise:
    def __repr__(self):
        return "raise"


RAISE = Raise()


def dunder(name, behaviour):
    if behaviour is RAISE:
        def method(self, *arguments):
            raise Refused(name)
    elif name == "__getitem__":
        def method(self, key):
            if isinstance(key, int) and key >= 3:
                raise IndexError(key)  # iteration by index ends
            return behaviour
    else:
        def method(self, *arguments):
            return behaviour
    return method


def odd_object(behaviours):
    """An instance of a class made for it, whose chosen special methods raise or answer odd values."""
    namespace = {name: dunder(name, b) for name, b in behaviours.items()}
    namespace["__repr__"] = lambda self: "Odd(%s)" % ", ".join(f"{n}={b!r}" for n, b in behaviours.items())
    return type("Odd", (), namespace)()


leaves = st.one_of(
    st.integers(-1000, 1000),
    st.integers(2**63, 2**200),
    st.integers(-(2**200), -(2**63)),
    st.booleans(),
    st.floats(),
    st.sampled_from([float("nan"), float("inf"), float("-inf"), -0.0, 5e-324, 1e308]),
    st.sampled_from([2**40, 2**40 + 1, 2.0**40, 2.0**-20, 2.0**-21, 0.005, 0.015, 2.675]),
    st.decimals(),
    st.fractions(),
    st.text(max_size=4),
    st.binary(max_size=4),
    st.none(),
)


def containers(children):
    behaviours = st.dictionaries(st.sampled_from(DUNDERS), st.one_of(st.just(RAISE), children), min_size=1, max_size=4)
    return st.one_of(st.lists(children, max_size=4), st.lists(children, max_size=4).map(tuple),
                     behaviours.map(odd_object))


awkward = st.recursive(leaves, containers, max_leaves=8)


def huge_power(value):
    """A level whose `2 ** (level - 3)` the interpreter itself would compute for ever."""
    return isinstance(value, (int, Fraction)) and value > 10**5


@contextlib.contextmanager
def time_limit(seconds, error):
    """Raises `error` in the calling thread after `seconds`; no limit where there is no SIGALRM."""
    if not hasattr(signal, "setitimer"):
        yield
        return
    armed = True

    def expire(signum, frame):
        if armed:  # a signal already on its way when the call ended is dropped
            raise error(f"still running after {seconds} s")

    previous = signal.signal(signal.SIGALRM, expire)
    signal.setitimer(signal.ITIMER_REAL, seconds)
    try:
        yield
    finally:
        armed = False
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)




def outcome(call, qualname, seconds=20, on_time=Hang):
    """The call's result, or the ordinary exception it raised with `qualname` in its traceback (None for
    kordo_odds, whose functions add no entry of their own)."""
    try:
        with time_limit(seconds, on_time):
            return call()
    except TimeUp as error:
        return error
    except Exception as error:
        assert not isinstance(error, SystemError), repr(error)  # the C interface was misused
        names = [entry.name for entry in traceback.extract_tb(error.__traceback__)]
        assert qualname is None or qualname in names, (repr(error), names)
        return error


def known_answers(Kordo):
    assert Kordo.pick(WINNING_CORNERS_1, 2) == [1, 2, 4, 5, 8, 9, 11, 12]
    assert (Kordo.level_amount(7), Kordo.level_bet_amount(100)) == (16, 40 * 2**95)
    random.seed(11)
    expected = reference.simulate(1, 100, 10, 50)
    random.seed(11)
    assert Kordo.Kordo_Simulator(1, 100, 10, 50) == expected


@contextlib.contextmanager
def bounded_sessions(Kordo, draws=2000):
    """Kordo's `random` draws from the interpreter's generator until `draws` numbers are taken,
    then raises Enough, so that a session of huge settings still ends."""
    taken = 0

    def randint(a, b):
        nonlocal taken
        taken += 1
        if taken > draws:
            raise Enough
        return random.randint(a, b)

    saved = Kordo.random
    Kordo.random = types.SimpleNamespace(randint=randint)
    try:
        yield
    finally:
        Kordo.random = saved


fuzz = settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])


@fuzz
@given(corners=st.one_of(awkward, st.lists(awkward, max_size=4), st.just(WINNING_CORNERS_1)),
       k=st.one_of(awkward, st.integers(-3, 8)))
def test_pick(Kordo, corners, k):
    outcome(lambda: Kordo.pick(corners, k), "Kordo.pick")
    outcome(lambda: Kordo.pick(corners=corners, k=k), "Kordo.pick")
    known_answers(Kordo)


@fuzz
@given(level=awkward.filter(lambda level: not huge_power(level)))
def test_level_tables(Kordo, level):
    outcome(lambda: Kordo.level_amount(level), "Kordo.level_amount")
    outcome(lambda: Kordo.level_bet_amount(level), "Kordo.level_bet_amount")
    known_answers(Kordo)


def settings_with_awkward(sane):
    """Sane settings with one or two of them, at any position, replaced by awkward objects."""

    def replace(replacements):
        settings_ = list(sane)
        for position, value in replacements:
            settings_[position] = value
        return tuple(settings_)

    return st.lists(st.tuples(st.integers(0, len(sane) - 1), awkward), min_size=1, max_size=2).map(replace)


def session_outcome(Kordo, wheel, call, qualname):
    """On the wrapped wheel the session runs on the objects and ends when the wheel runs out;
    on the interpreter's own generator it may run natively and is stopped after a second."""
    if wheel == "wrapped":
        with bounded_sessions(Kordo):
            return outcome(call, qualname)
    return outcome(call, qualname, seconds=1, on_time=TimeUp)


wheels = pytest.mark.parametrize("wheel", ["wrapped", pytest.param("interpreter's", marks=needs_alarm)])


@wheels
@fuzz
@given(arguments=settings_with_awkward((1, 100, 10, 50)))
def test_simulator(Kordo, wheel, arguments):
    session_outcome(Kordo, wheel, lambda: Kordo.Kordo_Simulator(*arguments), "Kordo.Kordo_Simulator")
    known_answers(Kordo)


@wheels
@settings(fuzz, max_examples=100)
@given(arguments=settings_with_awkward((1, 100, 1, 5)))
def test_estimate(Kordo, capsys, wheel, arguments):
    session_outcome(Kordo, wheel, lambda: Kordo.Kordo_Percentage(*arguments), "Kordo.Kordo_Percentage")
    known_answers(Kordo)
    capsys.readouterr()


@wheels
@settings(fuzz, max_examples=100)
@given(arguments=settings_with_awkward(("casino", "table", "EUR", 100, 1, 5)),
       base_units=st.one_of(awkward, st.lists(awkward, min_size=1, max_size=3)))
def test_search(Kordo, host, capsys, wheel, arguments, base_units):
    host.answers["get_base_units"] = lambda *passed: base_units
    session_outcome(Kordo, wheel, lambda: Kordo.Kordo_Optimal_Base_Unit(*arguments), "Kordo.Kordo_Optimal_Base_Unit")
    host.answers["get_base_units"] = [2, 0.5]
    host.log.clear()
    assert Kordo.Kordo_Optimal_Base_Unit("c", "t", "EUR", 100, 0, 5) == (2, 0.0)  # 2 > goal 0: none simulated
    known_answers(Kordo)
    capsys.readouterr()


# Every operation a live session calls; the window's methods are answered by `host.window`.
DESK_OPERATIONS = ["is_light", "mute", "speak_message", "max_bets", "can_I_bet", "bet_time_closed",
                   "find_best_combination", "click_at_base_unit", "click_on_square", "click_on_triple",
                   "click_at_repeat", "click_at_double", "result_check", "format_time", "save_balance", "save_data",
                   "send_email", "LiveGraph"]
WINDOW_OPERATIONS = ["update_graph", "keep_alive", "run"]
answers = st.one_of(
    awkward,
    st.lists(awkward, min_size=3, max_size=4),  # a table limit at index 2
    st.dictionaries(awkward.filter(lambda key: isinstance(key, (int, float))), awkward, max_size=3),  # chip pairs
)
LIVE_SETTINGS = ("Evo", "T1", "EUR", 1, 100, 20, 30, None, "player@example.org", "v2", True)


@settings(fuzz, max_examples=200)
@given(arguments=settings_with_awkward(LIVE_SETTINGS),
       desk=st.dictionaries(st.sampled_from(DESK_OPERATIONS), answers, max_size=4),
       window=st.dictionaries(st.sampled_from(WINDOW_OPERATIONS), answers, max_size=2),
       numbers=st.lists(st.integers(0, 36), min_size=1, max_size=8))
def test_live_session(live, clock, arguments, desk, window, numbers):
    usual = dict(live.host.answers)
    wheel = itertools.cycle(numbers)
    live.host.answers["result_check"] = lambda *passed: next(wheel)
    live.host.answers.update({name: (lambda *passed, answer=answer: answer) for name, answer in desk.items()})
    live.host.window.answers = {name: (lambda *passed, answer=answer: answer) for name, answer in window.items()}
    # Any session ends: the host stops answering after a few hundred calls.
    live.host.log.clear()
    live.host.log.fail_at, live.host.log.fault = 300, Enough()
    outcome(lambda: live.Kordo.Kordo_Strategy(*arguments), "Kordo.Kordo_Strategy")

    live.host.answers, live.host.window.answers = usual, {}
    live.host.log.clear()
    live.host.log.fail_at = None
    assert live.play(goal=0) is None  # no spin: won at once
    assert live.host.log.args_of("save_data")[0][0][7] == "Won"
    known_answers(live.Kordo)


def not_a_descriptor(value):
    """open() takes an int, or anything with __index__, as a file descriptor of this process."""
    return not isinstance(value, int) and not hasattr(type(value), "__index__")


lines = st.lists(st.one_of(st.text(max_size=8), st.just(TARGET), st.just(CODE1.strip())), max_size=4)


@settings(fuzz, max_examples=200)
@given(file_path=st.one_of(st.none(), awkward.filter(not_a_descriptor)),
       code_to_add=st.one_of(st.just(CODE1), awkward), target_line=st.one_of(st.just(TARGET), awkward),
       content=lines.map("\n".join))
def test_registration(registration, tmp_path, monkeypatch, capsys, file_path, code_to_add, target_line, content):
    monkeypatch.chdir(tmp_path)  # a short awkward text is a path relative to here
    path = tmp_path / "index.html"
    # Unchanged where the default encoding is UTF-8; a narrower one (Windows') takes what it can.
    path.write_text(content, errors="replace")
    # None stands for the file itself.
    arguments = (str(path) if file_path is None else file_path, code_to_add, target_line)
    # Failures of the class Exception are printed, not raised.
    call = lambda: registration.add_code_after_line(*arguments)  # noqa: E731
    assert outcome(call, "Add_strategy_Kordo.add_code_after_line") is None

    path.write_text(TARGET + "\n")
    registration.add_code_after_line(str(path), CODE1, TARGET)
    assert path.read_text() == TARGET + CODE1
    capsys.readouterr()


# A goal and a loss limit of 10**12 cents on a stake of one cent make a session run for hours,
# natively too; the estimate, a thousand times as long. Ctrl+C must still stop it and leave the
# module working.
@needs_alarm
@pytest.mark.parametrize("function", ["Kordo_Simulator", "Kordo_Percentage"])
def test_an_endless_looking_session_stops_at_an_interrupt(Kordo, capsys, function):
    random.seed(5)
    with pytest.raises(KeyboardInterrupt) as caught, time_limit(0.2, KeyboardInterrupt):
        getattr(Kordo, function)(0.005, 2**40, 10**10, 2**40)
    assert f"Kordo.{function}" in [entry.name for entry in traceback.extract_tb(caught.value.__traceback__)]
    known_answers(Kordo)
    capsys.readouterr()


def known_odds():
    assert kordo_odds.exact(1, 100, 10, 50).p_goal == 0.6432852057913058
    assert kordo_odds.final_balances(1, 100, 10, 1) == [(100.0, 1.0)]
    assert kordo_odds.best_base_unit([2, 0.5, 1], 100, 10, 50).base_unit == 0.5


# The solve's own words, and the settings its options take, beside awkward objects.
odds_keywords = st.dictionaries(
    st.sampled_from(["rules", "table_limit", "solver"]),
    st.one_of(awkward, st.sampled_from(["simulator", "live", "auto", "general", 0.4, 100])),
    max_size=3,
)


def odds_outcome(call):
    """A solve of huge settings is stopped after a second, as Ctrl+C would stop it."""
    return outcome(call, None, seconds=1, on_time=TimeUp)


@needs_alarm
@fuzz
@given(arguments=settings_with_awkward((1, 100, 10, 50)), keywords=odds_keywords)
def test_exact_odds(arguments, keywords):
    odds_outcome(lambda: kordo_odds.exact(*arguments, **keywords))
    odds_outcome(lambda: kordo_odds.final_balances(*arguments, **keywords))
    known_odds()


candidate_lists = st.one_of(
    awkward, st.lists(st.one_of(awkward, st.sampled_from([0.5, 1, 2, True, 0.01, 1 / 2400])), max_size=4)
)


@needs_alarm
@fuzz
@given(arguments=settings_with_awkward(([0.5, 1], 100, 10, 50)), candidates=candidate_lists, keywords=odds_keywords)
def test_best_base_unit(arguments, candidates, keywords):
    odds_outcome(lambda: kordo_odds.best_base_unit(*arguments, **keywords))
    odds_outcome(lambda: kordo_odds.best_base_unit(candidates, *arguments[1:], **keywords))
    known_odds()


class Meddling(float):
    """A base unit whose comparisons change what the call was handed, then answer `answer`."""

    def __new__(cls, value, meddle, answer):
        unit = super().__new__(cls, value)
        unit.meddle, unit.answer = meddle, answer
        return unit

    def __le__(self, other):
        self.meddle(self)
        return self.answer

    __gt__ = __lt__ = __le__


def meddles(candidates, keywords):
    return {
        "clears the list": lambda unit: candidates.clear(),
        "deletes the others": lambda unit: candidates.__setitem__(slice(None), [unit]),
        "appends": lambda unit: candidates.append(float(len(candidates))),
        "replaces the module's attributes": lambda unit: vars(kordo_odds).update(
            {name: None for name in ("Odds", "Choice", "exact", "final_balances", "best_base_unit")}),
        "clears the keywords": lambda unit: keywords.clear(),
        "calls again": lambda unit: kordo_odds.best_base_unit([1, 2], 100, 10, 50),
    }


@needs_alarm
@fuzz
@given(candidates=st.lists(st.sampled_from([0.5, 1, 2, 0.01]), max_size=3),
       meddling=st.lists(st.tuples(st.integers(0, 3), st.sampled_from([0.5, 1, 1e-9]), st.integers(0, 5),
                                   st.one_of(st.just(True), awkward)), min_size=1, max_size=2))
def test_best_base_unit_with_candidates_that_meddle(candidates, meddling):
    # fresh floats, held by the list and the dict alone
    candidates = [float(str(c)) for c in candidates]
    keywords = {"candidates": candidates, "initial_balance": float("100.5"), "goal": float("10.5"),
                "max_loss": float("50.5")}
    actions = list(meddles(candidates, keywords).values())
    for position, value, action, answer in meddling:
        candidates.insert(position, Meddling(value, actions[action], answer))
    module = dict(vars(kordo_odds))
    try:
        odds_outcome(lambda: kordo_odds.best_base_unit(**keywords))
    finally:
        vars(kordo_odds).update(module)
    known_odds()
