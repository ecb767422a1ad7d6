"""Reading a spin's number, the payouts and the progression; test mode's dialog."""

import os
import select
import shutil
import subprocess
import sys
import textwrap
import time

import pytest
from platforms import NO_X_SERVER

AT = ("Evo", "T1")
REPEAT = ("click_at_repeat", AT + (100, "v2"))
READ = [("bet_time_closed", AT), ("can_I_bet", AT), ("result_check", AT + (1,))]


def corners_laid(log):
    return [args[2] for args in log.args_of("click_on_square")]


@pytest.mark.parametrize(
    "closed, open_again, ending",
    [
        ([False, True], [True, True, True], [("bet_time_closed", AT)]),
        ([True, True], [True, False, True, True], [("bet_time_closed", AT), ("can_I_bet", AT)]),
    ],
)
def test_a_spin_not_over_yet_is_not_read(live, closed, open_again, ending):
    live.host.answers["bet_time_closed"] = iter(closed)
    live.host.answers["can_I_bet"] = iter(open_again)
    live.results(0)
    live.open_for(2)
    live.play()
    first, second = live.host.log.passes()[:2]
    assert first[-len(ending) - 1 :] == [("sleep", (1,))] + ending
    # nothing moved: the same level-1 bets again, at the same point of the curve
    assert corners_laid(live.host.log) == [1, 1]
    assert second[-3:] == READ
    assert live.host.log.args_of("save_balance") == [([0, 0, 1],), ([100, 98, 96],)]


@pytest.mark.parametrize(
    "result, balance, next_corner, next_stake",
    [
        (0, 98, 8, 4),  # lost: level 2 on the same layout
        (7, 98, 8, 4),  # on no position in play
        (8, 98, 8, 4),  # on position 2, not yet in play
        ("4", 98, 8, 4),  # not a number of the wheel
        (1, 107, 31, 2),  # corner only: 9 back, a new high-water mark, level 1 on the other layout
        (6, 110, 31, 2),  # street only: 12 back
        (4, 119, 31, 2),  # corner and street: both
        (5, 119, 31, 2),
    ],
)
def test_a_read_spin_pays_and_moves_the_progression(live, result, balance, next_corner, next_stake):
    live.host.answers["bet_time_closed"] = iter([True, False])
    live.results(result)
    live.open_for(2)
    live.play()
    # the next pass bets and takes its stake, but reads nothing
    assert live.host.log.args_of("save_balance")[1] == ([100, balance, balance - next_stake],)
    assert corners_laid(live.host.log)[1] == next_corner


def test_a_win_below_the_mark_repeats_the_bets(live):
    live.results(0, 0, 0, 1, 0)  # three lost, then 1 at level 4 returns 36 of the 82 lost
    live.play()
    passes = live.host.log.passes()
    assert passes[4][2:4] == [REPEAT, ("sleep", (1,))]
    assert live.host.log.args_of("save_balance")[1] == ([100, 98, 94, 82, 86, 54],)


@pytest.mark.parametrize("base_unit, initial_balance", [(1, 100), (0.1, 100), (0.1, 100.004)])
def test_a_win_back_exactly_at_the_mark_resets(live, base_unit, initial_balance):
    live.host.answers["bet_time_closed"] = iter([True, True, True, False])
    live.results(0, 0, 1)  # level 3: 9 x 2 units back on corner 1, all that three stakes took
    live.open_for(4)
    live.play(base_unit=base_unit, initial_balance=initial_balance)
    assert corners_laid(live.host.log) == [1, 8, 13, 31]


def test_from_the_fifth_loss_on_five_positions_stay_in_play(live, Kordo, monkeypatch):
    asked = []
    pick = Kordo.pick
    monkeypatch.setattr(Kordo, "pick", lambda corners, k: asked.append(k) or pick(corners, k))
    live.results(*[0] * 7, 25)
    live.open_for(8)
    live.play(initial_balance=1000, max_loss=1000)
    # two picks per lost spin, four when 25 wins at level 8
    assert asked[:14:2] == [1, 2, 3, 4, 5, 5, 5] and asked[14:] == [5] * 4
    assert live.host.log.args_of("find_best_combination")[-1][3] == 4  # the last chips were level 5's


def test_results_are_read_only_for_bets_laid(live):
    """A refused pass reads the result of bets still waiting, and only those."""
    live.host.answers["can_I_bet"] = iter([True, False, True, True, True, False])
    live.host.answers["bet_time_closed"] = iter([False, True, True])
    live.results(0, 1)
    live.open_for(4)
    live.play()
    waiting, refused_but_waiting, betting, refused = live.host.log.passes()[:4]
    assert waiting[-2:] == [("sleep", (1,)), ("bet_time_closed", AT)]
    assert refused_but_waiting == [("max_bets", AT), ("can_I_bet", AT), ("sleep", (1,))] + READ
    assert betting[-3:] == READ
    assert refused == [("max_bets", AT), ("can_I_bet", AT), ("sleep", (1,))]


