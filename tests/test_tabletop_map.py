"""`map`: the exact odds of every goal with every loss limit, as a table, as JSON and as a heatmap, and the lists
and ranges it takes."""

import argparse
import json
import os

import pytest
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.figure import Figure
from test_tabletop_cli import command_line, contents, shown, table_program, without_matplotlib  # noqa: F401

import kordo_odds
from kordo_tabletop.cli.chance_map import Cell, ChanceMap
from kordo_tabletop.cli.heatmap import draw_heatmap
from kordo_tabletop.cli.options import amount_list

SETTINGS = ["--base-unit", "1", "--balance", "100"]


@pytest.mark.parametrize(("spelled", "amounts"), [
    ("5,10,20", [5, 10, 20]),
    ("5:50:5", [5, 10, 15, 20, 25, 30, 35, 40, 45, 50]),
    ("7:7:1", [7]),
    ("0.1:0.5:0.2", [0.1, 0.3, 0.5]),
    ("20,5:15:5,2.5", [2.5, 5, 10, 15, 20]),
    ("30,10", [10, 30]),
    ("1:1000:1", list(range(1, 1001))),
])
def test_a_list_is_amounts_and_ranges_with_both_ends_in_ascending_order(spelled, amounts):
    assert amount_list(spelled) == amounts
    assert [type(amount) for amount in amount_list(spelled)] == [type(amount) for amount in amounts]


@pytest.mark.parametrize(("spelled", "message"), [
    ("5,,10", "not an amount in whole cents: ''"),
    ("5,10,", "not an amount in whole cents: ''"),
    ("ten", "not an amount in whole cents: 'ten'"),
    ("0.005", "not an amount in whole cents: '0.005'"),
    ("5:50", "'5:50' is not a range: give start:stop:step, such as 5:50:5"),
    ("5:50:5:1", "'5:50:5:1' is not a range"),
    ("5:50:0", "the range '5:50:0' needs a step above 0"),
    ("5:50:-5", "the range '5:50:-5' needs a step above 0"),
    ("50:5:5", "the range '50:5:5' ends below its start"),
    ("5:52:5", "the range '5:52:5' steps past its end: 52 is not 5 plus a whole number of steps of 5; give 5:50:5 "
               "or 5:55:5"),
    ("5:15:5,10", "10 is given twice in '5:15:5,10'"),
    ("0.1:0.3:0.1,0.30", "0.3 is given twice"),
    # Counted before a list is made: this one would fill the memory first.
    ("0.01:10000000000:0.01", "the range '0.01:10000000000:0.01' holds 1,000,000,000,000 amounts, more than the "
                              "1,000 that a map takes along one side"),
    ("0:1000:1", "the range '0:1000:1' holds 1,001 amounts, more than the 1,000"),
    ("0.5,1:1000:1", "'0.5,1:1000:1' holds more than 1,000 amounts, the most that a map takes along one side"),
])
def test_a_list_that_is_no_list_of_amounts_is_refused_with_what_to_give(spelled, message):
    with pytest.raises(argparse.ArgumentTypeError, match="^" + message.replace("(", r"\(")):
        amount_list(spelled)


@pytest.mark.parametrize(("args", "message"), [
    (["--goals", "5:52:5", "--max-losses", "50"], "argument --goals: the range '5:52:5' steps past its end"),
    (["--goals", "5", "--max-losses", "x"], "argument --max-losses: not an amount in whole cents: 'x'"),
    (["--goals", "5"], "the following arguments are required: --max-losses"),
    (["--goals", "0,5", "--max-losses", "50"], "--goals holds 0: a goal must be above 0, or no session would be "
                                               "played"),
    (["--goals", "5", "--max-losses", "50,150"], "--max-losses holds 150: a loss limit must be above 0 and at most "
                                                 "the balance, 100"),
    (["--goals", "5", "--max-losses=-5:5:5"], "--max-losses holds -5"),
    (["--goals", "5", "--max-losses", "50", "--base-unit", "0"], "the base unit must be above 0"),
    (["--goals", "1:101:1", "--max-losses", "1:100:1"], "--goals and --max-losses make 10,100 cells, more than the "
                                                        "10,000 that a map solves: give fewer goals or loss limits"),
    (["--goals", "5", "--max-losses", "50", "--threads", "0"], "argument --threads: not a whole number above 0: '0'"),
    (["--goals", "5", "--max-losses", "50", "--threads", "two"], "not a whole number above 0: 'two'"),
    (["--goals", "5", "--max-losses", "50", "--table-limit", "5"], "--table-limit is for --rules live"),
    (["--goals", "5", "--max-losses", "50", "--plot", "earlier.png"], "--plot earlier.png is there already: give "
                                                                      "the name of a new file"),
    (["--goals", "5", "--max-losses", "50", "--plot", "afile/map.png"], "afile is a file, not a folder: give "
                                                                        "another --plot"),
    (["--goals", "5", "--max-losses", "50", "--plot", "map.jpg"], "--plot map.jpg names no format that it draws: "
                                                                  "give a file name ending in .png, .svg or .pdf"),
    (["--goals", "5", "--max-losses", "50", "--plot", "maps/new/map"],
     f"--plot {shown('maps/new/map')} names no format"),
])
def test_bad_settings_of_a_map_get_one_line_and_nothing_is_written(command_line, tmp_path, args, message):  # noqa: F811
    (tmp_path / "earlier.png").write_text("an earlier plot")
    (tmp_path / "afile").write_text("notes")
    before = contents(tmp_path)
    run = command_line("map", *SETTINGS, *args)
    assert (run.returncode, run.stdout) == (2, "")
    assert len(run.stderr.splitlines()) == 1 and message in run.stderr
    assert contents(tmp_path) == before


