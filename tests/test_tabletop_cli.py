"""The table's command line as a newcomer runs it, from the installed package in a folder of its own: through
main() in this process, and as `python -m kordo_tabletop` where only a process shows it (signals, pipes, locks,
imports and the interpreter's own exit)."""

import errno
import importlib.metadata
import json
import os
import random
import sqlite3
import subprocess
import sys
from contextlib import closing
from pathlib import Path

import matplotlib.figure
import pytest
from matplotlib.backends.backend_agg import FigureCanvasAgg

import kordo_odds
from kordo_tabletop import Records
from kordo_tabletop.cli import main
from kordo_tabletop.cli.monte_carlo import holds, interval
from kordo_tabletop.cli.optimal import picked_worse, ranking
from kordo_tabletop.cli.plots import draw_finals
from platforms import needs_fifos, needs_links, needs_long_paths
from table_stops import Stopped

COMMAND = [sys.executable, "-m", "kordo_tabletop"]


def table_program(folder, *args, env=None, command=COMMAND):
    return subprocess.run([*command, *args], cwd=folder, capture_output=True, text=True, timeout=240, env=env)


def shown(path):
    """A relative path as the table names it: in the system's own separators."""
    return str(Path(path))


def without_matplotlib(folder):
    """The table's command where a matplotlib that refuses to import comes first on the path, put there by
    the command itself: the embeddable Windows CPython ignores PYTHONPATH."""
    hidden = folder / "hidden"
    (hidden / "matplotlib").mkdir(parents=True)
    (hidden / "matplotlib" / "__init__.py").write_text("raise ImportError('not here')\n")
    return [sys.executable, "-c", f"import runpy, sys; sys.path.insert(0, {str(hidden)!r}); "
                                  "runpy.run_module('kordo_tabletop', run_name='__main__', alter_sys=True)"]


@pytest.fixture
def command_line(Kordo, tmp_path, monkeypatch, capsys):
    """`main(argv)` run in `tmp_path`, answering as `table_program` does: its status and what it printed.

    Kordo is imported on the recording host first, as the other tests have it: a first import from the
    table would leave it without host modules bound.
    """
    monkeypatch.chdir(tmp_path)
    # The estimate and the search draw from the process-wide generator, which their --seed sets.
    state = random.getstate()

    def run(*args):
        try:
            status = main(list(args))
        except SystemExit as exit:
            # argparse's own refusals and --help end the program there.
            status = exit.code
        out, err = capsys.readouterr()
        return subprocess.CompletedProcess(args, status, out, err)

    yield run
    random.setstate(state)


def answer(command_line, *args):
    """What a command prints with --json, parsed: the whole of its output is one JSON object."""
    run = command_line(*args, "--json")
    assert (run.returncode, run.stderr) == (0, ""), run.stderr
    return json.loads(run.stdout)


def contents(folder):
    """Every file under `folder` with its bytes, to show that a refused command left them alone."""
    return {path: path.read_bytes() for path in sorted(folder.rglob("*")) if path.is_file()}


def test_play_with_the_defaults_ends_reconciled_and_says_where_everything_went(command_line, tmp_path):
    run = command_line("play", "--seed", "8")
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert "wheel seed 8" in lines[0]
    spins = [line for line in lines if line.startswith("spin ")]
    assert spins and all(" number " in line and " level " in line and " balance " in line for line in spins)
    outcome = next(line for line in lines if line.startswith("Outcome: "))
    assert outcome.split()[1] in ("Won", "Lost", "Tied")
    assert f"after {len(spins)} spins" in outcome
    output = tmp_path / "demo-output"
    assert f"Database: {output.relative_to(tmp_path) / 'records.sqlite3'} (session 1)" in lines
    assert f"Plot: {output.relative_to(tmp_path) / 'plots' / 'session-0001.png'}" in lines
    assert (output / "records.sqlite3").is_file() and (output / "outbox" / "0001.eml").is_file()
    assert lines[-1].startswith("Reconciliation: ") and lines[-1].endswith("they agree")


def test_play_quiet_into_another_folder_without_plot(command_line, tmp_path):
    run = command_line("play", "--seed", "3", "--quiet", "--no-plot", "--output", "elsewhere", "--base-unit", "0.3",
                       "--balance", "80", "--goal", "5", "--max-loss", "40", "--casino", "Stake_us")
    assert run.returncode == 0, run.stderr
    assert not any(line.startswith(("spin ", "Plot:")) for line in run.stdout.splitlines())
    assert "Record: " in run.stdout and "Stake_us | Kordo | 0.3 | 80 | 5 |" in run.stdout
    assert (tmp_path / "elsewhere" / "outbox" / "0001.eml").is_file()
    assert not (tmp_path / "elsewhere" / "plots").exists()


