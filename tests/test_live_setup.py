"""Live session set-up: the call interface, the settings, the is_light wait and the window."""

import math
import traceback

import pytest

import reference

AT = ("Evo", "T1")
WINDOW = [
    ("LiveGraph", ("Live Stats", "Kordo", "assets/Gyrodesk_logo.ico", 100)),
    ("update_graph", ("Kordo", [0], [100], 0)),
    ("keep_alive", ()),
]


def test_Kordo_Strategy_is_a_builtin_of_the_module(Kordo):
    function = Kordo.Kordo_Strategy
    assert type(function).__name__ == "builtin_function_or_method"
    assert (function.__name__, function.__module__, function.__doc__) == ("Kordo_Strategy", "Kordo", None)


ELEVEN = ("Evo", "T1", "EUR", 1, 100, 50, 50, None, "player@example.org", "v2", False)


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        (ELEVEN[:10], {}, "Kordo_Strategy() takes exactly 11 positional arguments (10 given)"),
        (ELEVEN + (0,), {}, "Kordo_Strategy() takes exactly 11 positional arguments (12 given)"),
        (
            ELEVEN[:2],
            dict(base_unit=1, initial_balance=100, goal=50, max_loss=50, number=0, to_addr="a", version="v",
                 liveStats=0),
            "Kordo_Strategy() takes exactly 11 positional arguments (2 given)",
        ),
        (ELEVEN, {"casino": "Evo"}, "Kordo_Strategy() got multiple values for keyword argument 'casino'"),
        (ELEVEN, {"livestats": False}, "Kordo_Strategy() got an unexpected keyword argument 'livestats'"),
    ],
)
def test_argument_refusals_come_before_any_step(live, args, kwargs, message):
    with pytest.raises(TypeError) as caught:
        live.Kordo.Kordo_Strategy(*args, **kwargs)
    assert str(caught.value) == message
    assert live.host.log == []


@pytest.mark.parametrize(
    "setting, value, error, message",
    [
        ("initial_balance", "100", TypeError, "type str doesn't define __round__ method"),
        ("max_loss", None, TypeError, "type NoneType doesn't define __round__ method"),
        ("goal", [50], TypeError, "type list doesn't define __round__ method"),
        ("base_unit", "1", TypeError, "'>' not supported between instances of 'str' and 'int'"),
        # a stake of nothing would never reach a limit
        ("base_unit", 0, ValueError, "base_unit must be greater than 0"),
        ("base_unit", -0.5, ValueError, "base_unit must be greater than 0"),
        ("base_unit", math.nan, ValueError, "base_unit must be greater than 0"),
        # every stake up to level 14 would round to 0.00
        ("base_unit", 1e-9, ValueError, reference.TOO_SMALL),
        ("base_unit", 2e-7, ValueError, reference.TOO_SMALL),
    ],
)
def test_bad_settings_fail_before_any_host_call(live, setting, value, error, message):
    with pytest.raises(error) as caught:
        live.play(**{setting: value})
    assert str(caught.value) == message
    assert live.host.log == [("time", ())]
    assert "Kordo.Kordo_Strategy" in [frame.name for frame in traceback.extract_tb(caught.value.__traceback__)]


@pytest.mark.parametrize(
    "lights, wait",
    [
        ([False], [("is_light", AT)]),
        (
            [True, True, True, True, False],
            [
                ("is_light", AT),
                ("mute", AT),
                ("speak_message", ()),
                ("sleep", (7,)),
                ("speak_message", ()),
                *[("is_light", AT)] * 4,
            ],
        ),
        ([1, "yes", None],
         [("is_light", AT), ("mute", AT), ("speak_message", ()), ("sleep", (7,)), ("speak_message", ())]
         + [("is_light", AT)] * 2),
    ],
)
def test_the_table_is_waited_for_before_the_window(live, typed, lights, wait):
    live.host.answers["is_light"] = iter(lights)
    live.play(goal=0, liveStats=True)
    # with a goal of 0 no pass runs: the session end's last point follows the set-up
    expected = [("time", ())] + wait + WINDOW + [("update_graph", ("Kordo", [0], [100], 0))]
    assert typed(live.host.log[: len(expected)]) == typed(expected)


@pytest.mark.parametrize("liveStats", [False, 0, "", None])
def test_without_live_stats_there_is_no_window_at_all(live, liveStats):
    live.results(0, 1, 0)
    live.open_for(3)
    live.play(liveStats=liveStats)
    names = live.host.log.names()
    assert not {"LiveGraph", "update_graph", "keep_alive", "run"} & set(names)
    assert names[-3:] == ["save_balance", "save_data", "send_email"]


@pytest.mark.parametrize(
    "initial_balance, rounded",
    [(250.456, 250.46), (100, 100), (0.125, 0.12), (99.999, 100.0)],
)
def test_the_initial_balance_is_rounded_once_and_keeps_its_type(live, typed, initial_balance, rounded):
    live.play(initial_balance=initial_balance, goal=0, liveStats=True)
    (graph,) = live.host.log.args_of("LiveGraph")
    first_point = live.host.log.args_of("update_graph")[0]
    (record,) = live.host.log.args_of("save_data")
    assert typed([("", (graph[3], first_point[2], record[0][4]))]) == typed([("", (rounded, [rounded], rounded))])


@pytest.mark.parametrize(
    "base_unit, asked, after_stake",
    [(0.15, 0.15, 99.7), (5, 5.0, 90), (1, 1.0, 98)],
)
def test_the_first_stake_is_twice_the_base_unit_rounded(live, typed, base_unit, asked, after_stake):
    live.host.answers["bet_time_closed"] = False
    live.open_for(1)
    live.play(base_unit=base_unit, number=object())
    (combination,) = live.host.log.args_of("find_best_combination")
    (record,) = live.host.log.args_of("save_data")
    assert typed([("", (combination[3], record[0][6]))]) == typed([("", (asked, after_stake))])


@pytest.mark.parametrize(
    "goal, max_loss, passes, outcome",
    [
        (0.004, 50, 0, "Won"),  # the goal rounds to 0.0: reached at once
        (50, 1.999, 1, "Lost"),  # the loss limit rounds to 2.0: the first stake just fits
        (50, 1.994, 0, "Tied"),  # 1.99: it does not
    ],
)
def test_goal_and_max_loss_are_rounded_before_the_limits(live, goal, max_loss, passes, outcome):
    live.results(0)
    live.play(goal=goal, max_loss=max_loss)
    (record,) = live.host.log.args_of("save_data")
    assert live.host.log.names().count("can_I_bet") == 2 * passes
    assert (record[0][5], record[0][7]) == (round(goal, 2), outcome)