GOALS, LOSSES = [5, 10, 20], [10, 50, 100]


@pytest.mark.parametrize(("args", "rules"), [
    ([], {}),
    (["--rules", "live", "--table-limit", "1"], {"rules": "live", "table_limit": 1}),
])
def test_every_cell_is_the_exact_odds_of_its_pair(command_line, args, rules):  # noqa: F811
    settings = [*SETTINGS, "--goals", "20,5,10", "--max-losses", "10:100:90,50", "--threads", "2", *args]
    solved = {(goal, loss): kordo_odds.exact(1, 100, goal, loss, **rules) for goal in GOALS for loss in LOSSES}

    run = command_line("map", *settings)
    assert (run.returncode, run.stderr) == (0, ""), run.stderr
    heading, columns, *rows, plot = run.stdout.splitlines()
    assert heading.startswith("Exact chance of the goal and expected result on base unit 1, balance 100, ")
    assert columns.split() == ["goal", "\\", "loss", "limit", *map(str, LOSSES)]
    assert [row.split() for row in rows] == [
        [str(goal), *(figure for loss in LOSSES for figure in (f"{solved[goal, loss].p_goal:.4f}",
                                                               f"{solved[goal, loss].expected_balance - 100:+.2f}"))]
        for goal in GOALS]
    assert plot == "Plot: none (no --plot given)"

    answer = json.loads(command_line("map", *settings, "--json").stdout)
    assert answer["settings"] == {"base_unit": 1, "balance": 100, "goals": GOALS, "max_losses": LOSSES,
                                  "rules": rules.get("rules", "simulator"), "table_limit": rules.get("table_limit"),
                                  "currency": "EUR"}
    assert answer["cells"] == [{"goal": goal, "max_loss": loss, "p_goal": solved[goal, loss].p_goal,
                                "expected_balance": solved[goal, loss].expected_balance,
                                "expected_spins": solved[goal, loss].expected_spins, "unsolved": None}
                               for goal in GOALS for loss in LOSSES]
    assert answer["plot"] is None


BEYOND = "these settings make about 1.45e+09 states; the exact solve takes at most 1e+09"


def test_pairs_beyond_the_solve_are_marked_and_the_rest_solved(command_line):  # noqa: F811
    settings = ["--base-unit", "0.01", "--balance", "1000", "--goals", "1,100", "--max-losses", "1,500"]
    cells = json.loads(command_line("map", *settings, "--json").stdout)["cells"]
    assert [(cell["goal"], cell["max_loss"], cell["unsolved"]) for cell in cells] == [
        (1, 1, None), (1, 500, None), (100, 1, None), (100, 500, BEYOND)]
    assert cells[-1] == {"goal": 100, "max_loss": 500, "p_goal": None, "expected_balance": None,
                         "expected_spins": None, "unsolved": BEYOND}
    assert cells[1]["p_goal"] == kordo_odds.exact(0.01, 1000, 1, 500).p_goal

    run = command_line("map", *settings)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[3].split()[0] == "100" and lines[3].split()[-1] == "unsolved"
    assert lines[4] == f"Unsolved: goal 100, loss limit 500: {BEYOND}"


