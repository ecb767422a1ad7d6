"""`python -m kordo_tabletop` in a child process that stops at a chosen point of its save.

At the point, the child either tells the test and holds there until the test lets it go on (or
kills it), or sends itself a signal and goes on. The points are an SQL statement of its database
(once a statement that arms the stop has run) and matplotlib's savefig, after half a PNG is written.
"""

import json
import os
import signal
import subprocess
import sys

from platforms import WINDOWS

# `python -m kordo_tabletop`, after code of the test's own in the same process: the embeddable Windows
# CPython runs no sitecustomize and ignores PYTHONPATH.
RUN = """
import runpy
runpy.run_module("kordo_tabletop", run_name="__main__", alter_sys=True)
"""


def table_command(prelude):
    return [sys.executable, "-c", prelude + RUN]


# The status of a child killed outright: SIGKILL's, or TerminateProcess' on Windows.
KILLED = 1 if WINDOWS else -signal.SIGKILL

LAUNCHER = r"""
import json, os, signal, sqlite3, sys

plan = json.loads(os.environ.pop("TABLE_STOP"))
if sys.platform == "win32":
    import msvcrt

    plan["told"] = msvcrt.open_osfhandle(plan["told"], os.O_WRONLY)
    plan["resume"] = msvcrt.open_osfhandle(plan["resume"], os.O_RDONLY)
done = []


def stop():
    if done:
        return
    done.append(True)
    if plan["action"] == "hold":
        os.write(plan["told"], b"stopped\n")
        signum = os.read(plan["resume"], 1)
        if signum not in (b"", b"x"):
            # Windows sends no signal to another process: the test names it, and it comes here.
            signal.raise_signal(signum[0])
    elif plan["action"] == "interrupted import":
        # What an extension module raises when Ctrl+C comes while it initialises.
        raise ImportError("initialization failed") from KeyboardInterrupt()
    else:
        signal.raise_signal(getattr(signal, plan["action"]))


if plan["at"] == "savefig":
    import matplotlib.figure

    savefig = matplotlib.figure.Figure.savefig

    def half_then_stop(self, target, **options):
        half = b"\x89PNG\r\n\x1a\n" + b"\0" * 100
        if hasattr(target, "write"):
            target.write(half)
            target.flush()
        else:
            with open(target, "wb") as file:
                file.write(half)
        stop()
        if hasattr(target, "write"):
            target.seek(0)
            target.truncate()
        savefig(self, target, **options)

    matplotlib.figure.Figure.savefig = half_then_stop
else:
    class Stopping(sqlite3.Connection):
        armed = not plan["armed_by"]

        def execute(self, sql, *args):
            at = Stopping.armed and sql.startswith(plan["at"])
            if at and plan["before"]:
                stop()
            result = super().execute(sql, *args)
            if at and not plan["before"]:
                stop()
            if plan["armed_by"] and sql.startswith(plan["armed_by"]):
                Stopping.armed = True
            return result

    connect = sqlite3.connect

    def connecting(*args, **kwargs):
        db = connect(*args, factory=Stopping, **kwargs)
        if plan["cache_pages"]:
            # So that a long save writes pages into the file before its commit, as a big one does.
            db.execute(f"PRAGMA cache_size = {plan['cache_pages']}")
        return db

    sqlite3.connect = connecting
"""

SAVE = "INSERT INTO session"


class Stopped:
    """A child `python -m kordo_tabletop ARGS` that stops at `at` (an SQL statement's start, or "savefig")
    with `action`: "hold", "interrupted import" (the ImportError of a Ctrl+C during an import), or the
    name of a signal that it sends itself there."""

    def __init__(self, folder, *args, at, action="hold", before=False, armed_by=SAVE, cache_pages=0, env=None):
        told, self._told = os.pipe()
        self._resume, resume = os.pipe()
        ends = (self._told, self._resume)
        if WINDOWS:
            # A child inherits handles there, not descriptors: the ends go by their handles.
            import msvcrt

            ends = tuple(msvcrt.get_osfhandle(end) for end in ends)
            for end in ends:
                os.set_handle_inheritable(end, True)
            passing = dict(startupinfo=subprocess.STARTUPINFO(lpAttributeList={"handle_list": list(ends)}))
        else:
            passing = dict(pass_fds=ends)
        self._signum = None
        plan = dict(at=at, action=action, before=before, armed_by=armed_by, cache_pages=cache_pages, told=ends[0],
                    resume=ends[1])
        self.process = subprocess.Popen(
            [*table_command(LAUNCHER), *args], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True, env={**os.environ, **(env or {}), "TABLE_STOP": json.dumps(plan)}, **passing)
        os.close(self._told)
        os.close(self._resume)
        self._told, self._resume = os.fdopen(told, "rb"), os.fdopen(resume, "wb", buffering=0)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()
        self._told.close()
        self._resume.close()

    def wait_until_stopped(self) -> None:
        """Until the child holds at its point; it fails where the child ended before it got there."""
        told = self._told.readline()
        assert told == b"stopped\n", self.process.communicate(timeout=60)

    def go_on(self) -> None:
        try:
            self._resume.write(b"x" if self._signum is None else bytes([self._signum]))
        except BrokenPipeError:
            # It went on by itself: the signal ended it.
            pass

    def signal(self, signum) -> None:
        """`signum` for the child: sent at once, or on Windows raised by the child itself as it goes on."""
        if WINDOWS:
            self._signum = signum
        else:
            self.process.send_signal(signum)

    def kill(self) -> None:
        self.process.kill()

    def finish(self, timeout=240) -> tuple[int, str, str]:
        out, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, out, err
