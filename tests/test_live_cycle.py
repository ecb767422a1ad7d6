"""The spin cycle: the limits at the head of every pass, the betting gate, the curve, the layouts."""

import traceback

import pytest

AT = ("Evo", "T1")


PLAYS = ["max_bets", "can_I_bet"]
ENDS = ["update_graph", "keep_alive"]  # the session end's last point


@pytest.mark.parametrize(
    "settings, limit, head",
    [
        # balance 100 against (100 - max_loss) + the stake 2
        (dict(max_loss=2), 1000, PLAYS),
        (dict(max_loss=1.99), 1000, ENDS),
        # balance 100 against 100 + goal
        (dict(goal=0.01), 1000, PLAYS),
        (dict(goal=0), 1000, ENDS),
        # one tenth of the stake 2, rounded, against the table's element 2
        (dict(), 0.2, PLAYS),
        (dict(), 0.19, ["max_bets", "update_graph"]),
        (dict(base_unit=0.26), 0.05, PLAYS),  # round(0.52 / 10, 2) is 0.05
    ],
)
def test_limits_at_the_head_of_a_pass(live, settings, limit, head):
    live.results(0)
    live.open_for(1, limit=limit)
    live.play(liveStats=True, **settings)
    # after time(), is_light and the window's three calls
    assert live.host.log.names()[5:7] == head


def test_a_pass_the_table_refuses_records_nothing_takes_nothing_and_reads_nothing(live, typed):
    live.host.answers["can_I_bet"] = iter([False, True, True])
    live.results(0)
    live.open_for(2)
    live.play(liveStats=True)
    refused, betting = live.host.log.passes()[:2]
    assert typed(refused) == typed([("max_bets", AT), ("can_I_bet", AT), ("sleep", (1,))])
    # the refused pass was the first: the next one draws its point, and its balance is untouched
    assert typed(betting[:6]) == typed(
        [
            ("max_bets", AT),
            ("can_I_bet", AT),
            ("update_graph", ("Kordo", [0], [100], 2)),
            ("keep_alive", ()),
            ("find_best_combination", AT + ("EUR", 1.0, "v2")),
            ("click_at_base_unit", AT + ("EUR", 1.0, 100, 100, "v2")),
        ]
    )
    assert live.host.log.args_of("save_balance") == [([0, 1],), ([100, 98],)]


def test_the_curve_gets_a_point_per_betting_pass(live):
    """x counts the results read before the pass: a pass that read none repeats it."""
    live.host.answers["bet_time_closed"] = iter([False, True, True])
    live.results(0, 1)
    live.open_for(3)
    live.play(liveStats=True)
    graphs = live.host.log.args_of("update_graph")
    assert graphs == [
        ("Kordo", [0], [100], 0),
        ("Kordo", [0, 0], [100, 98], 2),
        ("Kordo", [0, 0, 1], [100, 98, 96], 4),
        ("Kordo", [0, 0, 1, 2], [100, 98, 96, 101], 0),  # the session end's point
    ]


@pytest.mark.parametrize(
    "results, closed, corners",
    [
        # 0 loses every time: layout 1 throughout
        ((0, 0, 0), [True] * 3, [1, 8, 13]),
        # 1 resets, so the next betting pass changes layout; 1 is not on layout 2
        ((1, 1, 0), [True] * 3, [1, 31, 26]),
        # after the reset two passes read nothing: switch stays true, the layout changes twice
        ((1,), [True, False, False], [1, 31, 1]),
    ],
)
def test_a_reset_changes_to_the_other_layout(live, results, closed, corners):
    live.host.answers["bet_time_closed"] = iter(closed)
    live.results(*results)
    live.open_for(3)
    live.play()
    assert [args[2] for args in live.host.log.args_of("click_on_square")] == corners


class Flips:
    """A truth value that changes: False at set-up, then True."""

    def __init__(self, *values):
        self.values = iter(values)

    def __bool__(self):
        return next(self.values)


@pytest.mark.parametrize(
    "truths, passes, last_call",
    [
        # set-up, then the second pass (the first one does not test)
        ((False, True), 2, "can_I_bet"),
        # set-up, then the session end
        ((False, True), 0, "is_light"),
    ],
)
def test_live_stats_turning_true_later_finds_no_window(live, truths, passes, last_call):
    live.results(0)
    live.open_for(passes)
    with pytest.raises(UnboundLocalError) as caught:
        live.play(liveStats=Flips(*truths), goal=50 if passes else 0)
    assert str(caught.value) == "local variable 'live_graph' referenced before assignment"
    assert live.host.log.names()[-1] == last_call
    assert "Kordo.Kordo_Strategy" in [frame.name for frame in traceback.extract_tb(caught.value.__traceback__)]


@pytest.mark.parametrize(
    "table_limit, error",
    [(None, TypeError), ([0, 1], IndexError), ([0, 0, "x"], TypeError)],
)
def test_a_table_limit_that_cannot_be_read_ends_the_session(live, table_limit, error):
    live.host.answers["max_bets"] = table_limit
    with pytest.raises(error):
        live.play()
    assert live.host.log.names() == ["time", "is_light", "max_bets"]
