"""The native path against the object path: the same answers and the same generator state,
and the object path wherever the namespace or the settings are not the pristine ones."""

import _random
import contextlib
import io
import itertools
import math
import operator
import random
import signal
import subprocess
import sys
import threading
import time
import traceback
import types
from decimal import Decimal
from fractions import Fraction

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

from kordo_tabletop.stand_ins import STAND_IN, ObjectRandom

LIMIT = 2**40  # the largest setting the native path takes; base units from 1/4096000


@contextlib.contextmanager
def python_draws():
    """Counts the calls of random.Random.randint that run as Python code: none on the native path."""
    calls = []
    code = random.Random.randint.__code__

    def profile(frame, event, arg):
        if event == "call" and frame.f_code is code:
            calls.append(event)

    previous = sys.getprofile()
    sys.setprofile(profile)
    try:
        yield calls
    finally:
        sys.setprofile(previous)


def run(Kordo, call, seed, forced=False):
    """call() from `seed`: its result, the generator's state after it, and its Python draws."""
    Kordo.random = ObjectRandom() if forced else random
    random.seed(seed)
    try:
        with python_draws() as draws, contextlib.redirect_stdout(io.StringIO()):
            result = call()
    finally:
        Kordo.random = random
    return result, random.getstate(), len(draws)


def both_paths(Kordo, call, seed):
    """Runs call() on the native path and on the forced object path; they must agree.
    Returns the Python draws of the unforced run and of the forced one."""
    native, native_state, native_draws = run(Kordo, call, seed)
    objects, objects_state, object_draws = run(Kordo, call, seed, forced=True)
    assert native == objects
    assert native_state == objects_state
    return native_draws, object_draws


def in_native_range(base_unit, *amounts):
    values = (base_unit, *amounts)
    return all(type(v) in (int, float) and abs(v) <= LIMIT for v in values) and base_unit >= 1 / 4096000


def assert_path(native_expected, draws):
    native_draws, object_draws = draws
    if object_draws:  # a spin was played
        assert (native_draws == 0) is native_expected


class Int(int):
    pass


@pytest.mark.parametrize(
    "settings_, native",
    [
        ((1, 100, 10, 50), True),
        ((0.1, 100.0, 20.0, 50.0), True),
        ((0.05, 500, 100, 250), True),
        ((0.125, 2.675, 1, 1.005), True),
        ((1 / 2400, 100, 0.01, 0), True),  # stakes of 0.0 until level 3
        ((1e-5, 100, 0.01, 0.05), True),  # until level 9
        ((3, LIMIT, 10, 50), True),
        ((3, float(-LIMIT), 10, 50), True),
        ((3, LIMIT + 1, 10, 50), False),
        ((3, math.nextafter(float(LIMIT), math.inf), 10, 50), False),
        ((3, 10**30, 10, 50), False),
        ((True, 100, 10, 50), False),
        ((Int(1), 100, 10, 50), False),
        ((1, 100, Decimal(10), 50), False),
        ((Fraction(1, 10), 100, 10, 50), False),
    ],
)
def test_sessions_run_natively_exactly_in_the_native_range(Kordo, settings_, native):
    assert in_native_range(*settings_) is native
    draws = both_paths(Kordo, lambda: [Kordo.Kordo_Simulator(*settings_) for _ in range(20)], seed=5)
    assert draws[1] > 0
    assert_path(native, draws)


unit = st.one_of(
    st.integers(1, 20),
    st.floats(0.05, 20).map(lambda x: round(x, 3)),
    st.sampled_from([0.05, 0.125, 0.15, 2.675, 1.005, 0.5]),
)
money = st.one_of(
    st.integers(-60, 300),
    st.floats(-60, 300).map(lambda x: round(x, 3)),
    st.sampled_from([0.125, 2.675, 0.005, 1.005, 0.285, -0.125, -2.675, -0.0]),
)
balance = st.one_of(
    money,
    st.sampled_from([LIMIT, LIMIT - 0.005, float(LIMIT), -LIMIT, LIMIT + 1, -LIMIT - 1, 2**53 + 1, 10**30]),
    st.sampled_from([LIMIT, -LIMIT]).map(lambda x: math.nextafter(float(x), math.inf)),
)


