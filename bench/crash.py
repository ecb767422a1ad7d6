"""Crash consistency of the table's saves, after SQLite's own crash tests: sessions of `play` killed
at random moments with SIGKILL, SIGTERM and SIGINT, each followed by the checks.

Run with `.venv/bin/python bench/crash.py` after `make install` (`--runs`, `--series`, `--seed`).
Each series plays into one folder of its own, the series at once. A run plays a long session
(some 3,000 to 75,000 spins) and is signalled at a moment drawn from the seed: anywhere in the run,
or a moment into its save, its mail or its plot, from when the first file that the phase writes
appears (the database's journal, the mail's draft, the plot's draft). The same seed draws the same
signals and delays; where they land depends on the machine's timing.

After each signal:
- the database as the kill left it, with its journal, copied aside: SQLite rolls it back there, and
  `PRAGMA integrity_check` must be ok; what it holds is what was committed;
- a process that handled the signal (SIGTERM, SIGINT) must say exactly that: nothing, or the
  session it saved;
- the next `play` in the folder must work (it puts right what the kill left);
- then the folder must be whole: `PRAGMA integrity_check` ok, one mail per session under its
  number with that session's record, no temporary file and no journal left, every plot complete
  (it opens, and ends with its IEND chunk) and named after a saved session.
"""

import argparse
import email
import email.policy
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
from collections import Counter
from concurrent.futures import ThreadPoolExecutor
from contextlib import closing
from pathlib import Path

from PIL import Image

PROGRAM = [sys.executable, "-m", "kordo_tabletop"]
SESSION = ["play", "--quiet"]
# Balance (the loss limit and the table limit too) and goal: sessions of some 3,000, 15,000 and 75,000
# spins; the saves of the longest write pages into the database before their commit.
SIZES = ((1_000_000, 5_000), (1_000_000, 20_000), (10_000_000, 100_000))
NEXT = ["play", "--quiet", "--no-plot", "--goal", "1"]
SIGNALS = (signal.SIGKILL, signal.SIGTERM, signal.SIGINT)
HANDLED = {signal.SIGTERM: 143, signal.SIGINT: 130}
# The phases a kill is aimed at, each from the moment the first file it writes appears, and how long
# each lasts before it was seen: the save's inserts, the mail's draft to its place, the plot's draft.
PHASES = {
    "saving": lambda output: (output / "records.sqlite3-journal").exists(),
    "mailing": lambda output: any((output / "outbox").glob(".*.tmp")),
    "drawing": lambda output: any((output / "plots").glob(".*.tmp")),
}
LASTS = {"anywhere": 4.0, "saving": 0.05, "mailing": 0.01, "drawing": 1.5}
AIMS = ("anywhere", *PHASES)
POLL = 0.0005
PNG_END = b"IEND\xaeB`\x82"


def committed(output: Path) -> tuple[set[int], str, bool]:
    """The sessions that a copy of the database and its journal holds once SQLite has rolled the copy
    back, the copy's integrity check, and whether its journal was hot: one that a read-only
    connection refuses, since only a writer may roll it back."""
    database = output / "records.sqlite3"
    if not database.exists():
        return set(), "ok", False
    with tempfile.TemporaryDirectory() as aside:
        copy = Path(aside) / database.name
        shutil.copy(database, copy)
        journal = output / f"{database.name}-journal"
        if journal.exists():
            shutil.copy(journal, Path(aside) / journal.name)
        try:
            with closing(sqlite3.connect(f"{copy.as_uri()}?mode=ro", uri=True)) as db:
                db.execute("SELECT count(*) FROM sqlite_master").fetchone()
            hot = False
        except sqlite3.OperationalError:
            hot = True
        with closing(sqlite3.connect(copy)) as db:
            check = db.execute("PRAGMA integrity_check").fetchone()[0]
            has_sessions = db.execute("SELECT 1 FROM sqlite_master WHERE name = 'session'").fetchone()
            ids = {row[0] for row in db.execute("SELECT id FROM session")} if has_sessions else set()
    return ids, check, hot


def left_behind(output: Path) -> dict[str, bool]:
    return {"journal": (output / "records.sqlite3-journal").exists(),
            "mail draft": any((output / "outbox").glob(".*.tmp")),
            "plot draft": any((output / "plots").glob(".*.tmp"))}


