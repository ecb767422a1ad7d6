"""The command line under the mistakes a new user makes: one line each, and its exit status.

Run with `.venv/bin/python bench/bad_input.py` after `make install`. Every command runs in a
fresh folder of its own; the table printed is the one in docs/reliability.md.
"""

import os
import re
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


def database_folder(folder: Path) -> None:
    (folder / "demo-output" / "records.sqlite3").mkdir(parents=True)


def database_fifo(folder: Path) -> None:
    (folder / "demo-output").mkdir()
    os.mkfifo(folder / "demo-output" / "records.sqlite3")


def deep_folder(folder: Path) -> None:
    """`deep`, a link to a folder whose database path is longer than SQLite takes."""
    far = folder.joinpath(*["d" * 60] * 9)
    far.mkdir(parents=True)
    (folder / "deep").symlink_to(far)


@contextmanager
def locked_database(folder: Path):
    """Another program holds the database while the command runs."""
    subprocess.run([*PROGRAM, "play", "--quiet"], cwd=folder, check=True, capture_output=True)
    with closing(sqlite3.connect(folder / "demo-output" / "records.sqlite3", isolation_level=None)) as holder:
        holder.execute("BEGIN EXCLUSIVE")
        yield


# What a prepared folder holds, where the message alone does not say it.
PREPARED = {locked_database: "the database locked by another program",
            database_folder: "records.sqlite3 a folder", database_fifo: "records.sqlite3 a FIFO",
            deep_folder: "deep a link to a folder 540 characters down"}

CASES = [
    (nothing, ["play", "--output", "/sys/kordo"]),
    (a_file, ["play", "--output", "afile"]),
    (corrupt_database, ["play"]),
    (database_folder, ["play"]),
    (database_fifo, ["play"]),
    (deep_folder, ["play", "--output", "deep"]),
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
    (nothing, ["play", "--goal", "0"]),
    (nothing, ["estimate", "--max-loss", "0"]),
    (nothing, ["play", "--max-loss", "0.1"]),
    (nothing, ["play", "--casino", ""]),
    (nothing, ["optimal", "--goal", "0.05"]),
    (nothing, ["play", "|", "head", "-3"]),
    (nothing, ["estimate", "|", "head", "-0"]),
    (nothing, ["play", ">", "/dev/full"]),
    (nothing, ["PYTHONIOENCODING=ascii", "play", "--casino", "Café", ">", "out.txt"]),
    (nothing, ["odds", "--json", ">", "/dev/full"]),
    (nothing, ["estimate", ">", "/dev/full", "2>", "/dev/full"]),
]
SHELL = ("|", ">", "2>")


def parts(args: list[str]) -> tuple[list[str], list[str], list[str]]:
    """The environment's settings, the program's arguments, and the shell's redirections after them."""
    env = [arg for arg in args if re.fullmatch(r"[A-Z_]+=.*", arg)]
    rest = args[len(env):]
    cut = next((i for i, arg in enumerate(rest) if arg in SHELL), len(rest))
    return env, rest[:cut], rest[cut:]


def spelled(args: list[str]) -> str:
    env, program, shell = parts(args)
    return " ".join([*env, "python -m kordo_tabletop", *map(shlex.quote, program), *shell]) \
        .replace("\n", "\\n").replace("'a@b\\nBcc: x@y'", "$'a@b\\nBcc: x@y'")


def run(prepare, args: list[str], folder: Path) -> tuple[str, int, str, float]:
    started = time.perf_counter()
    env, program, shell = parts(args)
    with prepare(folder) or nullcontext():
        if shell:
            # What the reader of a pipe would see goes nowhere; the status is the program's.
            line = " ".join([*env, shlex.join([*PROGRAM, *program]), *shell, *([">/dev/null"] if "|" in shell else []),
                             "; exit ${PIPESTATUS[0]}"])
            done = subprocess.run(line, shell=True, executable="/bin/bash", cwd=folder, capture_output=True, text=True)
        else:
            done = subprocess.run([*PROGRAM, *program], cwd=folder, capture_output=True, text=True)
    last = done.stdout.splitlines()[-1] if done.returncode != 2 and done.stdout.strip() else ""
    command = spelled(args) + (f"  ({PREPARED[prepare]})" if prepare in PREPARED else "")
    said = done.stderr or (f"(stdout ends: {last})" if last else "(nothing)")
    return command, done.returncode, said, time.perf_counter() - started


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