@settings(max_examples=150, deadline=None)
@given(base_unit=unit, initial_balance=balance, goal=money, max_loss=money, seed=st.integers(0, 2**32 - 1))
def test_a_session_is_the_object_paths(Kordo, base_unit, initial_balance, goal, max_loss, seed):
    draws = both_paths(Kordo, lambda: Kordo.Kordo_Simulator(base_unit, initial_balance, goal, max_loss), seed)
    assert_path(in_native_range(base_unit, initial_balance, goal, max_loss), draws)


short_unit = st.one_of(st.integers(1, 5), st.floats(0.5, 5).map(lambda x: round(x, 3)), st.just(0.125))
short_money = st.one_of(st.integers(-10, 30), st.floats(-10, 30).map(lambda x: round(x, 3)), st.just(2.675))


@settings(max_examples=12, deadline=None)
@given(
    base_unit=short_unit,
    initial_balance=balance,
    goal=short_money,
    max_loss=short_money,
    seed=st.integers(0, 2**32 - 1),
)
def test_an_estimate_is_the_object_paths(Kordo, base_unit, initial_balance, goal, max_loss, seed):
    draws = both_paths(Kordo, lambda: Kordo.Kordo_Percentage(base_unit, initial_balance, goal, max_loss), seed)
    assert_path(in_native_range(base_unit, initial_balance, goal, max_loss), draws)