@pytest.mark.parametrize(("args", "message"), [
    (["play", "--base-unit", "0.15"], "the base unit cannot be laid: 0.15 cannot be made from the chips"),
    (["play", "--base-unit", "0"], "the base unit must be above 0"),
    (["play", "--goal", "ten"], "argument --goal: not an amount in whole cents: 'ten'"),
    (["play", "--balance", "10.005"], "not an amount in whole cents"),
    (["play", "--max-loss", "500"], "the loss limit cannot be more than the balance"),
    (["play", "--table-limit", "1", "--base-unit", "0.5"], "takes less than the four base units"),
    (["play", "--chips", "1,0"], "chip values must be positive"),
    (["play", "--betting-seconds", "-3"], "not a positive number of seconds"),
    (["play", "--spinning-seconds", "inf"], "not a positive number of seconds"),
    (["estimate", "--base-unit", "-1"], "the base unit must be above 0"),
    (["optimal", "--goal", "-5"], "must not be negative"),
    (["roll"], "invalid choice: 'roll'"),
    (["play", "--to", "a@b\nBcc: x@y"], "--to 'a@b\\nBcc: x@y' holds a line break"),
    (["play", "--to", "nobody"], "--to 'nobody' is not an e-mail address: give one such as player@example.org"),
    (["play", "--casino", "Tabletop\r\nBcc: x@y"], "--casino 'Tabletop\\r\\nBcc: x@y' holds a line break"),
    (["play", "--balance", "99999999999999999999999999"], "is more than 1,000,000,000,000, beyond which the strategy"),
    (["play", "--balance", "1e14"], "argument --balance: 1e14 is more than 1,000,000,000,000"),
    (["play", "--balance", "999999999999.99", "--goal", "0.02"], "add up to more than 1,000,000,000,000"),
    (["estimate", "--balance", "99999999999999999999999", "--goal", "1"], "is more than 1,000,000,000,000"),
    (["optimal", "--table-limit", "0.1"], "no chip fits four times under the table limit of 0.1"),
    (["odds", "--base-unit", "0.01", "--balance", "1000", "--goal", "100", "--max-loss", "500"],
     "error: no exact odds: these settings make about 1."),
    (["odds", "--json", "--base-unit", "0.01", "--balance", "1000", "--goal", "100", "--max-loss", "500"],
     "states; the exact solve takes at most 1e+09; give a larger --base-unit or a smaller --goal"),
    (["odds", "--table-limit", "5"], "--table-limit is for --rules live: the simulator plays without a table limit"),
    (["odds", "--rules", "live", "--table-limit", "0"], "the table limit must be above 0"),
    (["odds", "--rules", "casino"], "argument --rules: invalid choice: 'casino'"),
    (["odds", "--json", "--max-loss", "101"], "the loss limit cannot be more than the balance"),
    (["odds", "--spinning-seconds", "0"], "not a positive number of seconds"),
    (["play", "--betting-seconds", "0.5", "--spinning-seconds", "0.5"], "give --betting-seconds 1.5 or more"),
    (["play", "--real-time", "--no-plot", "--betting-seconds", "1.8"], "give --betting-seconds 1.9 or more"),
    (["play", "--casino", "Stake_us", "--betting-seconds", "2"], "give --betting-seconds 2.1 or more"),
    (["play", "--base-unit", "100", "--chips", "1", "--goal", "1000", "--balance", "100000", "--max-loss", "100000",
      "--table-limit", "1000"], "its bets at level 4 take 40.20 s"),
    # Settings that make no session.
    (["play", "--goal", "0"], "a goal of 0 is reached before the first spin, so no session would be played: give a "
                              "--goal above 0"),
    (["estimate", "--goal", "0"], "a goal of 0 is reached before the first spin"),
    (["optimal", "--goal", "0"], "a goal of 0 is reached before the first spin"),
    (["odds", "--max-loss", "0"], "a loss limit of 0 leaves no room for a stake, so no session would be played: give "
                                  "a --max-loss above 0"),
    (["play", "--max-loss", "0.1"], "a loss limit of 0.1 is less than the first stake, 0.2 (two base units), so the "
                                    "session would end before its first spin: give --max-loss 0.2 or more"),
    (["play", "--casino", ""], "--casino '' is empty: give the name of the casino"),
    (["optimal", "--table", " "], "--table ' ' is empty: give the name of the table"),
    (["optimal", "--goal", "0.05"], "the table's smallest base unit, 0.1, is above the goal of 0.05, so none can "
                                    "play: give --goal 0.1 or more"),
])
def test_bad_settings_get_one_clear_line_and_a_non_zero_exit(command_line, tmp_path, args, message):
    run = command_line(*args)
    assert run.returncode == 2
    assert run.stdout == ""
    assert len(run.stderr.splitlines()) == 1 and message in run.stderr
    assert not (tmp_path / "demo-output").exists()