TYPED = [
    ("bet_time_closed", AT),
    ("can_I_bet", AT),
    ("Tk", ()),
    ("withdraw", ()),
    ("askstring", ("Input", "Enter\u00a0the\u00a0result:")),
    ("destroy", ()),
]


@pytest.mark.parametrize("answer, next_corner", [("17", 8), (" 4 ", 31), ("+1", 31)])
def test_test_mode_asks_for_the_number(live, dialog, answer, next_corner):
    dialog.answers["askstring"] = answer
    live.host.answers["bet_time_closed"] = iter([True, False])
    live.open_for(2)
    live.play()
    first = live.host.log.passes()[0]
    assert first[-len(TYPED) :] == TYPED
    assert corners_laid(live.host.log) == [1, next_corner]


@pytest.mark.parametrize(
    "answer, error, message",
    [
        (None, TypeError, "int() argument must be a string, a bytes-like object or a real number, not 'NoneType'"),
        ("", ValueError, "invalid literal for int() with base 10: ''"),
        ("seventeen", ValueError, "invalid literal for int() with base 10: 'seventeen'"),
    ],
)
def test_a_cancelled_or_unreadable_answer_ends_the_session(live, dialog, answer, error, message):
    dialog.answers["askstring"] = answer
    with pytest.raises(error) as caught:
        live.play()
    assert str(caught.value) == message
    assert live.host.log[-len(TYPED) :] == TYPED  # the root is gone before the answer is read


def test_test_mode_is_read_at_every_spin(live, dialog, Kordo):
    def from_the_host(casino, table, which):
        Kordo.test = 1
        return 0

    def typed_in(title, prompt):
        Kordo.test = 0
        return "0"

    live.host.answers["result_check"] = from_the_host
    dialog.answers["askstring"] = typed_in
    Kordo.test = 0
    live.open_for(3)
    live.play()
    assert [name for name in live.host.log.names() if name in ("result_check", "askstring")] == [
        "result_check",
        "askstring",
        "result_check",
    ]


SESSION = """
import sys, tkinter, types

class Host(types.ModuleType):
    answers = dict(is_light=False, can_I_bet=True, bet_time_closed=True, max_bets=[0, 0, 1000],
                   find_best_combination={1: 1})

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        return lambda *args, **kwargs: self.answers.get(name)

sys.modules["Gyrodesk"] = Host("Gyrodesk")
sys.modules["Live_Graph"] = Host("Live_Graph")
import Kordo

Kordo.time = types.SimpleNamespace(time=lambda: 0.0, sleep=lambda seconds: None)
answers = []
Kordo.int = lambda answer: answers.append(answer) or int(answer)
Kordo.test = 1
# one spin: 17 loses, and the next stake no longer fits above the loss floor
Kordo.Kordo_Strategy("Evo", "T1", "EUR", 1, 100, 50, 2, None, "to", "v", False)
print(answers, tkinter._default_root)  # the typed answer, then the session's seconds
"""


@pytest.fixture
def x_display():
    """A virtual X screen on a display number the server finds free itself."""
    if not (shutil.which("Xvfb") and shutil.which("xdotool")):
        pytest.skip(NO_X_SERVER or "needs Xvfb and xdotool (Debian packages xvfb, xdotool)")
    read, write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
        pass_fds=[write],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    os.close(write)
    with os.fdopen(read) as announced:
        ready, _, _ = select.select([announced], [], [], 30)
        number = announced.readline().strip() if ready else ""
    try:
        assert number, "Xvfb did not announce its display"
        yield f":{number}"
    finally:
        server.terminate()
        server.wait(timeout=30)


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=30, check=True).stdout


def test_a_number_typed_into_the_real_dialog(x_display):
    env = {**os.environ, "DISPLAY": x_display}
    session = subprocess.Popen(
        [sys.executable, "-c", textwrap.dedent(SESSION)], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        text=True
    )
    try:
        deadline = time.monotonic() + 30
        while not (found := subprocess.run(["xdotool", "search", "--name", "^Input$"], env=env, capture_output=True,
                                           text=True, timeout=30).stdout.split()):
            assert session.poll() is None, session.communicate()[1]
            assert time.monotonic() < deadline, "the dialog did not appear"
            time.sleep(0.1)
        # no window manager on this screen: give the dialog the focus directly
        xdotool(env, "windowfocus", "--sync", found[0])
        xdotool(env, "type", "17")
        xdotool(env, "key", "Return")
        out, err = session.communicate(timeout=30)
    finally:
        if session.poll() is None:
            session.kill()
            session.communicate()
    assert session.returncode == 0, err
    assert out.strip() == "['17', 0.0] None"  # read as typed, and the root destroyed