def whole(output: Path) -> list[str]:
    """What is wrong with the folder, once the next session has run."""
    problems = []
    extra = sorted(set(path.name for path in output.iterdir()) - {"outbox", "plots", "records.sqlite3"})
    if extra:
        problems.append(f"left beside the database: {extra}")
    with closing(sqlite3.connect(output / "records.sqlite3")) as db:
        check = db.execute("PRAGMA integrity_check").fetchone()[0]
        sessions = {number: (balance, result) for number, balance, result in
                    db.execute("SELECT id, balance, result FROM session")}
    if check != "ok":
        problems.append(f"integrity_check: {check}")
    mails = {}
    for path in (output / "outbox").iterdir():
        if not re.fullmatch(r"\d{4,}\.eml", path.name):
            problems.append(f"not a mail: {path.name}")
            continue
        mails[int(path.stem)] = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
    if sorted(mails) != sorted(sessions):
        problems.append(f"mails {sorted(set(mails) ^ set(sessions))} without their session, or sessions without")
    for number in set(mails) & set(sessions):
        balance, result = sessions[number]
        body = mails[number].get_content().splitlines()
        if f"Final balance: {balance}" not in body or f"Result: {result}" not in body:
            problems.append(f"mail {number} is not session {number}'s")
    for path in (output / "plots").iterdir():
        number = re.fullmatch(r"session-(\d{4,})\.png", path.name)
        if not number or int(number[1]) not in sessions:
            problems.append(f"a plot of no saved session: {path.name}")
            continue
        try:
            with Image.open(path) as image:
                image.load()
            complete = path.read_bytes().endswith(PNG_END)
        except OSError:
            complete = False
        if not complete:
            problems.append(f"truncated plot: {path.name}")
    return problems


def said_what_was_saved(err: str, new: set[int]) -> bool:
    last = err.strip().splitlines()[-1] if err.strip() else ""
    saved = re.search(r"after the session was saved as session (\d+)$", last)
    if saved:
        return new == {int(saved[1])}
    return new == set() and re.search(r"stopped by (Ctrl\+C|SIGTERM)(: nothing of the session was saved)?$", last)