@pytest.mark.parametrize("args", [
    ["--betting-seconds", "1.5", "--spinning-seconds", "0.01"],
    ["--base-unit", "100", "--chips", "1", "--goal", "1000", "--balance", "100000", "--max-loss", "100000",
     "--table-limit", "1000", "--betting-seconds", "41.3"],
])
def test_the_shortest_betting_window_allowed_plays_every_spin(command_line, args):
    run = command_line("play", "--seed", "5", "--quiet", "--no-plot", *args)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[-1].endswith("they agree")


def a_file(output):
    output.write_text("notes")


def under_a_file(output):
    output.parent.write_text("notes")


def spoil_database(output):
    output.mkdir()
    (output / "records.sqlite3").write_bytes(bytes(range(256)) * 16)


def foreign_database(output):
    output.mkdir()
    with closing(sqlite3.connect(output / "records.sqlite3")) as db:
        db.execute("CREATE TABLE session (id INTEGER PRIMARY KEY, player TEXT)")


def database_folder(output):
    (output / "records.sqlite3").mkdir(parents=True)


def database_fifo(output):
    output.mkdir()
    os.mkfifo(output / "records.sqlite3")


def database_link_to_nowhere(output):
    output.mkdir()
    (output / "records.sqlite3").symlink_to(output.parent / "made-there.sqlite3")


def database_link_to_a_database(output):
    output.mkdir()
    elsewhere = output.parent / "elsewhere.sqlite3"
    Records(elsewhere).check()
    (output / "records.sqlite3").symlink_to(elsewhere)


# Longer than SQLite takes a database's path, though the system takes its folder.
DEEP = "/".join(["d" * 60] * 9)


@pytest.mark.parametrize(("command", "prepare", "output", "message"), [
    ("play", a_file, "afile", "afile is a file, not a folder: give another --output"),
    ("play", under_a_file, "afile/out", f"cannot write into {shown('afile/out')}: Not a directory; give another "
                                        "--output"),
    ("play", spoil_database, "out",
     f"{shown('out/records.sqlite3')} is not a session database (file is not a database); move it away"),
    ("play", foreign_database, "out",
     f"{shown('out/records.sqlite3')} is not a session database: its table session has the columns"),
    ("play", database_folder, "out", f"{shown('out/records.sqlite3')} is a folder, not a session database; move it "
                                     "away, or give another --output"),
    pytest.param("play", database_fifo, "out", "out/records.sqlite3 is a FIFO, not a session database; move it away",
                 marks=needs_fifos),
    *(pytest.param("play", link, "out", "out/records.sqlite3 is a link, not a session database; move it away, or give "
                                        "another --output", marks=needs_links)
      for link in (database_link_to_nowhere, database_link_to_a_database)),
    pytest.param("play", lambda output: None, DEEP, f"{shown(DEEP)}{os.sep}records.sqlite3 cannot be used: unable to "
                 "open database file; check the --output folder and its disk, or give another --output",
                 marks=needs_long_paths),
    ("odds", a_file, "afile", "afile is a file, not a folder: give another --output"),
    ("odds", under_a_file, "afile/out", f"cannot write into {shown('afile/out')}: Not a directory; give another "
                                        "--output"),
])
def test_an_output_that_cannot_take_the_session_is_refused_before_play(command_line, tmp_path, command, prepare, output,
                                                                      message):
    prepare(tmp_path / output)
    before = contents(tmp_path)
    run = command_line(command, "--output", output)
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr == f"python -m kordo_tabletop {command}: error: {message}" + run.stderr.split(message)[1]
    assert len(run.stderr.splitlines()) == 1 and contents(tmp_path) == before


DATABASE = shown("demo-output/records.sqlite3")


def test_a_locked_database_is_waited_for_then_refused_before_play(command_line, tmp_path):
    assert command_line("play", "--quiet").returncode == 0
    before = contents(tmp_path)
    with closing(sqlite3.connect(tmp_path / "demo-output" / "records.sqlite3", isolation_level=None)) as holder:
        holder.execute("BEGIN EXCLUSIVE")
        run = table_program(tmp_path, "play", "--lock-wait", "1.5")
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr.splitlines() == [
        f"python -m kordo_tabletop play: {DATABASE} is locked by another program; waiting up to 1.5 s",
        f"python -m kordo_tabletop play: error: {DATABASE} is locked by another program and stayed locked "
        "for 1.5 s; close the program that holds it, or wait longer with --lock-wait",
    ]
    assert contents(tmp_path) == before


