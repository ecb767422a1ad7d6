"""python -m kordo_tabletop as a newcomer runs it: from the installed package, in a folder of its own."""

import sqlite3
import subprocess
import sys
from contextlib import closing

import pytest

from kordo_tabletop.cli import interval

COMMAND = [sys.executable, "-m", "kordo_tabletop"]


def table_program(folder, *args):
    return subprocess.run([*COMMAND, *args], cwd=folder, capture_output=True, text=True, timeout=240)


def contents(folder):
    """Every file under `folder` with its bytes, to show that a refused command left them alone."""
    return {path: path.read_bytes() for path in sorted(folder.rglob("*")) if path.is_file()}


def test_play_with_the_defaults_ends_reconciled_and_says_where_everything_went(tmp_path):
    run = table_program(tmp_path, "play", "--seed", "8")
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


def test_play_quiet_into_another_folder_without_plot(tmp_path):
    run = table_program(tmp_path, "play", "--seed", "3", "--quiet", "--no-plot", "--output", "elsewhere",
                   "--base-unit", "0.3", "--balance", "80", "--goal", "5", "--max-loss", "40", "--casino", "Stake_us")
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
    (["play", "--betting-seconds", "0.5", "--spinning-seconds", "0.5"], "give --betting-seconds 1.5 or more"),
    (["play", "--real-time", "--no-plot", "--betting-seconds", "1.8"], "give --betting-seconds 1.9 or more"),
    (["play", "--casino", "Stake_us", "--betting-seconds", "2"], "give --betting-seconds 2.1 or more"),
    (["play", "--base-unit", "100", "--chips", "1", "--goal", "1000", "--balance", "100000", "--max-loss", "100000",
      "--table-limit", "1000"], "its bets at level 4 take 40.20 s"),
])
def test_bad_settings_get_one_clear_line_and_a_non_zero_exit(tmp_path, args, message):
    run = table_program(tmp_path, *args)
    assert run.returncode == 2
    assert run.stdout == ""
    assert len(run.stderr.splitlines()) == 1 and message in run.stderr
    assert not (tmp_path / "demo-output").exists()


@pytest.mark.parametrize("args", [
    ["--betting-seconds", "1.5", "--spinning-seconds", "0.01"],
    ["--base-unit", "100", "--chips", "1", "--goal", "1000", "--balance", "100000", "--max-loss", "100000",
     "--table-limit", "1000", "--betting-seconds", "41.3"],
])
def test_the_shortest_betting_window_allowed_plays_every_spin(tmp_path, args):
    run = table_program(tmp_path, "play", "--seed", "5", "--quiet", "--no-plot", *args)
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


@pytest.mark.parametrize(("prepare", "output", "message"), [
    (a_file, "afile", "afile is a file, not a folder: give another --output"),
    (under_a_file, "afile/out", "cannot write into afile/out: Not a directory; give another --output"),
    (spoil_database, "out", "out/records.sqlite3 is not a session database (file is not a database); move it away"),
    (foreign_database, "out", "out/records.sqlite3 is not a session database: its table session has the columns"),
])
def test_an_output_that_cannot_take_the_session_is_refused_before_play(tmp_path, prepare, output, message):
    prepare(tmp_path / output)
    before = contents(tmp_path)
    run = table_program(tmp_path, "play", "--output", output)
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr == f"python -m kordo_tabletop play: error: {message}" + run.stderr.split(message)[1]
    assert len(run.stderr.splitlines()) == 1 and contents(tmp_path) == before


def test_a_locked_database_is_waited_for_then_refused_before_play(tmp_path):
    assert table_program(tmp_path, "play", "--quiet").returncode == 0
    before = contents(tmp_path)
    with closing(sqlite3.connect(tmp_path / "demo-output" / "records.sqlite3", isolation_level=None)) as holder:
        holder.execute("BEGIN EXCLUSIVE")
        run = table_program(tmp_path, "play", "--lock-wait", "1.5")
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr.splitlines() == [
        "python -m kordo_tabletop play: demo-output/records.sqlite3 is locked by another program; waiting up to 1.5 s",
        "python -m kordo_tabletop play: error: demo-output/records.sqlite3 is locked by another program and stayed locked "
        "for 1.5 s; close the program that holds it, or wait longer with --lock-wait",
    ]
    assert contents(tmp_path) == before