def test_the_heatmap_colours_the_chances_and_writes_the_result_in_every_cell():
    solved = {(goal, loss): kordo_odds.exact(1, 100, goal, loss) for goal in GOALS for loss in LOSSES}
    rows = [[Cell(goal, loss, solved[goal, loss], None) for loss in LOSSES] for goal in GOALS]
    rows[0][0] = Cell(5, 10, None, BEYOND)
    answer = ChanceMap({"base_unit": 1, "balance": 100, "goals": GOALS, "max_losses": LOSSES, "rules": "simulator",
                        "table_limit": None, "currency": "EUR"}, rows)
    figure = Figure(layout="constrained")
    draw_heatmap(figure, answer)
    axes, bar = figure.axes
    image, = axes.get_images()
    chances = image.get_array()
    assert chances.mask.tolist() == [[True, False, False], [False] * 3, [False] * 3]
    assert chances[1:].tolist() == [[solved[goal, loss].p_goal for loss in LOSSES] for goal in GOALS[1:]]
    assert image.get_clim() == (0, 1)
    texts = [[text.get_text() for text in axes.texts if text.get_position() == (x, y)] for y in range(3)
             for x in range(3)]
    assert texts == [["unsolved"]] + [[f"{solved[goal, loss].expected_balance - 100:+.2f}"]
                                      for goal in GOALS for loss in LOSSES][1:]
    lines, = [collection for collection in axes.collections if hasattr(collection, "levels")]
    assert set(lines.levels) <= {level / 10 for level in range(1, 10)} and len(lines.levels) >= 3
    assert [label.get_text() for label in axes.get_xticklabels()] == ["10", "50", "100"]
    assert [label.get_text() for label in axes.get_yticklabels()] == ["5", "10", "20"]
    assert "EUR" in axes.get_xlabel() and "EUR" in axes.get_ylabel()
    assert "base unit 1, balance 100, the simulator's rules" in axes.get_title()
    assert bar.get_ylabel() == "chance of the goal"


def test_the_plot_is_a_new_png_named_in_the_answer(command_line, tmp_path):  # noqa: F811
    settings = ["map", *SETTINGS, "--goals", "5:10:5", "--max-losses", "50", "--plot", "maps/first.png"]
    answer = json.loads(command_line(*settings, "--json").stdout)
    assert answer["plot"] == os.path.join("maps", "first.png")
    assert (tmp_path / "maps" / "first.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    run = command_line(*settings)
    assert run.returncode == 2 and f"--plot {os.path.join('maps', 'first.png')} is there already" in run.stderr


@pytest.mark.parametrize(("name", "start"), [("map.svg", b"<?xml"), ("map.PDF", b"%PDF-")])
def test_the_plot_is_drawn_in_the_format_that_its_name_says(command_line, tmp_path, name, start):  # noqa: F811
    run = command_line("map", *SETTINGS, "--goals", "5:10:5", "--max-losses", "50", "--plot", name)
    assert (run.returncode, run.stderr) == (0, ""), run.stderr
    assert run.stdout.splitlines()[-1] == f"Plot: {name}"
    assert (tmp_path / name).read_bytes().startswith(start)


def test_a_plot_without_matplotlib_is_refused_before_the_solve(tmp_path):
    run = table_program(tmp_path, "map", "--goals", "5", "--max-losses", "50", "--plot", "map.png",
                        command=without_matplotlib(tmp_path))
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr == ("python -m kordo_tabletop map: error: --plot needs matplotlib, which comes with the table's "
                          "'plot' extra\n")
    assert not (tmp_path / "map.png").exists()


@pytest.mark.parametrize(("goals", "losses"), [
    ("5:50:5", "10:100:10"),
    ("5,10", "10,100"),
    ("2:80:2", "4:96:4"),
    ("5:25:5", "10:150:10"),
])
def test_no_contour_label_covers_a_cells_number(goals, losses):
    goals, losses = amount_list(goals), amount_list(losses)
    rows = [[Cell(goal, loss, kordo_odds.exact(1, 100, goal, loss), None) for loss in losses] for goal in goals]
    answer = ChanceMap({"base_unit": 1, "balance": 100, "goals": goals, "max_losses": losses, "rules": "simulator",
                        "table_limit": None, "currency": "EUR"}, rows)
    figure = Figure(layout="constrained")
    draw_heatmap(figure, answer)
    canvas = FigureCanvasAgg(figure)
    canvas.draw()
    renderer = canvas.get_renderer()
    axes = figure.axes[0]
    lines, = [collection for collection in axes.collections if hasattr(collection, "levels")]
    labels = [label.get_window_extent(renderer) for label in lines.labelTexts]
    numbers = [text.get_window_extent(renderer) for text in axes.texts if text not in lines.labelTexts]
    assert labels and len(numbers) == len(goals) * len(losses)
    assert [(label, number) for label in labels for number in numbers if label.overlaps(number)] == []