def test_a_session_that_cannot_be_saved_after_play_leaves_the_records_as_they_were(command_line, tmp_path):
    assert command_line("play", "--quiet").returncode == 0
    before = contents(tmp_path)
    # Held where its save begins, after the start-up check's own transaction, while the database is locked.
    with Stopped(tmp_path, "play", "--no-plot", "--seed", "2", "--goal", "0.1", "--lock-wait", "1.5",
                 at="BEGIN IMMEDIATE", before=True, armed_by="COMMIT") as session:
        session.wait_until_stopped()
        with closing(sqlite3.connect(tmp_path / "demo-output" / "records.sqlite3", isolation_level=None)) as holder:
            holder.execute("BEGIN EXCLUSIVE")
            session.go_on()
            status, out, err = session.finish(timeout=60)
    assert status == 2 and "Reconciliation" not in out
    assert err.splitlines()[-1] == (
        "python -m kordo_tabletop play: error: the session was played but not saved, and the records are as they were: "
        f"{DATABASE} is locked by another program and stayed locked for 1.5 s; close the program "
        "that holds it, or wait longer with --lock-wait, and play again")
    assert contents(tmp_path) == before


def test_output_closed_early_ends_nothing_but_the_output(tmp_path):
    # More lines than a pipe holds, so the writer meets the closed end.
    with subprocess.Popen([*COMMAND, "play", "--seed", "1", "--no-plot", "--balance", "100000", "--goal", "5000",
                           "--max-loss", "100000", "--table-limit", "1000000"],
                          cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as session:
        assert session.stdout.readline().startswith("Kordo at ")
        session.stdout.close()
        err = session.stderr.read()
        assert session.wait(timeout=120) == 0
    assert err == ("python -m kordo_tabletop play: the output was closed early; the session went on to its end and was "
                   f"saved as session 1 in {DATABASE}\n")
    with closing(sqlite3.connect(tmp_path / "demo-output" / "records.sqlite3")) as db:
        assert db.execute("SELECT result FROM session").fetchall() == [("Won",)]


def test_sessions_played_at_once_into_one_folder_keep_their_own_records(tmp_path):
    sessions = [subprocess.Popen([*COMMAND, "play", "--quiet", "--seed", str(seed)], cwd=tmp_path,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for seed in range(6)]
    outputs = [session.communicate(timeout=240) for session in sessions]
    assert [session.returncode for session in sessions] == [0] * 6, [err for _, err in outputs]
    plots = {line for out, _ in outputs for line in out.splitlines() if line.startswith("Plot: ")}
    output = tmp_path / "demo-output"
    assert plots == {f"Plot: {shown(f'demo-output/plots/session-{n:04d}.png')}" for n in range(1, 7)}
    assert len(list((output / "plots").iterdir())) == len(list((output / "outbox").iterdir())) == 6
    with closing(sqlite3.connect(output / "records.sqlite3")) as db:
        assert db.execute("PRAGMA integrity_check").fetchall() == [("ok",)]
        assert db.execute("SELECT id FROM session").fetchall() == [(n,) for n in range(1, 7)]
        assert db.execute("SELECT count(*) FROM saved_list").fetchone() == (12,)


def test_estimate_gives_the_chance_with_its_interval_and_the_exact_chance(command_line):
    settings = ["--seed", "1", "--base-unit", "1", "--goal", "10"]
    run = command_line("estimate", *settings)
    assert run.returncode == 0, run.stderr
    announcement, estimate, exact = run.stdout.splitlines()
    assert announcement == "Please wait while calculating the probability ..."
    assert estimate.startswith("Base unit 1, balance 100, goal 10, loss limit 50: ")
    assert "% of 1000 simulated sessions reach the goal (95% confidence interval " in estimate
    assert exact == "Exact chance 0.6433 (64.33%): inside the 95% interval"
    assert command_line("estimate", *settings).stdout == run.stdout

    figures = answer(command_line, "estimate", *settings)
    odds = kordo_odds.exact(1, 100, 10, 50)
    assert figures["settings"] == {"base_unit": 1, "balance": 100, "goal": 10, "max_loss": 50, "seed": 1}
    assert figures["exact"] == {name: getattr(odds, name) for name in odds.__match_args__}
    percentage = figures["monte_carlo"]["percentage"]
    assert f"{percentage:.1f}% of 1000" in estimate
    assert figures["monte_carlo"] == {"sessions": 1000, "percentage": percentage,
                                      "interval": list(interval(percentage))}
    assert figures["inside_interval"] is True


BEYOND_THE_SOLVE = ["--balance", "1000", "--goal", "100", "--max-loss", "500"]
UNSOLVED = "these settings make about 1.45e+09 states; the exact solve takes at most 1e+09"


@pytest.mark.parametrize(("command", "args", "figures"), [
    ("estimate", ["--base-unit", "0.01"], {"exact": None, "inside_interval": None}),
    ("optimal", ["--chips", "0.01,1"], {"ranking": None, "exact_best": None, "differs": None}),
])
def test_estimate_and_optimal_give_their_estimate_where_the_exact_solve_is_out_of_reach(command_line, command, args,
                                                                                          figures):
    run = command_line(command, "--seed", "1", *args, *BEYOND_THE_SOLVE)
    assert run.returncode == 0, run.stderr
    *_, estimate, unsolved = run.stdout.splitlines()
    assert "% of 1000 simulated sessions reach the goal" in estimate
    assert unsolved.endswith(f": not solved, since {UNSOLVED}")
    answered = answer(command_line, command, "--seed", "1", *args, *BEYOND_THE_SOLVE)
    assert answered["exact_unsolved"] == UNSOLVED and answered.items() >= figures.items()


@pytest.mark.parametrize(("percentage", "p_goal", "inside"), [
    (50, 0.4691, True), (50, 0.4690, False), (50, 0.5309, True), (50, 0.5310, False),
    (0, 0.0, True), (0, 0.0038, True), (0, 0.0039, False),
    (100, 1.0, True), (100, 0.9962, True), (100, 0.9961, False),
    (63.0, 0.6433, True), (63.0, 0.6594, False),
])
def test_the_exact_chance_is_inside_the_interval_up_to_its_ends(percentage, p_goal, inside):
    assert holds(percentage, p_goal) is inside


def clock(seconds):
    seconds = round(seconds)
    return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


def numbered(folder):
    return sorted(path.name for path in folder.iterdir())


@pytest.mark.parametrize(("args", "keywords", "heading"), [
    ([], {}, "Exact odds on the simulator's rules: base unit 1, balance 100, goal 10, loss limit 50 (166 states"),
    (["--rules", "live", "--table-limit", "0.4"], {"rules": "live", "table_limit": 0.4},
     "Exact odds on live rules with a table limit of 0.4: base unit 1, balance 100, goal 10, loss limit 50"),
    (["--rules", "live"], {"rules": "live", "table_limit": 100}, "Exact odds on live rules with a table limit of 100"),
])
def test_odds_prints_the_exact_figures_and_draws_the_final_balances(command_line, tmp_path, args, keywords, heading):
    settings = ["--base-unit", "1", "--balance", "100", "--goal", "10", "--max-loss", "50", *args]
    odds = kordo_odds.exact(1, 100, 10, 50, **keywords)
    run = command_line("odds", *settings, "--betting-seconds", "20")
    assert (run.returncode, run.stderr) == (0, ""), run.stderr
    assert run.stdout.splitlines() == [
        run.stdout.splitlines()[0],
        f"Chance of the goal:         {odds.p_goal:.4f} ({100 * odds.p_goal:.2f}%)",
        f"Chance of the loss floor:   {odds.p_loss_floor:.4f} ({100 * odds.p_loss_floor:.2f}%)",
        f"Chance of the table limit:  {odds.p_table_limit:.4f} ({100 * odds.p_table_limit:.2f}%)",
        f"Expected final balance:     {odds.expected_balance:.2f} (expected result {odds.expected_balance - 100:+.2f})",
        f"Expected spins:             {odds.expected_spins:.2f}, {clock(odds.expected_spins * 30)} at the table "
        "(20 s of betting and 10 s of spinning per spin)",
        f"Plot: {shown('demo-output/plots/odds-0001.png')}",
    ]
    assert run.stdout.startswith(heading)

    figures = answer(command_line, "odds", *settings)
    assert figures["settings"] == {"base_unit": 1, "balance": 100, "goal": 10, "max_loss": 50,
                                   "rules": keywords.get("rules", "simulator"),
                                   "table_limit": keywords.get("table_limit"), "betting_seconds": 15,
                                   "spinning_seconds": 10}
    assert figures["exact"] == {**{name: getattr(odds, name) for name in odds.__match_args__},
                                "expected_result": odds.expected_balance - 100,
                                "table_seconds": odds.expected_spins * 25}
    assert figures["plot"] == shown("demo-output/plots/odds-0002.png")
    plots = tmp_path / "demo-output" / "plots"
    assert numbered(plots) == ["odds-0001.png", "odds-0002.png"]
    assert all(path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" for path in plots.iterdir())


def test_odds_prints_the_exact_chance_its_documented_example_shows(command_line):
    run = command_line("odds", "--base-unit", "1", "--balance", "100", "--goal", "10", "--max-loss", "50")
    assert "Chance of the goal:         0.6433 (64.33%)" in run.stdout.splitlines()


def test_each_plot_of_the_odds_has_a_file_of_its_own(tmp_path):
    plots = tmp_path / "demo-output" / "plots"
    plots.mkdir(parents=True)
    (plots / "odds-0001.png").write_text("an earlier plot")
    runs = [subprocess.Popen([*COMMAND, "odds", "--json"], cwd=tmp_path, stdout=subprocess.PIPE, text=True)
            for _ in range(4)]
    drawn = {json.loads(run.communicate(timeout=240)[0])["plot"] for run in runs}
    assert drawn == {shown(f"demo-output/plots/odds-{n:04d}.png") for n in range(2, 6)}
    assert (plots / "odds-0001.png").read_text() == "an earlier plot"
    assert numbered(plots) == [f"odds-{n:04d}.png" for n in range(1, 6)]


def test_odds_without_matplotlib_says_so_in_one_line_and_writes_nothing(tmp_path):
    command = without_matplotlib(tmp_path)
    run = table_program(tmp_path, "odds", command=command)
    assert run.returncode == 0
    assert run.stderr == "no plot was drawn: matplotlib is not installed (it comes with the 'plot' extra)\n"
    assert run.stdout.splitlines()[-1] == "Plot: none (matplotlib is not installed)"
    run = table_program(tmp_path, "odds", "--json", command=command)
    assert json.loads(run.stdout)["plot"] is None
    assert not (tmp_path / "demo-output").exists()


@pytest.mark.parametrize(("args", "goal", "picked", "differs"), [
    # a seed at which the search picks 0.2, whose exact chance is below 0.5's
    (["--seed", "1"], 10, 0.2, True),
    (["--seed", "2", "--chips", "0.5,1,2,100", "--table-limit", "8"], 5, 0.5, False),
])
def test_optimal_ranks_the_base_units_by_exact_chance_beside_the_search(command_line, args, goal, picked, differs):
    args = [*args, "--goal", str(goal)]
    figures = answer(command_line, "optimal", *args)
    candidates = sorted(rank["base_unit"] for rank in figures["ranking"])  # the table's order
    choice = kordo_odds.best_base_unit(candidates, 100, goal, 50)
    ranked = sorted(range(len(candidates)), key=lambda i: -choice.p_goals[i])
    assert figures["ranking"] == [{"base_unit": candidates[i], "p_goal": choice.p_goals[i],
                                   "eligible": candidates[i] <= goal} for i in ranked]
    assert figures["exact_best"] == {"base_unit": choice.base_unit, "p_goal": choice.p_goal}
    search = figures["monte_carlo"]
    assert (search["base_unit"], figures["differs"]) == (picked, differs)
    assert search["p_goal"] == choice.p_goals[candidates.index(picked)]

    run = command_line("optimal", *args)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0] == "Please wait while calculating the optimal base unit ..."
    assert lines[1] == (f"Base units at Tabletop Casino, Table 1 for balance 100, goal {goal}, loss limit 50, "
                        f"by exact chance of the goal:")
    rows = lines[2:-2]
    assert [row.split()[:2] for row in rows] == [
        [str(candidates[i]), f"{choice.p_goals[i]:.4f}" if candidates[i] <= goal else "left"] for i in ranked]
    marked = {row.split()[0]: row.split("  <- ")[1] for row in rows if "<- " in row}
    best = str(choice.base_unit)
    assert marked == ({best: "exact best", str(picked): "Monte Carlo pick"} if differs else
                      {best: "exact best, Monte Carlo pick"})
    assert lines[-2].startswith(f"Monte Carlo pick: {picked}; {search['percentage']:.1f}% of 1000 simulated sessions")
    assert lines[-1] == (f"The Monte Carlo search picks a different base unit from the exact best: {picked} "
                         f"({search['p_goal']:.4f}) where {best} has {choice.p_goal:.4f}" if differs else
                         "The Monte Carlo search picks the exact best")


@pytest.mark.parametrize(("candidates", "goal", "picked", "order", "eligible", "worse"), [
    ([0.5, 1, 2, 11], 10, 0.5, [0.5, 1, 2, 11], [True, True, True, False], False),
    ([0.5, 1, 2, 11], 10, 1, [0.5, 1, 2, 11], [True, True, True, False], True),
    ([2, 1, 0.5], 10, 2, [0.5, 1, 2], [True, True, True], True),
    ([11, 0.5, 1], 10, 11, [0.5, 1, 11], [True, True, False], True),  # the one both searches leave out
    # none can stake: every chance is 0.0, so 40 is as good as the first
    ([30, 40, 60], 50, 40, [30, 40, 60], [True, True, False], False),
])
def test_the_search_is_marked_where_its_pick_is_worse_than_the_exact_best(candidates, goal, picked, order, eligible,
                                                                          worse):
    ranks = ranking(candidates, kordo_odds.best_base_unit(candidates, 100, goal, 50), picked)
    assert [(rank.base_unit, rank.eligible) for rank in ranks] == list(zip(order, eligible))
    assert [rank.best for rank in ranks] == [True] + [False] * (len(order) - 1)
    assert [rank.base_unit for rank in ranks if rank.picked] == [picked]
    assert picked_worse(ranks) is worse


@pytest.mark.parametrize(("percentage", "low", "high"), [(50, 46.9, 53.1), (0, 0, 0.38), (100, 99.62, 100),
                                                         (65, 62.0, 67.9)])
def test_the_interval_is_wilsons(percentage, low, high):
    assert interval(percentage) == pytest.approx((low, high), abs=0.01 if percentage in (0, 100) else 0.05)


def a_session_draws_into(command_line, *args):
    run = command_line("play", "--quiet", *args)
    assert run.returncode == 0, run.stderr
    return next(line for line in run.stdout.splitlines() if line.startswith("Plot: "))


@needs_links
def test_a_session_never_draws_over_an_earlier_plot_or_through_a_planted_link(command_line, tmp_path):
    output = tmp_path / "demo-output"
    (output / "plots").mkdir(parents=True)
    (tmp_path / "victim").write_text("someone's file")
    (output / "plots" / "session-0001.png").symlink_to(tmp_path / "victim")
    # The next number past the link's, for the session, its mail and its plot.
    assert a_session_draws_into(command_line) == "Plot: demo-output/plots/session-0002.png"
    assert numbered(output / "outbox") == ["0002.eml"]
    drawn = (output / "plots" / "session-0002.png").read_bytes()
    # Moved away, as the command line advises for a database it cannot use.
    (output / "records.sqlite3").rename(tmp_path / "moved.sqlite3")
    assert a_session_draws_into(command_line, "--seed", "3") == "Plot: demo-output/plots/session-0003.png"
    assert numbered(output / "outbox") == ["0002.eml", "0003.eml"]
    assert (tmp_path / "victim").read_text() == "someone's file"
    assert (output / "plots" / "session-0001.png").readlink() == tmp_path / "victim"
    assert (output / "plots" / "session-0002.png").read_bytes() == drawn


def a_full_disk_at_savefig(figure, target, **options):
    """Half a PNG written, then the disk is full."""
    target.write(b"\x89PNG\r\n\x1a\n" + b"\0" * 100)
    target.flush()
    raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))


