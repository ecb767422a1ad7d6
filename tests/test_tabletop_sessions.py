"""`sessions`: the saved sessions and one session's curve, as a table or as CSV, read without a lock that a save
would wait on."""

import csv
import io
import re
import sqlite3
from contextlib import closing
from datetime import datetime

import pytest

from kordo_tabletop import Records
from platforms import needs_links
from table_stops import SAVE, Stopped
from test_tabletop_cli import DATABASE, command_line, contents, foreign_database, spoil_database  # noqa: F401

HEADER = ["session", "date", "started", "ended", "total_time", "casino", "table", "currency", "strategy", "base_unit",
          "initial_balance", "goal", "max_loss", "outcome", "spins", "final_balance", "seed"]
SPIN_LINE = re.compile(r"spin +(\d+) .* stake +([\d.]+) +balance +([\d.]+)")
# The three tables that the table kept before it kept the sessions' details.
OLD_SCHEMA = (
    "CREATE TABLE saved_list (id INTEGER PRIMARY KEY, saved_at TEXT NOT NULL) STRICT",
    "CREATE TABLE saved_item (list_id INTEGER NOT NULL REFERENCES saved_list (id), position INTEGER NOT NULL, "
    "value ANY, PRIMARY KEY (list_id, position)) STRICT",
    "CREATE TABLE session (id INTEGER PRIMARY KEY, date TEXT, casino ANY, strategy TEXT, base_unit ANY, "
    "initial_balance ANY, goal ANY, balance ANY, result TEXT, total_time ANY) STRICT",
)


def csv_rows(text):
    assert text.endswith("\r\n") and "\n" not in text.replace("\r\n", "")
    return list(csv.reader(io.StringIO(text, newline="")))


def exported(command_line, *args):
    run = command_line("sessions", *args, "--csv", "-")
    assert (run.returncode, run.stderr) == (0, ""), run.stderr
    return csv_rows(run.stdout)


def played(command_line, *args):
    run = command_line("play", "--no-plot", *args)
    assert run.returncode == 0, run.stderr
    return run.stdout


def old_database(output):
    """A database as the table saved it before it kept the details: one session, with its curve."""
    output.mkdir()
    with closing(sqlite3.connect(output / "records.sqlite3")) as db, db:
        for statement in OLD_SCHEMA:
            db.execute(statement)
        db.executemany("INSERT INTO saved_list VALUES (?, '2026-03-01T10:00:00')", [(1,), (2,)])
        db.executemany("INSERT INTO saved_item VALUES (?, ?, ?)", [(1, 0, 0), (1, 1, 1), (2, 0, 100), (2, 1, 110.5)])
        db.execute("INSERT INTO session VALUES (1, '01/03/2026', 'Old Casino', 'Kordo', 0.5, 100, 10, 110.5, 'Won', "
                   "'0:00:25')")


def test_every_session_is_a_row_oldest_first_with_what_it_was_played_with(command_line, tmp_path):
    out = played(command_line, "--seed", "8", "--table", "Roulette 7", "--currency", "CHF", "--max-loss", "40")
    (tmp_path / "spins.txt").write_text("1 2 3 4 5 6 7 8 9 " * 40)
    replayed = played(command_line, "--spins", "spins.txt", "--goal", "2", "--base-unit", "0.2")
    header, seeded, replay = exported(command_line)
    assert header == HEADER
    with closing(sqlite3.connect(tmp_path / "demo-output" / "records.sqlite3")) as db:
        records = db.execute("SELECT id, date, total_time, casino, strategy, base_unit, initial_balance, goal, result, "
                             "balance FROM session ORDER BY id").fetchall()
    for row, record in zip((seeded, replay), records):
        values = dict(zip(header, row))
        assert [values[column] for column in ("session", "date", "total_time", "casino", "strategy", "base_unit",
                                              "initial_balance", "goal", "outcome", "final_balance")] \
            == [str(item) for item in record]
        started, ended = datetime.fromisoformat(values["started"]), datetime.fromisoformat(values["ended"])
        assert started <= ended and started.date() == datetime.strptime(values["date"], "%d/%m/%Y").date()
    kept = ("table", "currency", "max_loss", "seed", "spins")
    assert [dict(zip(header, row))[column] for row in (seeded, replay) for column in kept] == [
        "Roulette 7", "CHF", "40", "8", str(len(SPIN_LINE.findall(out))), "Table 1", "EUR", "50", "",
        str(len(SPIN_LINE.findall(replayed)))]
    text = command_line("sessions")
    assert text.returncode == 0 and text.stdout.splitlines()[0] == (
        f"2 sessions saved in {DATABASE}, oldest first (-: not kept when the session was saved):")
    assert [line.split()[0] for line in text.stdout.splitlines()[1:]] == ["session", "1", "2"]


def test_a_curve_gives_each_spin_the_stake_the_table_carried_not_the_balances_difference(command_line, tmp_path):
    spins = [(int(spin), stake, balance) for spin, stake, balance in SPIN_LINE.findall(
        played(command_line, "--seed", "5"))]
    played(command_line, "--seed", "6", "--quiet")
    assert command_line("sessions", "--session", "1", "--csv", "curve.csv").stdout == "CSV: curve.csv\n"
    header, start, *rows = csv_rows((tmp_path / "curve.csv").read_bytes().decode())
    assert (header, start) == (["spin", "balance", "stake"], ["0", "100", ""])
    assert [(int(spin), float(stake), float(balance)) for spin, balance, stake in rows] \
        == [(spin, float(stake), float(balance)) for spin, stake, balance in spins]
    # A won spin's balance moves by its payout less its stake.
    balances = [100.0] + [float(balance) for _, balance, _ in rows]
    assert any(float(stake) != round(before - after, 2)
               for (_, _, stake), before, after in zip(rows, balances, balances[1:]))
    text = command_line("sessions", "--session", "1").stdout.splitlines()
    assert text[0].startswith(f"Session 1 in {DATABASE} (Tabletop Casino, Table 1, EUR): {len(spins)} "
                              f"spins, ")
    assert text[1].split() == ["spin", "balance", "stake"] and text[2].split() == ["0", "100", "-"]


