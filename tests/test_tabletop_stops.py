"""`play` stopped at any point of its save, by SIGKILL, SIGTERM or Ctrl+C: nothing is lost, nothing
blocks the next session, and what it says is what was saved."""

import email
import email.policy
import os
import re
import signal
import sqlite3
import subprocess
import sys
import threading
from contextlib import closing
from pathlib import Path

import pytest

from kordo_tabletop.stops import Terminated, held_signals, on_sigterm
from platforms import needs_signals_to_self
from table_stops import KILLED, SAVE, Stopped, table_command

COMMAND = [sys.executable, "-m", "kordo_tabletop"]
# A session whose save writes pages into the database file before its commit, with a small cache.
LONG = ["play", "--quiet", "--seed", "4", "--balance", "1000", "--max-loss", "1000", "--goal", "100"]
PNG_END = b"IEND\xaeB`\x82"
DATABASE = Path("demo-output", "records.sqlite3")


def play(folder, *args):
    return subprocess.run([*COMMAND, "play", "--quiet", *args], cwd=folder, capture_output=True, text=True,
                          timeout=240)


def kept_whole(output) -> list[int]:
    """The sessions in the folder, once it is checked whole: a sound database and nothing else beside it,
    one mail per session under its number with its record, and only complete plots of saved sessions."""
    assert sorted(path.name for path in output.iterdir()) == ["outbox", "plots", "records.sqlite3"]
    with closing(sqlite3.connect(output / "records.sqlite3")) as db:
        assert db.execute("PRAGMA integrity_check").fetchall() == [("ok",)]
        sessions = {number: (balance, result) for number, balance, result in
                    db.execute("SELECT id, balance, result FROM session")}
    mails = {}
    for path in (output / "outbox").iterdir():
        assert re.fullmatch(r"\d{4}\.eml", path.name), path.name
        mails[int(path.stem)] = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
    assert sorted(mails) == sorted(sessions)
    for number, mail in mails.items():
        balance, result = sessions[number]
        body = mail.get_content().splitlines()
        assert f"Final balance: {balance}" in body and f"Result: {result}" in body
    for path in (output / "plots").iterdir():
        number = re.fullmatch(r"session-(\d{4})\.png", path.name)
        assert number and int(number[1]) in sessions, path.name
        drawn = path.read_bytes()
        assert drawn.startswith(b"\x89PNG\r\n\x1a\n") and drawn.endswith(PNG_END), path.name
    return sorted(sessions)


# Where a save is killed, and the sessions there once the next one is played.
KILLS = {
    "row inserted, pages in the file": (dict(at=SAVE, armed_by="", cache_pages=5), [1, 2]),
    "mail written, not committed": (dict(at="COMMIT", before=True), [1, 2]),
    "committed, mail not in place": (dict(at="COMMIT"), [1, 2, 3]),
    "half the plot written": (dict(at="savefig"), [1, 2, 3]),
}


@pytest.mark.parametrize(("point", "sessions"), KILLS.values(), ids=KILLS)
def test_a_save_killed_anywhere_is_put_right_by_the_next_session(tmp_path, point, sessions):
    assert play(tmp_path).returncode == 0
    output = tmp_path / "demo-output"
    with Stopped(tmp_path, *LONG, **point) as session:
        session.wait_until_stopped()
        session.kill()
        assert session.finish()[0] == KILLED
    if point.get("cache_pages"):
        # What the next session's check must roll back, which no read-only look can.
        assert (output / "records.sqlite3-journal").stat().st_size > 0
    run = play(tmp_path)
    assert (run.returncode, run.stderr) == (0, "")
    assert f"Database: {DATABASE} (session {sessions[-1]})" in run.stdout
    assert kept_whole(output) == sessions


STOPS = [(signal.SIGINT, 130, "Ctrl+C"), (signal.SIGTERM, 143, "SIGTERM")]
# Where the signal comes, and what was saved of the session then.
SIGNALLED = {
    "row inserted": (dict(at=SAVE, armed_by=""), "{}: nothing of the session was saved", [1]),
    # From the commit to the mail in place, the signal waits: it lands after.
    "mail written, before the commit": (dict(at="COMMIT", before=True),
                                        "{} after the session was saved as session 2", [1, 2]),
    "half the plot written": (dict(at="savefig"), "{} after the session was saved as session 2", [1, 2]),
}