def test_a_plot_that_cannot_be_written_after_the_save_has_a_status_of_its_own(command_line, tmp_path, monkeypatch):
    monkeypatch.setattr(matplotlib.figure.Figure, "savefig", a_full_disk_at_savefig)
    run = command_line("play", "--quiet")
    status, out, err = run.returncode, run.stdout, run.stderr
    assert (status, out.splitlines()[1:]) == (3, [])
    assert err == ("python -m kordo_tabletop play: error: the session was saved as session 1 in "
                   f"{DATABASE}, but cannot write the plot {shown('demo-output/plots/session-0001.png')}: No "
                   "space left on device; check the --output folder and its disk, or give another --output\n")
    output = tmp_path / "demo-output"
    assert (numbered(output / "outbox"), numbered(output / "plots")) == (["0001.eml"], [])


def failing_output(tmp_path, *args, env=None, stdout="/dev/full", stderr=subprocess.PIPE):
    with open(stdout, "w") as out:
        return subprocess.run([*COMMAND, *args], cwd=tmp_path, stdout=out, stderr=stderr, text=True, timeout=240,
                              env={**os.environ, **(env or {})})


FULL = "standard output cannot be written (No space left on device)"
ASCII = {"PYTHONIOENCODING": "ascii"}
UNPRINTABLE = "standard output's encoding, ascii, cannot print '\\xe9' (PYTHONIOENCODING=utf-8 prints every name)"


