"""`compare`: Kordo's exact odds beside the even-money systems', as a table, as JSON and as a plot."""

import json

import pytest
from matplotlib.figure import Figure
from test_tabletop_cli import command_line, contents, table_program  # noqa: F401 (the in-process command line)

import kordo_odds
from kordo_tabletop.cli.compare import Comparison, SystemRow, draw_comparison

SETTINGS = ["--balance", "100", "--goal", "10", "--max-loss", "50", "--base-unit", "1"]
NAMES = ["kordo", "flat", "martingale", "dalembert", "bold"]


def test_the_json_holds_each_systems_exact_odds_kordo_first(command_line):  # noqa: F811
    run = command_line("compare", *SETTINGS, "--json")
    assert (run.returncode, run.stderr) == (0, "")
    answer = json.loads(run.stdout)
    assert answer["settings"] == {"base_unit": 1, "balance": 100, "goal": 10, "max_loss": 50}
    assert [row["system"] for row in answer["systems"]] == NAMES
    kordo, others = kordo_odds.exact(1, 100, 10, 50), kordo_odds.systems(1, 100, 10, 50)
    want = [(kordo.p_goal, kordo.p_loss_floor, kordo.expected_balance, kordo.expected_spins)] + \
        [(odds.p_goal, odds.p_loss, odds.expected_balance, odds.expected_spins) for odds in others]
    got = [(row["p_goal"], row["p_loss"], row["expected_result"] + 100, row["expected_spins"])
           for row in answer["systems"]]
    assert [x for row in got for x in row] == pytest.approx([x for row in want for x in row], rel=1e-15)
    assert answer["plot"] is None


def test_the_table_gives_every_system_and_says_what_bold_play_is(command_line):  # noqa: F811
    lines = command_line("compare", *SETTINGS).stdout.splitlines()
    assert [line.split()[0] for line in lines[2:7]] == NAMES
    assert lines[2].split()[1:] == ["0.6433", "0.3567", "-1.20", "4.51"]
    assert lines[6].split()[1:] == ["0.8195", "0.1805", "-0.83", "2.04"]
    assert any("Dubins and Savage" in line for line in lines)


@pytest.mark.parametrize(("args", "message"), [
    (["--goal", "0"], "a goal of 0 is reached before the first spin"),
    (["--max-loss", "120"], "the loss limit cannot be more than the balance"),
    (["--base-unit", "100"], "a base unit of the whole balance or more leaves no stake to play: give a --base-unit "
                             "below 100"),
    (["--base-unit", "0.01", "--balance", "1000", "--max-loss", "500", "--goal", "100"],
     "no exact odds: these settings make about"),
    (["--plot", "compare.jpg"], "--plot compare.jpg names no format that it draws"),
    (["--plot", "earlier.png"], "--plot earlier.png is there already"),
])
def test_a_setting_that_makes_no_comparison_gets_one_line(command_line, tmp_path, args, message):  # noqa: F811
    (tmp_path / "earlier.png").write_text("an earlier plot")
    before = contents(tmp_path)
    run = command_line("compare", *SETTINGS, *args)
    assert (run.returncode, run.stdout) == (2, "")
    assert len(run.stderr.splitlines()) == 1 and message in run.stderr, run.stderr
    assert contents(tmp_path) == before


@pytest.mark.parametrize(("name", "start"), [("c.png", b"\x89PNG\r\n\x1a\n"), ("c.svg", b"<?xml"), ("c.pdf", b"%PDF-")])
def test_the_plot_is_drawn_in_the_format_that_its_name_says(command_line, tmp_path, name, start):  # noqa: F811
    run = command_line("compare", *SETTINGS, "--plot", name)
    assert (run.returncode, run.stderr) == (0, "")
    assert run.stdout.splitlines()[-1] == f"Plot: {name}"
    assert (tmp_path / name).read_bytes().startswith(start)


def test_the_plot_shows_each_systems_chance_and_result_side_by_side():
    rows = [SystemRow(name, p, 1 - p, 100 + result, 3.0)
            for name, p, result in zip(NAMES, [0.64, 0.57, 0.7, 0.76, 0.82], [-1.2, -16.1, -1.2, -2.6, -0.8])]
    figure = Figure()
    draw_comparison(figure, Comparison({"base_unit": 1, "balance": 100, "goal": 10, "max_loss": 50}, rows, "USD"))
    chances, results = figure.axes
    assert [bar.get_height() for bar in chances.patches] == [0.64, 0.57, 0.7, 0.76, 0.82]
    assert [bar.get_height() for bar in results.patches] == pytest.approx([-1.2, -16.1, -1.2, -2.6, -0.8])
    assert [label.get_text() for label in chances.get_xticklabels()] == NAMES
    assert [text.get_text() for text in results.texts] == ["-1.20", "-16.10", "-1.20", "-2.60", "-0.80"]
    assert "USD" in results.get_ylabel() and "Dubins and Savage" in figure.get_suptitle()
    # every bar's label inside the axes
    low, high = results.get_ylim()
    assert low < -16.1 * 1.05 and high > 0
