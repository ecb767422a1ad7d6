"""A live session whose host fails, interrupts it, asks to exit or answers oddly: the exception
reaches the caller with the session's entry, nothing is handed over after it, and nothing is kept."""

import traceback

import pytest

from leakcheck import assert_no_leak
from test_live_session import GOLDEN, script

HANDED_OVER = {"save_balance", "save_data", "send_email", "run"}
# Floats and a built string are not immortal: a reference the session kept would show.
BASE_UNIT = 0.5
INITIAL_BALANCE = 100.0
TO_ADDR = "".join(["player", "@example.org"])
WATCHED = (BASE_UNIT, INITIAL_BALANCE, TO_ADDR)


class Refused(Exception):
    pass


class Truthless:
    """A host answer whose truth cannot be told."""

    def __bool__(self):
        raise Refused("no truth")


def session_entries(error):
    return [frame.name for frame in traceback.extract_tb(error.__traceback__) if frame.name.startswith("Kordo.")]


def fault_at(live, clock, k, fault):
    live.host.log.clear()
    clock.now = 1000.0
    script(live)
    live.host.log.fail_at, live.host.log.fault = k, fault


@pytest.mark.parametrize("kind", [Refused, KeyboardInterrupt, SystemExit])
def test_a_fault_at_any_call_ends_the_session_there(live, clock, kind):
    lines = []
    for k in range(len(GOLDEN)):
        fault = kind(k)
        fault_at(live, clock, k, fault)
        with pytest.raises(kind) as caught:
            live.play(liveStats=True)
        assert caught.value is fault
        # nothing at all after the failing call: no record, no mail, no run()
        assert live.host.log == GOLDEN[: k + 1], k
        frames = [frame for frame in traceback.extract_tb(caught.value.__traceback__)
                  if frame.name.startswith("Kordo.")]
        assert [frame.name for frame in frames] == ["Kordo.Kordo_Strategy"], k
        assert frames[0].filename.startswith("strategy/live/"), k
        lines.append(frames[0].lineno)
    # mute, then the message spoken twice: later statements, later lines
    assert lines[2] < lines[3] < lines[5]


def odd_answers():
    """Each host operation of the scripted session answering None, and each one whose truth is
    taken answering something without a truth."""
    operations = sorted({entry[0] for entry in GOLDEN} - {"time", "sleep"})
    truths = ["is_light", "can_I_bet", "bet_time_closed"]
    return [(name, None) for name in operations] + [(name, Truthless()) for name in truths]


def play_oddly(live, clock, operation, answer):
    """One session with the table's usual answers but one."""
    fault_at(live, clock, None, None)
    if operation in ("update_graph", "keep_alive", "run"):
        live.host.window.answers[operation] = answer
    else:
        live.host.answers[operation] = answer
    try:
        return live.play(liveStats=True, base_unit=BASE_UNIT, initial_balance=INITIAL_BALANCE, to_addr=TO_ADDR)
    except Exception as error:
        assert not isinstance(error, SystemError), repr(error)
        return error


@pytest.mark.parametrize("operation, answer", odd_answers())
def test_an_odd_answer_ends_normally_or_with_an_exception_before_anything_is_handed_over(live, clock, operation,
                                                                                          answer):
    ended = play_oddly(live, clock, operation, answer)
    if ended is None:
        assert live.host.log.names()[-1] == "run"
        return
    assert session_entries(ended) == ["Kordo.Kordo_Strategy"]
    failed_at = max(i for i, name in enumerate(live.host.log.names()) if name == operation)
    assert not HANDED_OVER & set(live.host.log.names()[failed_at + 1:])
    if isinstance(answer, Truthless):
        assert isinstance(ended, Refused)


def test_a_table_limit_too_short_at_the_end_hands_nothing_over(live):
    script(live)
    limits = iter([[0, 0, 1000], [0, 0, 1000], [0, 0, 0], [5, 5]])
    live.host.answers["max_bets"] = lambda casino, table: next(limits)
    with pytest.raises(IndexError) as caught:
        live.play(liveStats=True)
    assert session_entries(caught.value) == ["Kordo.Kordo_Strategy"]
    assert live.host.log.names()[-3:] == ["update_graph", "keep_alive", "max_bets"]


def test_sessions_keep_nothing(live, clock):
    def session():
        fault_at(live, clock, None, None)
        live.play(liveStats=True, base_unit=BASE_UNIT, initial_balance=INITIAL_BALANCE, to_addr=TO_ADDR)

    assert_no_leak(session, watch=WATCHED)


@pytest.mark.parametrize("kind", [Refused, KeyboardInterrupt, SystemExit])
def test_a_fault_at_any_call_keeps_nothing(live, clock, kind):
    def faults():
        for k in range(len(GOLDEN)):
            fault_at(live, clock, k, kind(k))
            try:
                live.play(liveStats=True, base_unit=BASE_UNIT, initial_balance=INITIAL_BALANCE, to_addr=TO_ADDR)
            except kind:
                pass

    assert_no_leak(faults, loops=2, watch=WATCHED)


def test_odd_answers_keep_nothing(live, clock):
    usual = dict(live.host.answers)

    def odd():
        for operation, answer in odd_answers():
            live.host.answers = dict(usual)
            live.host.window.answers = {}
            play_oddly(live, clock, operation, answer)
        live.host.log.clear()

    assert_no_leak(odd, loops=2, watch=WATCHED)


class RoundFails:
    def __round__(self, digits=None):
        raise Refused("no round")


def refuse(*arguments):
    raise Refused("no")


@pytest.mark.parametrize("settings, patch, error", [
    pytest.param({"initial_balance": RoundFails()}, {}, Refused, id="round of the balance fails"),
    pytest.param({"goal": RoundFails()}, {}, Refused, id="round of the goal fails"),
    pytest.param({"base_unit": 0}, {}, ValueError, id="base unit 0"),
    pytest.param({"base_unit": "1"}, {}, TypeError, id="string base unit"),
    pytest.param({"livestats": True}, {}, TypeError, id="unexpected keyword"),
    pytest.param({}, {"pick": refuse}, Refused, id="pick fails"),
    pytest.param({}, {"pick": lambda *arguments: None}, TypeError, id="odd pick"),
    pytest.param({}, {"level_bet_amount": lambda level: "x"}, TypeError, id="odd level_bet_amount"),
    pytest.param({}, {"datetime": None}, AttributeError, id="no datetime at the end"),
])
def test_failing_sessions_keep_nothing(live, clock, monkeypatch, settings, patch, error):
    for name, value in patch.items():
        monkeypatch.setattr(live.Kordo, name, value)

    def session():
        fault_at(live, clock, None, None)
        live.play(liveStats=True, to_addr=TO_ADDR, **{"base_unit": BASE_UNIT, **settings})

    assert_no_leak(session, expect=error, watch=WATCHED)