def test_a_session_that_cannot_be_saved_after_play_leaves_the_records_as_they_were(tmp_path):
    assert table_program(tmp_path, "play", "--quiet").returncode == 0
    before = contents(tmp_path)
    # On the real clock, so the database can be locked while the session plays (two spins, some 4 s).
    with subprocess.Popen([*COMMAND, "play", "--real-time", "--no-plot", "--seed", "2", "--goal", "0.1",
                           "--betting-seconds", "2", "--spinning-seconds", "0.2", "--lock-wait", "1.5"],
                          cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as session:
        assert session.stdout.readline().startswith("Kordo at ")
        with closing(sqlite3.connect(tmp_path / "demo-output" / "records.sqlite3", isolation_level=None)) as holder:
            holder.execute("BEGIN EXCLUSIVE")
            out, err = session.communicate(timeout=60)
    assert session.returncode == 2 and "Reconciliation" not in out
    assert err.splitlines()[-1] == (
        "python -m kordo_tabletop play: error: the session was played but not saved, and the records are as they were: "
        "demo-output/records.sqlite3 is locked by another program and stayed locked for 1.5 s; close the program "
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
                   "saved as session 1 in demo-output/records.sqlite3\n")
    with closing(sqlite3.connect(tmp_path / "demo-output" / "records.sqlite3")) as db:
        assert db.execute("SELECT result FROM session").fetchall() == [("Won",)]


def test_sessions_played_at_once_into_one_folder_keep_their_own_records(tmp_path):
    sessions = [subprocess.Popen([*COMMAND, "play", "--quiet", "--seed", str(seed)], cwd=tmp_path,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for seed in range(6)]
    outputs = [session.communicate(timeout=240) for session in sessions]
    assert [session.returncode for session in sessions] == [0] * 6, [err for _, err in outputs]
    plots = {line for out, _ in outputs for line in out.splitlines() if line.startswith("Plot: ")}
    output = tmp_path / "demo-output"
    assert plots == {f"Plot: demo-output/plots/session-{n:04d}.png" for n in range(1, 7)}
    assert len(list((output / "plots").iterdir())) == len(list((output / "outbox").iterdir())) == 6
    with closing(sqlite3.connect(output / "records.sqlite3")) as db:
        assert db.execute("PRAGMA integrity_check").fetchall() == [("ok",)]
        assert db.execute("SELECT id FROM session").fetchall() == [(n,) for n in range(1, 7)]
        assert db.execute("SELECT count(*) FROM saved_list").fetchone() == (12,)


def test_estimate_gives_the_chance_with_its_interval(tmp_path):
    run = table_program(tmp_path, "estimate", "--seed", "1", "--base-unit", "1", "--goal", "10")
    assert run.returncode == 0, run.stderr
    announcement, answer = run.stdout.splitlines()
    assert announcement == "Please wait while calculating the probability ..."
    assert answer.startswith("Base unit 1, balance 100, goal 10, loss limit 50: ")
    assert "% of 1000 simulated sessions reach the goal (95% confidence interval " in answer
    assert table_program(tmp_path, "estimate", "--seed", "1", "--base-unit", "1", "--goal", "10").stdout == run.stdout


def test_optimal_names_a_base_unit_of_the_table(tmp_path):
    run = table_program(tmp_path, "optimal", "--seed", "2", "--chips", "0.5,1,2,100", "--table-limit", "8", "--goal", "5")
    assert run.returncode == 0, run.stderr
    announcement, answer = run.stdout.splitlines()
    assert announcement == "Please wait while calculating the optimal base unit ..."
    assert answer.startswith("Best base unit at Tabletop Casino, Table 1 among 0.5, 1, 2: ")
    assert answer.split(": ")[1].split(";")[0] in ("0.5", "1", "2")


@pytest.mark.parametrize(("percentage", "low", "high"), [(50, 46.9, 53.1), (0, 0, 0.38), (100, 99.62, 100),
                                                         (65, 62.0, 67.9)])
def test_the_interval_is_wilsons(percentage, low, high):
    assert interval(percentage) == pytest.approx((low, high), abs=0.01 if percentage in (0, 100) else 0.05)
