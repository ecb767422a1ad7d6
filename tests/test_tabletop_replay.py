"""`play` on recorded winning numbers: a seeded session replayed from the numbers it printed, the files that are
refused before play, and a record that ends before the session does."""

import io
import os
import sqlite3
import sys
from contextlib import closing

import pytest
from platforms import ENDLESS_DEVICE, IS_A_FOLDER, needs_endless_device
from test_tabletop_cli import command_line, contents  # noqa: F401 (the in-process command line)


def numbers_of(out: str) -> list[str]:
    """The winning number of every spin line that `play` printed."""
    return [line.split()[3] for line in out.splitlines() if line.startswith("spin ")]


def session_rows(output):
    with closing(sqlite3.connect(output / "records.sqlite3")) as db:
        return db.execute("SELECT * FROM session").fetchall()


def without_real_time(out: str) -> list[str]:
    """Every line after the heading, the real time that the outcome states cut off."""
    return [line.split(" (")[0] if line.startswith("Outcome: ") else line for line in out.splitlines()[1:]]


def standard_input(monkeypatch, data: bytes) -> None:
    monkeypatch.setattr(sys, "stdin", io.TextIOWrapper(io.BytesIO(data)))


@pytest.mark.parametrize(("seed", "spelled", "piped"), [
    (8, "\n".join, False),
    (3, lambda numbers: " , ".join(numbers) + ",\n", False),
    (5, lambda numbers: "  ".join(numbers), True),
])
def test_a_seeded_session_replayed_from_its_printed_numbers_is_the_same_session(command_line, tmp_path,  # noqa: F811
                                                                                 monkeypatch, seed, spelled, piped):
    seeded = command_line("play", "--seed", str(seed), "--output", "seeded")
    assert seeded.returncode == 0, seeded.stderr
    numbers = numbers_of(seeded.stdout)
    recorded = spelled(numbers).encode()
    if piped:
        standard_input(monkeypatch, recorded)
    else:
        (tmp_path / "spins.txt").write_bytes(recorded)
    replayed = command_line("play", "--spins", "-" if piped else "spins.txt", "--output", "replayed")
    assert (replayed.returncode, replayed.stderr) == (0, ""), replayed.stderr
    heading = replayed.stdout.splitlines()[0]
    named = "standard input" if piped else "spins.txt"
    assert heading == seeded.stdout.splitlines()[0].replace(f"wheel seed {seed}",
                                                              f"recorded spins from {named} ({len(numbers)} numbers)")
    assert without_real_time(replayed.stdout) == [line.replace(f"seeded{os.sep}", f"replayed{os.sep}")
                                                   for line in without_real_time(seeded.stdout)]
    assert session_rows(tmp_path / "replayed") == session_rows(tmp_path / "seeded")
    assert (tmp_path / "replayed" / "plots" / "session-0001.png").is_file()


NOT_UTF8 = b"1 2 \xff 3"


@pytest.mark.parametrize(("recorded", "args", "message"), [
    (b"1 2 3 4 5 6 37 8", [], "spins file spins.txt: value 7 ('37') is not a winning number 0 to 36"),
    (b"4,-1", [], "spins file spins.txt: value 2 ('-1') is not a winning number 0 to 36"),
    (b"12\n3.0\n", [], "spins file spins.txt: value 2 ('3.0') is not a winning number 0 to 36"),
    (b"12,,3", [], "spins file spins.txt: value 2 is empty: give a winning number 0 to 36 between each two commas"),
    (b"zero", [], "spins file spins.txt: value 1 ('zero') is not a winning number 0 to 36"),
    ("1 \u0663".encode(), [], "spins file spins.txt: value 2 ('\u0663') is not a winning number 0 to 36"),
    (b"7 " + b"9" * 50, [], "spins file spins.txt: value 2 ('99999999999999999999...') is not a winning number"),
    # Past the interpreter's limit on the digits that int() converts.
    (b"7 8 " + b"1" * 5000, [], "spins file spins.txt: value 3 ('11111111111111111111...') is not a winning number"),
    (b"1 " * (2**19) + b"1", [], "spins file spins.txt is longer than 1,048,576 bytes, the most that is read: give "
                                 "the spins of one session"),
    (b"", [], "spins file spins.txt holds no winning numbers: give at least one, 0 to 36"),
    (b" ,\n\t, ", [], "spins file spins.txt holds no winning numbers"),
    (NOT_UTF8, [], "spins file spins.txt is not text: invalid start byte at byte 4"),
    (b"1 2", ["--seed", "4"], "argument --seed: not allowed with argument --spins (see --help)"),
    (None, [], "spins file spins.txt cannot be read: No such file or directory"),
])
def test_a_spins_file_that_cannot_be_played_is_refused_before_anything_is_written(command_line, tmp_path,  # noqa: F811
                                                                                 recorded, args, message):
    if recorded is not None:
        (tmp_path / "spins.txt").write_bytes(recorded)
    before = contents(tmp_path)
    run = command_line("play", "--spins", "spins.txt", *args)
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr.splitlines() == [f"python -m kordo_tabletop play: error: {message}" +
                                       run.stderr.split(message)[1].rstrip("\n")]
    assert contents(tmp_path) == before


