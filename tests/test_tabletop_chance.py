"""`play --chance`: after each result, the exact chance of the goal from the session's state, in the spin's line,
the live window and the plot."""

import math

import matplotlib.image
import pytest
from matplotlib.figure import Figure
from test_tabletop_cli import command_line  # noqa: F401 (the in-process command line)

import kordo_odds
from kordo_tabletop.graph import LiveGraph, draw

CHANCE_CYAN = (0x17, 0xBE, 0xCF)


def spin_lines(out: str) -> list[list[str]]:
    return [line.split() for line in out.splitlines() if line.startswith("spin ")]


def states(lines, initial_balance) -> list[tuple]:
    """The state after each spin as the lines show it: its balance, the highest balance so far, and the level
    of the next spin's bets (for the last, the level its result leads to)."""
    mark, found = initial_balance, []
    for n, line in enumerate(lines):
        balance, level, won = float(line[10]), int(line[6]), line[4] == "won"
        following = int(lines[n + 1][6]) if n + 1 < len(lines) else \
            level + 1 if not won else 1 if balance >= mark else level
        mark = max(mark, balance)
        found.append((balance, mark, following))
    return found


@pytest.mark.parametrize(("seed", "options", "session", "table_limit"), [
    (8, [], (0.1, 100, 10, 50), 100),
    (3, ["--base-unit", "0.5", "--balance", "60", "--goal", "15", "--max-loss", "40", "--table-limit", "2"],
     (0.5, 60, 15, 40), 2),
])
def test_each_spin_shows_the_exact_chance_from_the_state_it_leaves(command_line, tmp_path, seed, options,  # noqa: F811
                                                                   session, table_limit):
    seeded = command_line("play", "--no-plot", "--seed", str(seed), *options)
    assert seeded.returncode == 0, seeded.stderr
    (tmp_path / "spins.txt").write_text(" ".join(line[3] for line in spin_lines(seeded.stdout)))
    run = command_line("play", "--no-plot", "--chance", "--spins", "spins.txt", "--output", "replayed", *options)
    assert (run.returncode, run.stderr) == (0, ""), run.stderr
    lines = spin_lines(run.stdout)
    assert [line[:11] for line in lines] == spin_lines(seeded.stdout)

    def chance(**start):
        return f"{kordo_odds.exact(*session, rules='live', table_limit=table_limit, **start).p_goal:.4f}"

    assert run.stdout.splitlines()[1] == f"Chance of the goal from the start: {chance()}"
    assert [line[11:] for line in lines] == [["chance", chance(start=state)] for state in states(lines, session[1])]
    outcome = next(line for line in run.stdout.splitlines() if line.startswith("Outcome: "))
    assert lines[-1][-1] == ("1.0000" if outcome.startswith("Outcome: Won") else "0.0000")


def test_states_beyond_the_exact_solve_show_none_and_say_why_once(command_line, tmp_path):  # noqa: F811
    (tmp_path / "spins.txt").write_text("0 0 0")
    run = command_line("play", "--no-plot", "--chance", "--spins", "spins.txt", "--base-unit", "0.01", "--balance",
                       "1000", "--goal", "100", "--max-loss", "500", "--table-limit", "1000", "--chips", "0.01,1")
    assert run.returncode == 5
    assert run.stdout.splitlines()[1] == "Chance of the goal from the start: n/a"
    assert [line[11:] for line in spin_lines(run.stdout)] == [["chance", "n/a"]] * 3
    note, ran_out = run.stderr.splitlines()
    assert note == ("python -m kordo_tabletop play: no exact chance from here where it shows n/a: these settings make "
                    "about 1.45e+09 states; the exact solve takes at most 1e+09")
    assert "the recorded spins ran out after spin 3" in ran_out


def test_the_plot_draws_the_chance_under_the_stakes():
    graph = LiveGraph("Live Stats", "Kordo", "icon", 100, chances=[(0, 0.5), (1, None), (2, 0.75)])
    graph.update_graph("Kordo", [0, 1, 2], [100, 98, 103], 0)
    figure = Figure()
    draw(figure, graph)
    balances, stakes, chances = figure.axes
    line, = chances.get_lines()
    assert list(line.get_xdata()) == [0, 1, 2]
    shown = list(line.get_ydata())
    assert shown[0] == 0.5 and math.isnan(shown[1]) and shown[2] == 0.75
    assert chances.get_ylim() == (0, 1) and chances.get_xlabel() == "results read" and stakes.get_xlabel() == ""
    assert [text.get_text() for text in chances.get_legend().get_texts()] == ["chance of the goal from here: "
                                                                             "0.7500 now"]


def cyan_pixels(png) -> int:
    pixels = (matplotlib.image.imread(png)[:, :, :3] * 255).round().astype(int)
    return int((pixels == CHANCE_CYAN).all(axis=2).sum())


def test_a_session_played_with_the_chance_draws_it_into_its_plot(command_line, tmp_path):  # noqa: F811
    for output, options in (("plain", []), ("chance", ["--chance"])):
        assert command_line("play", "--seed", "8", "--quiet", "--output", output, *options).returncode == 0
    assert cyan_pixels(tmp_path / "plain" / "plots" / "session-0001.png") == 0
    assert cyan_pixels(tmp_path / "chance" / "plots" / "session-0001.png") > 100