def test_an_older_database_is_read_as_it_is_and_its_sessions_give_empty_cells(command_line, tmp_path):
    output = tmp_path / "demo-output"
    old_database(output)
    before = contents(tmp_path)
    assert exported(command_line)[1] == ["1", "01/03/2026", "", "", "0:00:25", "Old Casino", "", "", "Kordo", "0.5",
                                         "100", "10", "", "Won", "", "110.5", ""]
    run = command_line("sessions", "--session", "1")
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr == (f"python -m kordo_tabletop sessions: error: session 1 in {DATABASE} was "
                          "saved by an earlier table, which kept no note of which saved lists are its curve; python "
                          "-m kordo_tabletop sessions --output demo-output lists the sessions there\n")
    # Read-only: not even the new tables were added.
    assert contents(tmp_path) == before
    played(command_line, "--seed", "8", "--quiet")
    old, new = exported(command_line)[1:]
    assert old[2] == "" and new[:1] == ["2"] and all(new[HEADER.index(column)] for column in ("started", "seed"))


def test_a_save_held_in_its_transaction_neither_blocks_the_export_nor_waits_on_it(command_line, tmp_path):
    played(command_line, "--seed", "8", "--quiet")
    with Stopped(tmp_path, "play", "--no-plot", "--quiet", "--seed", "3", at=SAVE) as session:
        # Its session's row is written, under the write lock, and not committed.
        session.wait_until_stopped()
        assert [row[0] for row in exported(command_line)] == ["session", "1"]
        session.go_on()
        status, _, err = session.finish(timeout=120)
    assert (status, err) == (0, "")
    assert [row[0] for row in exported(command_line)] == ["session", "1", "2"]


def hot_journal(output):
    """A save killed with part of its change in the file and the old pages in the journal beside it."""
    records = Records(output / "records.sqlite3")
    records.check()
    with closing(sqlite3.connect(records.path, isolation_level=None)) as db:
        db.execute("PRAGMA cache_size = 5")
        db.execute("BEGIN IMMEDIATE")
        db.executemany("INSERT INTO saved_item VALUES (?, ?, ?)", [(99, n, n) for n in range(20_000)])
        killed = records.path.read_bytes(), (output / "records.sqlite3-journal").read_bytes()
        db.execute("ROLLBACK")
    records.path.write_bytes(killed[0])
    (output / "records.sqlite3-journal").write_bytes(killed[1])


def a_session(output):
    with Records(output / "records.sqlite3").transaction() as writer:
        writer.save_session(["01/03/2026", "Casino", "Kordo", 1, 100, 10, 110, "Won", "0:01:00"])


def a_file_there(output):
    a_session(output)
    (output.parent / "sessions.csv").write_text("mine")


def a_link_there(output):
    a_session(output)
    (output.parent / "sessions.csv").symlink_to(output.parent / "elsewhere.csv")


REFUSALS = {
    "no folder": (lambda output: None, (), f"no session database {DATABASE}; play a session into "
                                          "demo-output first, or give the --output folder that holds one"),
    "no database": (lambda output: output.mkdir(), (), f"no session database {DATABASE}; play a "
                                                       "session into demo-output first"),
    "not a database": (spoil_database, (), f"{DATABASE} is not a session database (file is not a "
                                           "database); move it away, or give another --output"),
    "another program's": (foreign_database, (), f"{DATABASE} is not a session database: its table "
                                                "session has the columns id, player; move it away"),
    "a save cut off": (hot_journal, (), f"{DATABASE} holds a save that was cut off, which only the "
                                        "next save rolls back; check the --output folder"),
    "no such session": (a_session, ("--session", "2"), f"no session 2 in {DATABASE}; python -m "
                                                       "kordo_tabletop sessions --output demo-output lists the "
                                                       "sessions there"),
    "a file there": (a_file_there, ("--csv", "sessions.csv"), "--csv sessions.csv is there already: give the name of "
                                                              "a new file, or - for standard output"),
    "a link there": pytest.param(a_link_there, ("--csv", "sessions.csv"), "--csv sessions.csv is there already",
                                 marks=needs_links),
}


@pytest.mark.parametrize(("prepare", "args", "message"), REFUSALS.values(), ids=REFUSALS)
def test_what_cannot_be_exported_is_refused_in_one_line_and_changes_nothing(command_line, tmp_path, prepare, args,
                                                                            message):
    prepare(tmp_path / "demo-output")
    before = contents(tmp_path)
    run = command_line("sessions", *args)
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr.startswith(f"python -m kordo_tabletop sessions: error: {message}")
    assert len(run.stderr.splitlines()) == 1 and contents(tmp_path) == before


def test_a_database_without_sessions_gives_a_header_alone(command_line, tmp_path):
    Records(tmp_path / "demo-output" / "records.sqlite3").check()
    assert exported(command_line) == [HEADER]
    assert command_line("sessions").stdout == f"No sessions saved in {DATABASE}\n"
