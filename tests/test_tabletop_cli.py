"""python -m tabletop as a newcomer runs it: from the installed package, in a folder of its own."""

import subprocess
import sys

import pytest

from tabletop.cli import interval


def tabletop(folder, *args):
    return subprocess.run([sys.executable, "-m", "tabletop", *args], cwd=folder, capture_output=True, text=True,
                          timeout=240)


def test_play_with_the_defaults_ends_reconciled_and_says_where_everything_went(tmp_path):
    run = tabletop(tmp_path, "play", "--seed", "8")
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
    assert (output / "records.sqlite3").is_file() and (output / "outbox" / "0001.eml").is_file()
    assert lines[-1].startswith("Reconciliation: ") and lines[-1].endswith("they agree")


def test_play_quiet_into_another_folder_without_plot(tmp_path):
    run = tabletop(tmp_path, "play", "--seed", "3", "--quiet", "--no-plot", "--output", "elsewhere",
                   "--base-unit", "0.3", "--balance", "80", "--goal", "5", "--max-loss", "40", "--casino", "Stake_us")
    assert run.returncode == 0, run.stderr
    assert not any(line.startswith(("spin ", "Plot:")) for line in run.stdout.splitlines())
    assert "Record: " in run.stdout and "Stake_us | Kordo | 0.3 | 80 | 5 |" in run.stdout
    assert (tmp_path / "elsewhere" / "outbox" / "0001.eml").is_file()
    assert not (tmp_path / "elsewhere" / "balance.png").exists()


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
])
def test_bad_settings_get_one_clear_line_and_a_non_zero_exit(tmp_path, args, message):
    run = tabletop(tmp_path, *args)
    assert run.returncode == 2
    assert run.stdout == ""
    assert len(run.stderr.splitlines()) == 1 and message in run.stderr
    assert not (tmp_path / "demo-output").exists()


def test_estimate_gives_the_chance_with_its_interval(tmp_path):
    run = tabletop(tmp_path, "estimate", "--seed", "1", "--base-unit", "1", "--goal", "10")
    assert run.returncode == 0, run.stderr
    announcement, answer = run.stdout.splitlines()
    assert announcement == "Please wait while calculating the probability ..."
    assert answer.startswith("Base unit 1, balance 100, goal 10, loss limit 50: ")
    assert "% of 1000 simulated sessions reach the goal (95% confidence interval " in answer
    assert tabletop(tmp_path, "estimate", "--seed", "1", "--base-unit", "1", "--goal", "10").stdout == run.stdout


def test_optimal_names_a_base_unit_of_the_table(tmp_path):
    run = tabletop(tmp_path, "optimal", "--seed", "2", "--chips", "0.5,1,2,100", "--table-limit", "8", "--goal", "5")
    assert run.returncode == 0, run.stderr
    announcement, answer = run.stdout.splitlines()
    assert announcement == "Please wait while calculating the optimal base unit ..."
    assert answer.startswith("Best base unit at Tabletop Casino, Table 1 among 0.5, 1, 2: ")
    assert answer.split(": ")[1].split(";")[0] in ("0.5", "1", "2")


@pytest.mark.parametrize(("percentage", "low", "high"), [(50, 46.9, 53.1), (0, 0, 0.38), (100, 99.62, 100),
                                                         (65, 62.0, 67.9)])
def test_the_interval_is_wilsons(percentage, low, high):
    assert interval(percentage) == pytest.approx((low, high), abs=0.01 if percentage in (0, 100) else 0.05)