def test_leading_zeros_stay_as_many_as_a_file_gives(command_line, tmp_path):  # noqa: F811
    (tmp_path / "spins.txt").write_bytes(b"0" * 5000 + b"14 023 24 8 12")
    run = command_line("play", "--spins", "spins.txt", "--goal", "3", "--no-plot")
    assert run.returncode == 0, run.stderr
    assert numbers_of(run.stdout) == ["14", "23", "24", "8", "12"]


@pytest.mark.parametrize(("device", "message"), [
    # Endless NULs: one value that grows without end, were it all read.
    pytest.param(ENDLESS_DEVICE, f"spins file {ENDLESS_DEVICE} is longer than 1,048,576 bytes, the most that is read",
                 marks=needs_endless_device, id="endless"),
    pytest.param(os.devnull, f"spins file {os.devnull} holds no winning numbers", id="null"),
])
def test_a_device_is_read_no_further_than_a_file_may_be(command_line, tmp_path, device, message):  # noqa: F811
    run = command_line("play", "--spins", device)
    assert (run.returncode, run.stdout) == (2, "")
    assert len(run.stderr.splitlines()) == 1 and message in run.stderr
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize(("piped", "spelled", "message"), [
    (b"3 40", "-", "spins on standard input: value 2 ('40') is not a winning number 0 to 36"),
    (b"\n", "-", "spins on standard input holds no winning numbers"),
    (None, ".", f"spins file . cannot be read: {IS_A_FOLDER}"),
])
def test_standard_input_and_a_folder_are_refused_the_same_way(command_line, tmp_path, monkeypatch,  # noqa: F811
                                                              piped, spelled, message):
    if piped is not None:
        standard_input(monkeypatch, piped)
    run = command_line("play", "--spins", spelled)
    assert (run.returncode, run.stdout) == (2, "")
    assert len(run.stderr.splitlines()) == 1 and message in run.stderr
    assert list(tmp_path.iterdir()) == []


def test_spins_that_end_before_the_session_stop_it_with_a_status_of_their_own_and_save_nothing(  # noqa: F811
        command_line, tmp_path):
    seeded = command_line("play", "--seed", "8", "--output", "seeded")
    assert seeded.returncode == 0, seeded.stderr
    numbers = numbers_of(seeded.stdout)
    (tmp_path / "spins.txt").write_text(" ".join(numbers[:-1]))
    earlier = command_line("play", "--seed", "2", "--quiet")
    assert earlier.returncode == 0, earlier.stderr
    before = contents(tmp_path / "demo-output")

    run = command_line("play", "--spins", "spins.txt")
    assert run.returncode == 5
    assert run.stdout.splitlines()[1:] == seeded.stdout.splitlines()[1:len(numbers)]
    assert run.stderr == (f"python -m kordo_tabletop play: error: the recorded spins ran out after spin "
                          f"{len(numbers) - 1}, before the session ended; nothing of it was saved: record more "
                          f"spins, or play on a seeded wheel\n")
    assert contents(tmp_path / "demo-output") == before
    assert len(session_rows(tmp_path / "demo-output")) == 1
