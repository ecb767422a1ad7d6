"""The command line under the mistakes a new user makes: one line each, and its exit status.

Run with `.venv/bin/python bench/bad_input.py` after `make install`. Every command runs in a
fresh folder of its own; the table printed is the one in the README's Reliability section.
"""

import shlex
import sqlite3
import subprocess
import sys
import tempfile
import time
from contextlib import closing, contextmanager, nullcontext
from pathlib import Path

PROGRAM = [sys.executable, "-m", "kordo_tabletop"]
BIG_TABLE = ["--balance", "100000", "--max-loss", "100000", "--goal", "1000", "--table-limit", "1000"]


def nothing(folder: Path) -> None:
    pass


def a_file(folder: Path) -> None:
    (folder / "afile").write_text("notes")


def corrupt_database(folder: Path) -> None:
    (folder / "demo-output").mkdir()
    (folder / "demo-output" / "records.sqlite3").write_bytes(bytes(range(256)) * 16)


@contextmanager
def locked_database(folder: Path):
    """Another program holds the database while the command runs."""
    subprocess.run([*PROGRAM, "play", "--quiet"], cwd=folder, check=True, capture_output=True)
    with closing(sqlite3.connect(folder / "demo-output" / "records.sqlite3", isolation_level=None)) as holder:
        holder.execute("BEGIN EXCLUSIVE")
        yield


CASES = [
    (nothing, ["play", "--output", "/sys/kordo"]),
    (a_file, ["play", "--output", "afile"]),
    (corrupt_database, ["play"]),
    (locked_database, ["play"]),
    (nothing, ["play", "--to", "a@b\nBcc: x@y"]),
    (nothing, ["play", "--balance", "99999999999999999999999999"]),
    (nothing, ["play", "--balance", "1e14"]),
    (nothing, ["estimate", "--balance", "99999999999999999999999", "--goal", "1"]),
    (nothing, ["optimal", "--table-limit", "0.1"]),
    (nothing, ["play", "--betting-seconds", "0.5", "--spinning-seconds", "0.5"]),
    (nothing, ["play", "--base-unit", "100", "--chips", "1", *BIG_TABLE]),
    (nothing, ["play", "--base-unit", "100000", "--chips", "0.1,100000", "--balance", "1000000", "--max-loss",
               "1000000", "--goal", "100000", "--table-limit", "400000", "--seed", "1", "--quiet"]),
    (nothing, ["play", "|", "head", "-3"]),
]


def spelled(args: list[str]) -> str:
    return "python -m kordo_tabletop " + " ".join(arg if arg in ("|", "head") else shlex.quote(arg) for arg in args) \
        .replace("\n", "\\n").replace("'a@b\\nBcc: x@y'", "$'a@b\\nBcc: x@y'")


def run(prepare, args: list[str], folder: Path) -> tuple[str, int, str, float]:
    started = time.perf_counter()
    with prepare(folder) or nullcontext():
        if "|" in args:
            done = subprocess.run(shlex.join(PROGRAM) + " play | head -3 >/dev/null; exit ${PIPESTATUS[0]}",
                                  shell=True, executable="/bin/bash", cwd=folder, capture_output=True, text=True)
        else:
            done = subprocess.run([*PROGRAM, *args], cwd=folder, capture_output=True, text=True)
    last = done.stdout.splitlines()[-1] if done.returncode != 2 and done.stdout.strip() else ""
    command = spelled(args) + ("  (the database locked by another program)" if prepare is locked_database else "")
    return command, done.returncode, done.stderr or f"(stdout ends: {last})", time.perf_counter() - started


def at_once(folder: Path) -> tuple[str, int, str, float]:
    started = time.perf_counter()
    sessions = [subprocess.Popen([*PROGRAM, "play", "--quiet", "--seed", str(seed)], cwd=folder,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for seed in range(6)]
    outputs = [session.communicate() for session in sessions]
    plots = sorted(line.split("/")[-1] for out, _ in outputs for line in out.splitlines() if line.startswith("Plot:"))
    with closing(sqlite3.connect(folder / "demo-output" / "records.sqlite3")) as db:
        check = db.execute("PRAGMA integrity_check").fetchone()[0]
        ids = [row[0] for row in db.execute("SELECT id FROM session ORDER BY id")]
    status = max(session.returncode for session in sessions)
    return ("6 × python -m kordo_tabletop play --quiet --seed N, at once", status,
            f"(sessions {ids}, integrity {check}, plots {', '.join(plots)})", time.perf_counter() - started)


def main() -> int:
    print("| Command | Exit status | What it says (standard error) | Time |")
    print("|---|---:|---|---:|")
    rows = []
    for prepare, args in CASES:
        with tempfile.TemporaryDirectory() as folder:
            rows.append(run(prepare, args, Path(folder)))
    with tempfile.TemporaryDirectory() as folder:
        rows.append(at_once(Path(folder)))
    for command, status, said, took in rows:
        # A bar inside a table cell, in code or not, must be escaped.
        shown, lines = (cell.replace("|", "\\|") for cell in (command, " <br> ".join(said.strip().splitlines())))
        print(f"| `{shown}` | {status} | {lines} | {took:.1f} s |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
