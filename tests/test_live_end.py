"""The session end: the outcome, the time taken, what the host is handed."""

import pytest


@pytest.mark.parametrize(
    "settings, results, passes, limit, outcome, asked",
    [
        (dict(goal=0), (), None, 1000, "Won", 0),
        # the first stake 2 does not fit above a floor of 99: balance at the start
        (dict(max_loss=1), (), None, 1000, "Tied", 1),
        (dict(max_loss=1), (), None, 0.1, "Table Limit", 1),
        # stopped by the floor at 100 after 0, 6, 0, 0: back at the start
        (dict(max_loss=6), (0, 6, 0, 0), None, 1000, "Tied", 5),
        (dict(max_loss=6), (0, 6, 0, 0), 4, 1000, "Table Limit", 5),
        (dict(max_loss=6), (0, 0), None, 1000, "Lost", 2),
        # floor and table limit both stop it, the balance differs from the start
        (dict(max_loss=5), (0,), None, 0.2, "Lost", 1),
        # goal and table limit both stop it
        (dict(goal=5), (1,), 1, 1000, "Won", 1),
        (dict(), (0,), 1, 1000, "Table Limit", 3),
    ],
)
def test_the_outcome(live, settings, results, passes, limit, outcome, asked):
    live.results(*results)
    if passes is None:
        live.host.answers["max_bets"] = [0, 0, limit]
    else:
        live.open_for(passes, limit)
    live.play(**settings)
    ((record,),) = live.host.log.args_of("save_data")
    (report,) = live.host.log.args_of("send_email")
    assert (record[7], report[3]) == (outcome, outcome)
    assert live.host.log.names().count("max_bets") == asked


@pytest.mark.parametrize(
    "start, end, seconds",
    [(1000.0, 1059.9, 59), (0.25, 1.0, 0), (100, 3700.99, 3600)],
)
def test_the_time_taken_is_whole_seconds(live, clock, start, end, seconds):
    clock.answers["time"] = iter([start, end])
    live.play(goal=0)
    ((passed,),) = live.host.log.args_of("format_time")
    assert (type(passed), passed) == (int, seconds)
    assert live.host.log.args_of("save_data")[0][0][8] == f"{seconds} s"