@pytest.mark.parametrize(("args", "env", "cause"), [
    (["play"], None, FULL),
    (["play", "--casino", "Café"], ASCII, UNPRINTABLE),
])
def test_a_session_whose_output_fails_plays_to_its_end_is_saved_and_says_so(tmp_path, args, env, cause):
    run = failing_output(tmp_path, *args, env=env, stdout=tmp_path / "out.txt" if env else "/dev/full")
    assert (run.returncode, run.stderr) == (4, f"python -m kordo_tabletop play: error: {cause}; the session went on to "
                                               f"its end and was saved as session 1 in {DATABASE}\n")
    output = tmp_path / "demo-output"
    with closing(sqlite3.connect(output / "records.sqlite3")) as db:
        assert db.execute("SELECT id FROM session").fetchall() == [(1,)]
    assert (numbered(output / "outbox"), numbered(output / "plots")) == (["0001.eml"], ["session-0001.png"])


FAILING_OUTPUTS = [
    (["estimate"], None, FULL),
    (["estimate", "--json"], None, FULL),
    (["optimal"], None, FULL),
    (["optimal", "--casino", "Café"], ASCII, UNPRINTABLE),
    # Its answer names the plot: without it, nothing is left behind.
    (["odds"], None, f"{FULL}; no plot was kept"),
    (["odds", "--json"], None, f"{FULL}; no plot was kept"),
    (["--help"], None, FULL),
    (["--version"], None, FULL),
]