@pytest.mark.parametrize(("signum", "status", "name"), STOPS, ids=["Ctrl+C", "SIGTERM"])
@pytest.mark.parametrize(("point", "said", "sessions"), SIGNALLED.values(), ids=SIGNALLED)
def test_a_save_stopped_anywhere_says_what_was_saved_and_leaves_it_whole(tmp_path, point, said, sessions, signum,
                                                                          status, name):
    assert play(tmp_path).returncode == 0
    with Stopped(tmp_path, *LONG, **point) as session:
        session.wait_until_stopped()
        session.signal(signum)
        session.go_on()
        code, out, err = session.finish()
    assert (code, err) == (status, f"python -m kordo_tabletop play: error: stopped by {said.format(name)}\n")
    assert kept_whole(tmp_path / "demo-output") == sessions


@pytest.mark.parametrize(("signum", "status", "name"), STOPS, ids=["Ctrl+C", "SIGTERM"])
def test_an_interrupt_just_after_the_commit_lands_after_the_mail_is_in_place(tmp_path, signum, status, name):
    with Stopped(tmp_path, "play", "--quiet", at="COMMIT", action=signal.Signals(signum).name) as session:
        code, out, err = session.finish()
    assert (code, err) == (status, f"python -m kordo_tabletop play: error: stopped by {name} after the session was "
                                   f"saved as session 1\n")
    assert kept_whole(tmp_path / "demo-output") == [1]


def test_a_ctrl_c_that_an_import_turned_into_an_import_error_is_a_stop_all_the_same(tmp_path):
    # Drawing imports matplotlib's renderer, an extension module, at the first plot.
    with Stopped(tmp_path, "play", "--quiet", at="savefig", action="interrupted import") as session:
        code, out, err = session.finish()
    assert (code, err) == (130, "python -m kordo_tabletop play: error: stopped by Ctrl+C after the session was saved "
                                "as session 1\n")
    assert kept_whole(tmp_path / "demo-output") == [1]


@pytest.mark.parametrize("point", [dict(at="COMMIT"), dict(at="savefig")], ids=["mail", "plot"])
def test_a_session_saved_beside_another_leaves_the_files_it_is_writing_alone(tmp_path, point):
    output = tmp_path / "demo-output"

    def drafts():
        return sorted(path.name for folder in ("outbox", "plots") for path in (output / folder).glob(".*"))

    with Stopped(tmp_path, "play", "--quiet", "--seed", "1", **point) as first:
        first.wait_until_stopped()
        held = drafts()
        assert held
        assert play(tmp_path, "--seed", "2").returncode == 0
        assert drafts() == held
        first.go_on()
        code, out, err = first.finish()
    assert (code, err) == (0, "")
    assert f"Database: {DATABASE} (session 1)" in out
    assert kept_whole(output) == [1, 2]


@pytest.mark.parametrize("module", ["sqlite3", "kordo_odds"])
def test_ctrl_c_during_the_imports_at_start_up_is_one_line(tmp_path, module):
    # A module of the program's that signals as it is imported.
    shadows = tmp_path / "shadows"
    shadows.mkdir()
    (shadows / f"{module}.py").write_text("import signal\nsignal.raise_signal(signal.SIGINT)\n")
    command = table_command(f"import sys\nsys.path.insert(0, {str(shadows)!r})\n")
    run = subprocess.run([*command, "estimate"], cwd=tmp_path, capture_output=True, text=True, timeout=240)
    assert (run.returncode, run.stdout, run.stderr) == (130, "", "python -m kordo_tabletop: error: stopped by Ctrl+C\n")


@pytest.fixture
def another_thread():
    """A thread that masks no signal, as numpy's are once matplotlib is imported: the system may give it
    a signal meant for the process."""
    done = threading.Event()
    thread = threading.Thread(target=done.wait)
    thread.start()
    yield
    done.set()
    thread.join()


@pytest.fixture
def heard():
    """A pipe that the interpreter's own handler writes to when a signal comes, in whichever thread."""
    read, write = os.pipe()
    os.set_blocking(write, False)
    before = signal.set_wakeup_fd(write)
    yield read
    signal.set_wakeup_fd(before)
    os.close(read)
    os.close(write)