@settings(max_examples=6, deadline=None, suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(
    candidates=st.lists(st.one_of(short_unit, st.just(-1), st.just(40)), min_size=1, max_size=3),
    seed=st.integers(0, 2**32 - 1),
)
def test_a_search_is_the_object_paths(Kordo, host, candidates, seed):
    host.answers["get_base_units"] = candidates
    both_paths(Kordo, lambda: Kordo.Kordo_Optimal_Base_Unit("casino", "table", "EUR", 100, 20, 30), seed)


@settings(max_examples=300, deadline=None)
@given(
    x=st.one_of(
        st.floats(0.01, LIMIT),
        st.integers(2, 200 * 10**6).map(lambda k: k / 200),  # the doubles nearest to half cents
        st.integers(1, 8 * 10**6).map(lambda k: k / 8),  # exact binary halves of a cent: 0.125, 0.375
        st.sampled_from([2.675, 1.005, 0.285, 1.115, 10.075, 2**40 - 0.005]),
    )
)
def test_a_stake_is_played_exactly_when_round_says_it_fits(Kordo, x):
    """With initial_balance and max_loss both x the loss floor is 0, so the first spin is
    played exactly when round(x, 2) >= the first stake: pinned between two neighbouring cents."""
    cents = round(x, 2)
    for stake, plays in [(cents, True), (round(cents + 0.01, 2), False)]:
        _, state, draws = run(Kordo, lambda: Kordo.Kordo_Simulator(stake / 2, x, 1, x), seed=0)
        random.seed(0)
        assert (state != random.getstate()) is plays
        assert draws == 0


def wrapped(function, calls):
    def wrapper(*args):
        calls.append(args)
        return function(*args)

    return wrapper


# Each replaces a part that the native path relies on by an equivalent that records its calls.
CHANGES = {
    "pick": lambda mp, Kordo, calls: mp.setattr(Kordo, "pick", wrapped(Kordo.pick, calls)),
    "level_amount": lambda mp, Kordo, calls: mp.setattr(Kordo, "level_amount", wrapped(Kordo.level_amount, calls)),
    "level_bet_amount": lambda mp, Kordo, calls: mp.setattr(
        Kordo, "level_bet_amount", wrapped(Kordo.level_bet_amount, calls)
    ),
    "chain": lambda mp, Kordo, calls: mp.setattr(
        Kordo, "chain", types.SimpleNamespace(from_iterable=wrapped(itertools.chain.from_iterable, calls))
    ),
    "Kordo.random": lambda mp, Kordo, calls: mp.setattr(
        Kordo, "random", types.SimpleNamespace(randint=wrapped(random.randint, calls))
    ),
    "random.randint": lambda mp, Kordo, calls: mp.setattr(random, "randint", wrapped(random.randint, calls)),
    "random._index": lambda mp, Kordo, calls: mp.setattr(random, "_index", wrapped(operator.index, calls)),
    "Random.randrange": lambda mp, Kordo, calls: mp.setattr(
        random.Random, "randrange", wrapped(random.Random.randrange, calls)
    ),
    "Random._randbelow": lambda mp, Kordo, calls: mp.setattr(
        random.Random, "_randbelow", wrapped(random.Random._randbelow, calls)
    ),
    "Random.getrandbits": lambda mp, Kordo, calls: mp.setattr(
        random.Random, "getrandbits", wrapped(_random.Random.getrandbits, calls)
    ),
    "the generator's getrandbits": lambda mp, Kordo, calls: mp.setitem(
        vars(random._inst), "getrandbits", wrapped(random._inst.getrandbits, calls)
    ),
    "a subclassed generator": lambda mp, Kordo, calls: subclassed_generator(mp),
}


def subclassed_generator(monkeypatch):
    """random's functions bound to an instance of a subclass of random.Random that changes nothing."""
    generator = type("Subclassed", (random.Random,), {})()
    for name in ("randint", "seed", "getstate"):
        monkeypatch.setattr(random, name, getattr(generator, name))


@pytest.mark.parametrize(
    "function, change",
    [(function, change) for function in ("Kordo_Simulator", "Kordo_Percentage") for change in CHANGES]
    + [("Kordo_Percentage", "Kordo_Simulator")],
)
def test_anything_not_pristine_takes_the_object_path(Kordo, monkeypatch, function, change):
    simulate = getattr(Kordo, function)
    call = lambda: [simulate(1, 100, 10, 50) for _ in range(3)]  # noqa: E731
    expected = run(Kordo, call, seed=9)[:2]
    calls = []
    if change == "Kordo_Simulator":
        monkeypatch.setattr(Kordo, "Kordo_Simulator", wrapped(Kordo.Kordo_Simulator, calls))
    else:
        CHANGES[change](monkeypatch, Kordo, calls)
    with python_draws() as draws, contextlib.redirect_stdout(io.StringIO()):
        random.seed(9)
        got = call(), random.getstate()
    assert got == expected
    assert calls or draws


REPLACED_BEFORE_THE_IMPORT = STAND_IN + """
import random
calls = []
def randrange(self, *args):
    calls.append(args)
    return original(self, *args)
original, random.Random.randrange = random.Random.randrange, randrange
import Kordo
Kordo.Kordo_Simulator(1, 100, 10, 50)
print(len(calls))
"""


def test_a_chain_replaced_before_the_import_is_not_taken_for_the_original():
    done = subprocess.run([sys.executable, "-c", REPLACED_BEFORE_THE_IMPORT], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert int(done.stdout) > 0  # the object path drew through the replacement


@pytest.fixture
def ctrl_c_after():
    """Raises SIGINT in this process from another thread after a delay, as Ctrl+C does; the
    thread gets the interpreter's lock while the native run lets other threads in. The caller
    waits for it where a late signal must not escape."""
    senders = []

    def start(seconds):
        def send():
            time.sleep(seconds)
            signal.raise_signal(signal.SIGINT)

        senders.append(threading.Thread(target=send))
        senders[-1].start()
        return senders[-1]

    yield start
    for sender in senders:
        sender.join()


def outputs_between(start, end, limit=10**9):
    """How many 32-bit outputs take the generator from state `start` to state `end`."""
    generator = random.Random()
    generator.setstate(start)
    count = 0
    while generator.getstate()[1][-1] != end[1][-1]:  # to the same index within a block
        generator.getrandbits(32)
        count += 1
    while generator.getstate() != end:  # then a block of 624 at a time
        generator.getrandbits(32 * 624)
        count += 624
        assert count < limit
    return count


SIMULATOR = "Kordo.Kordo_Simulator"


# Sessions whose limits lie some 10**11 stakes away: natively they would run for hours, so an
# interrupt always finds them running, however late it comes.
ENDLESS = (0.01, 10**11, 10**11, 10**11)


@pytest.mark.parametrize(
    "function, seed, entries",
    [("Kordo_Percentage", 11, ["Kordo.Kordo_Percentage", SIMULATOR]), ("Kordo_Simulator", 3, [SIMULATOR])],
)
def test_ctrl_c_stops_a_native_run_with_the_generator_where_its_draws_ended(
    Kordo, capsys, ctrl_c_after, function, seed, entries
):
    random.seed(seed)
    start = random.getstate()
    with pytest.raises(KeyboardInterrupt) as caught:
        ctrl_c_after(0.05)
        getattr(Kordo, function)(*ENDLESS)
    assert [frame.name for frame in traceback.extract_tb(caught.value.__traceback__)][-len(entries) :] == entries
    assert outputs_between(start, random.getstate()) > 0


@contextlib.contextmanager
def on_interrupt(handler):
    previous = signal.signal(signal.SIGINT, handler)
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, previous)


@pytest.fixture
def at_first_checkpoint(monkeypatch):
    """Runs `action` between two spins of the next native estimate, at its first checkpoint: an
    estimate asks sys.getswitchinterval for the spacing of its checkpoints as it begins and at each
    checkpoint, so the second question comes from the first checkpoint. An interval of 0 puts a
    checkpoint at every reading of the clock, a few thousand spins apart, whatever the clock says."""

    def arm(action):
        asked = itertools.count()

        def getswitchinterval():
            if next(asked) == 1:
                action()
            return 0.0

        monkeypatch.setattr(sys, "getswitchinterval", getswitchinterval)

    return arm


def press_ctrl_c():
    signal.raise_signal(signal.SIGINT)


LONG_ESTIMATE = (0.01, 100_000, 20_000, 50_000)  # about half a second natively


@pytest.mark.parametrize("settings_", [
    (1, 100, 10, 50),  # sessions of a few spins, played on the numbers drawn ahead
    (0.1, 100.0, 20.0, 50.0),  # longer ones, a spin at a time
    (0.125, 20.125, 2.375, 10.625),  # on doubles
])
def test_an_estimate_stops_for_signals_every_2048_spins(Kordo, capsys, monkeypatch, settings_):
    """With an interval of 0 every reading of the clock is a checkpoint, which hands the generator
    back as the objects would leave it after that many spins."""
    handed_back = []
    monkeypatch.setattr(sys, "getswitchinterval", lambda: handed_back.append(random.getstate()) or 0.0)
    random.seed(5)
    Kordo.Kordo_Percentage(*settings_)
    monkeypatch.undo()
    generator, spins = random.Random(5), []
    for spin in range(2048 * len(handed_back)):
        if generator.getstate() == handed_back[len(spins)]:
            spins.append(spin)
            if len(spins) == len(handed_back):
                break
        generator.randint(0, 36)
    assert len(handed_back) >= 3
    assert spins == [2048 * k for k in range(len(handed_back))]


# a long one, and one of short sessions whose checkpoint comes between stretches spun ahead
@pytest.mark.parametrize("settings_", [LONG_ESTIMATE, (1, 100, 10, 50)])
def test_a_handler_that_changes_the_namespace_hands_the_run_over_to_the_objects(
    Kordo, capsys, at_first_checkpoint, settings_
):
    """The handler swaps pick for an equivalent that puts the original back at its first
    call: the estimate and the generator end as without it, and the objects used it."""
    original, calls = Kordo.pick, []

    def pick(numbers, index):
        calls.append(index)
        Kordo.pick = original
        return original(numbers, index)

    def handler(signum, frame):
        Kordo.pick = pick

    random.seed(3)
    expected = Kordo.Kordo_Percentage(*settings_), random.getstate()
    random.seed(3)
    at_first_checkpoint(press_ctrl_c)
    with on_interrupt(handler):
        got = Kordo.Kordo_Percentage(*settings_), random.getstate()
    assert got == expected
    assert calls


def test_a_handler_that_reseeds_the_generator_is_drawn_after(Kordo, capsys, at_first_checkpoint):
    random.seed(99)
    reseeded = random.getstate()
    random.seed(3)
    at_first_checkpoint(press_ctrl_c)
    with on_interrupt(lambda signum, frame: random.seed(99)):
        Kordo.Kordo_Percentage(0.05, 50_000, 25_000, 25_000)  # about a tenth of a second natively
    assert outputs_between(reseeded, random.getstate(), limit=10**8) > 0


def test_a_failure_after_the_hand_over_is_reported_as_on_the_objects(Kordo, monkeypatch, capsys, at_first_checkpoint):
    def refuse(numbers, index):
        raise LookupError("no numbers")

    def last_entries(caught):
        return [(frame.name, frame.lineno) for frame in traceback.extract_tb(caught.value.__traceback__)][-3:]

    monkeypatch.setattr(Kordo, "pick", refuse)
    with pytest.raises(LookupError) as on_objects:
        Kordo.Kordo_Percentage(*LONG_ESTIMATE)
    monkeypatch.undo()
    monkeypatch.setattr(Kordo, "pick", Kordo.pick)  # put back after the handler's change
    at_first_checkpoint(press_ctrl_c)
    with on_interrupt(lambda signum, frame: setattr(Kordo, "pick", refuse)):
        with pytest.raises(LookupError) as handed_over:
            Kordo.Kordo_Percentage(*LONG_ESTIMATE)
    assert last_entries(handed_over) == last_entries(on_objects)
    names = [name for name, _ in last_entries(on_objects)]
    assert names == ["Kordo.Kordo_Percentage", "Kordo.Kordo_Simulator", "refuse"]


def test_other_threads_run_during_a_native_estimate(Kordo, capsys):
    # The estimate would run for hours: it ends only because the other thread, let in between two
    # spins each time it wakes, ticks three times and then presses Ctrl+C.
    ticks = []

    def ticker():
        for _ in range(3):
            ticks.append(time.monotonic())
            time.sleep(0.01)
        press_ctrl_c()

    thread = threading.Thread(target=ticker)
    with python_draws() as draws, pytest.raises(KeyboardInterrupt):
        started = time.monotonic()
        thread.start()
        try:
            Kordo.Kordo_Percentage(*ENDLESS)
        finally:
            ended = time.monotonic()
            thread.join()
    assert not draws
    assert len(ticks) == 3 and all(started < tick < ended for tick in ticks)


class StreamRandom:
    """Stands in for the module random, drawing randint(0, 36) as random.Random does, from given outputs."""

    def __init__(self, outputs):
        self.outputs = iter(outputs)
        self.drawn = 0

    def randint(self, a, b):
        while True:  # _randbelow(37): the top 6 bits of an output, until they are below 37
            self.drawn += 1
            number = next(self.outputs) >> 26
            if number < 37:
                return a + number


def test_a_draw_by_another_thread_during_a_native_estimate_is_one_interleaving_of_the_two(
    Kordo, capsys, monkeypatch, at_first_checkpoint
):
    # The other thread takes 64 outputs at once, between two spins of the estimate, where the
    # estimate lets it in and waits for it; the estimate draws on around them: the answer is the
    # objects' on the outputs without the 64, and the generator ends after both.
    settings_, seed, taken = (0.05, 1000, 200, 500), 21, {}
    let_in, drawn = threading.Event(), threading.Event()

    def other():
        let_in.wait()
        taken["block"] = random.getrandbits(32 * 64)
        drawn.set()

    def hand_over():
        let_in.set()
        drawn.wait()

    random.seed(seed)
    thread = threading.Thread(target=other)
    thread.start()
    at_first_checkpoint(hand_over)
    try:
        percentage = Kordo.Kordo_Percentage(*settings_)
    finally:
        let_in.set()
        thread.join()
    monkeypatch.undo()
    ended = random.getstate()

    generator = random.Random(seed)
    outputs = [generator.getrandbits(32) for _ in range(2_000_000)]
    block = [taken["block"] >> 32 * i & 0xFFFFFFFF for i in range(64)]
    at = outputs.index(block[0])
    while outputs[at:at + 64] != block:
        at = outputs.index(block[0], at + 1)
    stream = StreamRandom(outputs[:at] + outputs[at + 64:])
    Kordo.random = stream
    try:
        assert Kordo.Kordo_Percentage(*settings_) == percentage
    finally:
        Kordo.random = random
    assert 0 < at < stream.drawn  # the other thread drew in the middle of the estimate
    generator = random.Random(seed)
    generator.getrandbits(32 * (stream.drawn + 64))
    assert generator.getstate() == ended