class Series:
    """Runs into one folder, one after the other."""

    def __init__(self, folder: Path, rng: random.Random):
        self.folder = folder
        self.output = folder / "demo-output"
        self.rng = rng
        self.tally: Counter = Counter()
        self.problems: list[str] = []
        # How long a whole run of a session of each size takes, and each of its phases, as seen so far.
        self.lasts: dict[tuple[str, tuple], float] = {}

    def run(self, runs: int) -> "Series":
        for _ in range(runs):
            self.one()
        return self

    def one(self) -> None:
        rng, tally = self.rng, self.tally
        signum, aim = rng.choice(SIGNALS), rng.choice(AIMS)
        size, seed, delay = rng.choice(SIZES), rng.randrange(10**6), rng.random()
        name = signal.Signals(signum).name
        before, _, _ = committed(self.output)
        started = time.monotonic()
        balance, goal = size
        child = subprocess.Popen([*PROGRAM, *SESSION, "--seed", str(seed), "--goal", str(goal),
                                  *(f"--{limit}={balance}" for limit in ("balance", "max-loss", "table-limit"))],
                                 cwd=self.folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        aimed_from = self.aim(child, aim, delay, size)
        if child.poll() is None:
            child.send_signal(signum)
        err = child.communicate()[1]
        if child.returncode == 0:
            # It finished first: its times tell where the next runs' moments lie.
            self.lasts["anywhere", size] = time.monotonic() - started
            if aimed_from is not None:
                self.lasts[aim, size] = time.monotonic() - aimed_from
        tally[name, "runs"] += 1
        left = left_behind(self.output)
        sessions, check, hot = committed(self.output)
        new = sessions - before
        if check != "ok":
            self.problems.append(f"{name}: integrity_check after the kill: {check}")
        tally[name, self.landed(child.returncode, new, left)] += 1
        for what, found in left.items():
            tally[name, f"left a {what}"] += found
        tally[name, "left a hot journal"] += hot
        self.heard(signum, child.returncode, err, new)
        nxt = subprocess.run([*PROGRAM, *NEXT, "--seed", str(seed)], cwd=self.folder, capture_output=True, text=True)
        if nxt.returncode != 0:
            self.problems.append(f"{name}: the next play failed ({nxt.returncode}): {nxt.stderr.strip()!r}")
        problems = whole(self.output)
        self.problems += [f"{name}: {problem}" for problem in problems]
        tally[name, "whole after the next play"] += not problems and nxt.returncode == 0

    def heard(self, signum: int, status: int, err: str, new: set[int]) -> None:
        """What the run's status and its line say of the signal, against what it saved."""
        name = signal.Signals(signum).name
        if signum in HANDLED and status == HANDLED[signum]:
            self.tally[name, "handled"] += 1
            if said_what_was_saved(err, new):
                self.tally[name, "said what was saved"] += 1
            else:
                self.problems.append(f"{name}: said {err.strip()!r} with sessions {sorted(new)} new")
        elif signum in HANDLED and status == -signum:
            # During the interpreter's own start-up.
            self.tally[name, "before the program's handlers"] += 1
        elif status not in (0, -signal.SIGKILL):
            self.problems.append(f"{name}: exit status {status}: {err.strip()!r}")

    def aim(self, child: subprocess.Popen, aim: str, delay: float, size: tuple) -> float | None:
        """Wait for the moment to signal `child`: a share `delay` of how long the aimed phase lasts, from when
        its file appears (that moment is returned). While it waits, it times the phases it sees pass."""
        if aim == "anywhere":
            time.sleep(delay * 1.1 * self.lasts.get((aim, size), LASTS[aim]))
            return None
        since: dict[str, float] = {}
        while child.poll() is None:
            for phase, present in PHASES.items():
                if present(self.output):
                    if phase == aim:
                        seen = time.monotonic()
                        time.sleep(delay * 1.1 * self.lasts.get((phase, size), LASTS[phase]))
                        return seen
                    since.setdefault(phase, time.monotonic())
                elif phase in since:
                    self.lasts[phase, size] = time.monotonic() - since.pop(phase)
            time.sleep(POLL)
        return None

    @staticmethod
    def landed(status: int, new: set[int], left: dict[str, bool]) -> str:
        if status == 0:
            return "landed after the end"
        if new and left["mail draft"]:
            return "saved, mail not yet in place"
        if new:
            return "saved, plot not drawn"
        if left["journal"] or left["mail draft"]:
            return "landed in the save, not committed"
        return "nothing of the session saved"


ROWS = ("runs", "nothing of the session saved", "landed in the save, not committed", "saved, mail not yet in place",
        "saved, plot not drawn", "landed after the end", "left a journal", "left a hot journal", "left a mail draft",
        "left a plot draft", "handled", "said what was saved", "before the program's handlers",
        "whole after the next play")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=240, help="runs in all (default %(default)s)")
    parser.add_argument("--series", type=int, default=4, help="folders played into at once (default %(default)s)")
    parser.add_argument("--seed", type=int, default=1,
                        help="seed of the signals and their moments (default %(default)s)")
    args = parser.parse_args()
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as top, ThreadPoolExecutor(args.series) as pool:
        folders = [Path(top) / str(n) for n in range(args.series)]
        for folder in folders:
            folder.mkdir()
        shares = [args.runs // args.series + (n < args.runs % args.series) for n in range(args.series)]
        series = list(pool.map(lambda n: Series(folders[n], random.Random(f"{args.seed}-{n}")).run(shares[n]),
                               range(args.series)))
    tally = sum((one.tally for one in series), Counter())
    problems = [problem for one in series for problem in one.problems]
    names = [signal.Signals(signum).name for signum in SIGNALS]
    print(f"{args.runs} runs of `python -m kordo_tabletop play` in {args.series} folders at once, seed {args.seed}, "
          f"{time.monotonic() - started:.0f} s")
    print()
    print(f"| | {' | '.join(names)} | all |")
    print(f"|---|{'---:|' * (len(names) + 1)}")
    for row in ROWS:
        counts = [tally[name, row] for name in names]
        print(f"| {row} | {' | '.join(map(str, counts))} | {sum(counts)} |")
    print()
    print(f"Problems: {len(problems)}")
    for problem in problems:
        print(f"- {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