@pytest.mark.parametrize(("args", "env", "said"), FAILING_OUTPUTS, ids=[" ".join(case[0]) for case in FAILING_OUTPUTS])
def test_a_command_whose_output_fails_says_so_in_one_line_and_leaves_nothing(tmp_path, args, env, said):
    (tmp_path / "cwd").mkdir()
    run = failing_output(tmp_path / "cwd", *args, env=env, stdout=tmp_path / "out.txt" if env else "/dev/full")
    program = "python -m kordo_tabletop"
    if not args[0].startswith("--"):
        program = f"{program} {args[0]}"
    assert (run.returncode, run.stderr) == (4, f"{program}: error: {said}\n")
    assert list((tmp_path / "cwd").iterdir()) == []


def test_the_version_names_the_table_and_the_host_it_plays(command_line):
    run = command_line("--version")
    versions = importlib.metadata.version("kordo-tabletop"), importlib.metadata.version("kordo")
    assert (run.returncode, run.stdout, run.stderr) == (0, "python -m kordo_tabletop %s (kordo %s)\n" % versions, "")


@pytest.mark.parametrize(("args", "note"), [
    (["estimate"], "estimate: the output was closed early"),
    (["optimal", "--json"], "optimal: the output was closed early"),
    (["odds"], f"odds: the output was closed early; the plot is {shown('demo-output/plots/odds-0001.png')}"),
])
def test_a_reader_that_closes_the_output_early_is_noted_not_failed(tmp_path, args, note):
    read, write = os.pipe()
    os.close(read)
    try:
        run = subprocess.run([*COMMAND, *args], cwd=tmp_path, stdout=write, stderr=subprocess.PIPE, text=True,
                             timeout=240)
    finally:
        os.close(write)
    assert (run.returncode, run.stderr) == (0, f"python -m kordo_tabletop {note}\n")


