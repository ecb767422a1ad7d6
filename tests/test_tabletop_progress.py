"""The line that long work shows on a terminal: what it says, that it is cleared, that nothing shows without a
terminal or beside JSON, and that the work split to show it gives the same numbers."""

import argparse
import io
import os
import subprocess

import pytest
from platforms import needs_pseudo_terminals
from test_tabletop_cli import COMMAND

import kordo_odds
from kordo_tabletop.cli import chance_map, exact, progress
from kordo_tabletop.cli.progress import Elapsed, Progress

LONG_WORK = [
    (["map", "--base-unit", "1", "--goals", "5:50:5", "--max-losses", "10:100:10", "--threads", "2"],
     "of 100 pairs solved"),
    (["optimal", "--goal", "10", "--seed", "1"], "of 8 base units solved"),
    (["odds", "--base-unit", "1", "--goal", "10"], "solving the exact odds, 0:00:00 so far"),
    (["compare", "--base-unit", "1", "--goal", "10"], "solving the five systems' exact odds, 0:00:00 so far"),
]


def on_a_terminal(folder, args):
    """The command's status, standard output (a pipe) and what its standard error (a terminal) showed."""
    import pty  # POSIX's alone: the rest of the file runs on Windows too

    leader, follower = pty.openpty()
    try:
        child = subprocess.Popen([*COMMAND, *args], cwd=folder, stdout=subprocess.PIPE, stderr=follower,
                                 stdin=subprocess.DEVNULL, text=True)
    finally:
        os.close(follower)
    shown = b""
    try:
        while True:
            try:
                chunk = os.read(leader, 65536)
            except OSError:
                # The terminal's last writer is gone.
                break
            if not chunk:
                break
            shown += chunk
    finally:
        os.close(leader)
    out, _ = child.communicate(timeout=240)
    return child.returncode, out, shown.decode()


@needs_pseudo_terminals
@pytest.mark.parametrize(("args", "said"), LONG_WORK)
def test_long_work_shows_a_line_on_a_terminal_and_clears_it(tmp_path, args, said):
    status, out, shown = on_a_terminal(tmp_path, args)
    assert status == 0, shown
    assert said in shown
    # Each rewrite starts at the left; the last blanks the longest line and goes back.
    assert shown.startswith("\r")
    widest = max(len(part.rstrip(" ")) for part in shown.split("\r"))
    assert shown.endswith("\r" + " " * widest + "\r")
    assert "\n" not in shown
    (tmp_path / "plain").mkdir()
    plain = subprocess.run([*COMMAND, *args], cwd=tmp_path / "plain", capture_output=True, text=True, timeout=240)
    assert plain.stderr == ""
    assert out == plain.stdout


@needs_pseudo_terminals
@pytest.mark.parametrize(("args", "said"), LONG_WORK)
def test_no_line_beside_json(tmp_path, args, said):
    status, out, shown = on_a_terminal(tmp_path, [*args, "--json"])
    assert status == 0, shown
    assert shown == ""
    assert out.startswith("{")


@pytest.fixture
def terminal(monkeypatch):
    """Standard error taken for a terminal, so that the work is split as it is there."""
    monkeypatch.setattr(progress, "on_terminal", lambda stream: True)


def test_a_map_solved_in_bands_has_the_odds_of_one_grid(terminal, capsys):
    args = argparse.Namespace(base_unit=0.5, balance=100, goals=[5, 10, 15, 20, 25, 30, 200], max_losses=[10, 50, 99],
                              rules="live", threads=1, json=False)
    assert chance_map.band_rows(len(args.max_losses), args.threads) < len(args.goals)
    banded = chance_map.solved_grid(args, 100)
    whole = kordo_odds.grid(0.5, 100, args.goals, args.max_losses, rules="live", table_limit=100, threads=1)
    assert banded == chance_map.Solved(whole.odds, whole.unsolved)
    assert "21 of 21 pairs solved" in capsys.readouterr().err


@pytest.mark.parametrize("candidates", [
    [0.1, 0.2, 0.5, 1, 2, 5, 10, 25],
    # Left out beyond the budget, above the goal, and ties, in groups of two.
    [2, 0.005, 1, 1e-5, 0.5, 20, 1, 2],
    [25, 20],
])
def test_a_search_solved_in_groups_has_the_choice_of_one_call(terminal, capsys, candidates):
    grouped = exact.best_base_unit(candidates, 100, 10, 50)
    whole = kordo_odds.best_base_unit(candidates, 100, 10, 50)
    assert grouped == whole
    assert grouped.unsolved == whole.unsolved
    assert grouped.base_unit is whole.base_unit
    assert f"{len(candidates)} of {len(candidates)} base units solved" in capsys.readouterr().err


class Ticks:
    def __init__(self):
        self.now = 100.0

    def __call__(self):
        return self.now


class Terminal(io.StringIO):
    def isatty(self):
        return True


def test_progress_counts_and_tells_the_time_left():
    clock, stream = Ticks(), Terminal()
    with Progress(4000, stream, "cells", clock=clock) as shown:
        clock.now += 30
        shown.advance(1000)
        clock.now += 60
        shown.advance(2000)
    lines = stream.getvalue().split("\r")
    assert lines[1:4] == ["0 of 4,000 cells", "1,000 of 4,000 cells, about 0:01:30 left",
                          "3,000 of 4,000 cells, about 0:00:30 left"]
    assert lines[4:] == [" " * len(lines[2]), ""]


@pytest.mark.parametrize("stream", [io.StringIO(), Terminal()])
def test_nothing_without_a_terminal_or_when_quiet(stream):
    with Progress(3, stream, quiet=isinstance(stream, Terminal)) as shown:
        shown.advance()
    with Elapsed("solving", stream, quiet=isinstance(stream, Terminal)):
        pass
    assert stream.getvalue() == ""


def test_a_failing_stream_ends_the_line_and_nothing_is_raised():
    class Broken(Terminal):
        def write(self, text):
            raise BrokenPipeError

    with Progress(2, Broken()) as shown:
        shown.advance()
    assert not shown.shown