@needs_signals_to_self
@pytest.mark.parametrize(("signum", "stop"), [(signal.SIGINT, KeyboardInterrupt), (signal.SIGTERM, Terminated)])
def test_a_signal_held_across_a_block_lands_after_it_whatever_thread_gets_it(another_thread, heard, signum, stop):
    before = signal.signal(signal.SIGTERM, on_sigterm)
    ran = []
    try:
        with pytest.raises(stop):
            with held_signals():
                os.kill(os.getpid(), signum)
                os.read(heard, 1)
                # Calls, at which the interpreter runs the handlers of the signals that came.
                ran.extend(str(n) for n in range(3))
            ran.append("after")
    finally:
        signal.signal(signal.SIGTERM, before)
    assert ran == ["0", "1", "2"] and signal.getsignal(signal.SIGINT) is signal.default_int_handler


WINDOW_CLOSED = """
import threading, time
from kordo_tabletop.stops import held_signals, on_console_event
print(on_console_event(0), flush=True)  # Ctrl+C's own event is the system's to handle
closing = threading.Thread(target=on_console_event, args=(2,), daemon=True)
try:
    with held_signals():
        closing.start()
        while not closing.is_alive():
            time.sleep(0.01)
        print("held", flush=True)
    while True:
        time.sleep(0.01)
except KeyboardInterrupt:
    print("stopped as by Ctrl+C", flush=True)
print(closing.is_alive())
"""


def test_a_closed_console_window_lands_as_ctrl_c_and_its_handler_waits_for_the_exit():
    done = subprocess.run([sys.executable, "-c", WINDOW_CLOSED], capture_output=True, text=True, timeout=240)
    assert (done.returncode, done.stdout.splitlines(), done.stderr) == (
        0, ["False", "held", "stopped as by Ctrl+C", "True"], "")


# Put in place at the child's start-up: at the first import of STOP_AT, before any of that module runs, the
# child sends itself the signals of STOP_WITH at once, or drops an object whose finalizer sends Ctrl+C, where
# the interpreter drops what the finalizer raises.
STOPPER = r"""
import _signal, os, sys

target, sends = os.environ["STOP_AT"], os.environ["STOP_WITH"].split()
if sends != ["finalizer"]:
    sends = [getattr(_signal, name) for name in sends]
if sys.platform == "win32":
    # There os.kill ends the process it signals, and nothing masks a signal: the C runtime's raise() trips
    # the interpreter's handler without running it, so that the stops come together as unmasked ones do.
    import ctypes

    trip = getattr(ctypes.cdll.ucrtbase, "raise")


def send(signum):
    if sys.platform == "win32":
        _signal.raise_signal(signum)
    else:
        os.kill(os.getpid(), signum)


class Dropped:
    def __del__(self):
        send(_signal.SIGINT)


class Stopper:
    def find_spec(self, name, path=None, module=None):
        if name == target and sends:
            if sends == ["finalizer"]:
                sends.clear()
                Dropped()
                return None
            held = list(sends)
            sends.clear()
            # Held, then let go together: the later ones come while the first is answered.
            if sys.platform == "win32":
                for signum in held:
                    trip(signum)
            else:
                _signal.pthread_sigmask(_signal.SIG_BLOCK, held)
                for signum in held:
                    os.kill(os.getpid(), signum)
                _signal.pthread_sigmask(_signal.SIG_UNBLOCK, held)
        return None


sys.meta_path.insert(0, Stopper())
"""


def stopped_at(tmp_path, module, sends, *args):
    env = {**os.environ, "STOP_AT": module, "STOP_WITH": sends}
    return subprocess.run([*table_command(STOPPER), *args], cwd=tmp_path, capture_output=True, text=True,
                          timeout=240, env=env)


@pytest.mark.parametrize(("sends", "status", "name"), [
    ("SIGINT", 130, "Ctrl+C"), ("SIGTERM", 143, "SIGTERM"), ("SIGINT SIGTERM", 130, "Ctrl+C")])
@pytest.mark.parametrize("module", ["signal", "kordo_tabletop.cli", "sqlite3", "kordo_odds"])
def test_a_stop_at_any_import_of_the_start_up_is_one_line_however_many_come(tmp_path, module, sends, status, name):
    run = stopped_at(tmp_path, module, sends, "estimate")
    assert (run.returncode, run.stdout, run.stderr) == (status, "", f"python -m kordo_tabletop: error: stopped by "
                                                                    f"{name}\n")


def test_a_ctrl_c_that_a_finalizer_dropped_still_stops_the_command(tmp_path):
    run = stopped_at(tmp_path, "kordo_odds", "finalizer", "play", "--quiet", "--no-plot", "--seed", "8")
    assert (run.returncode, run.stderr) == (130, "python -m kordo_tabletop play: error: stopped by Ctrl+C after the "
                                                 "session was saved as session 1\n")