@pytest.mark.parametrize(("args", "status"), [
    (["estimate"], 4),
    (["play", "--base-unit", "0"], 2),
    (["play", "--no-plot"], 4),
])
def test_where_standard_error_fails_too_the_status_alone_says_it(tmp_path, args, status):
    with open("/dev/full", "w") as full:
        run = failing_output(tmp_path, *args, stderr=full)
    assert run.returncode == status


def test_odds_without_matplotlib_and_with_standard_error_failing_still_answers(tmp_path):
    with open("/dev/full", "w") as full:
        run = subprocess.run([*without_matplotlib(tmp_path), "odds"], cwd=tmp_path, stdout=subprocess.PIPE,
                             stderr=full, text=True, timeout=240)
    assert run.returncode == 0 and run.stdout.splitlines()[-1] == "Plot: none (matplotlib is not installed)"


@pytest.mark.parametrize("title", [
    "Final balance: base unit 1, balance 100, goal 10, loss limit 50, the simulator's rules",
    "Final balance: base unit 0.37, balance 987654.32, goal 12345.67, loss limit 55555.55, live rules with a table "
    "limit of 4444.44",
])
def test_the_final_balances_keep_their_levels_in_front_and_their_title_inside(title):
    figure = matplotlib.figure.Figure(figsize=(8, 5), layout="constrained")
    draw_finals(figure, [(50, 0.3), (100, 0.1), (110, 0.6)], title, 100, 98.8, (("goal", 110), ("loss floor", 50)))
    axes, = figure.axes
    bars, = axes.collections
    levels = {line.get_label(): line.get_zorder() for line in axes.get_lines()}
    assert min(levels.values()) > bars.get_zorder() and {"goal", "loss floor"} <= set(levels)
    canvas = FigureCanvasAgg(figure)
    canvas.draw()
    shown = axes.title.get_window_extent(canvas.get_renderer())
    assert figure.bbox.x0 <= shown.x0 and shown.x1 <= figure.bbox.x1 and shown.y1 <= figure.bbox.y1
    assert axes.title.get_text().replace("\n", " ") == title
