"""`sessions`: the sessions saved in an --output folder, one row each, or one session's curve, as a table or as
CSV; read without a write lock, so that a `play` saving into the folder meanwhile never waits on it."""

import argparse
import csv
import io
import textwrap
from collections.abc import Iterable, Sequence
from dataclasses import dataclass
from pathlib import Path

from ..files import Draft
from ..records import Export, Records, RecordsError
from .console import PROGRAM, Console, Failure, settle
from .folders import prepare_folders, remedy
from .plots import remove_drawn

HELP = "the sessions saved in a folder, or one session's curve, as a table or as CSV"
DESCRIPTION = textwrap.fill(
    "List the sessions saved in the --output folder, oldest first, or with --session the curve of one of "
    "them: its balance after each spin and the stake the table carried on it. With --csv, as CSV (a header "
    "row, lines ending in CR LF). A cell is empty where the table that saved the session kept no such "
    "value: sessions saved before the table kept them have no times, table, currency, loss limit, seed "
    "or spins, and no curve; a replay of recorded spins has no seed.", width=100)
EXAMPLE = ("the sessions saved in demo-output as a CSV file", "--output demo-output --csv sessions.csv")

# The CSV's columns, each with the exported value it holds.
COLUMNS = (("session", "session"), ("date", "date"), ("started", "started"), ("ended", "ended"),
           ("total_time", "total_time"), ("casino", "casino"), ("table", "table_name"), ("currency", "currency"),
           ("strategy", "strategy"), ("base_unit", "base_unit"), ("initial_balance", "initial_balance"),
           ("goal", "goal"), ("max_loss", "max_loss"), ("outcome", "result"), ("spins", "spins"),
           ("final_balance", "balance"), ("seed", "seed"))
CURVE_COLUMNS = ("spin", "balance", "stake")
# The table on standard output: a column's heading and its value.
SHOWN = (("session", "session"), ("started", "started"), ("casino", "casino"), ("table", "table_name"),
         ("currency", "currency"), ("base unit", "base_unit"), ("initial balance", "initial_balance"), ("goal", "goal"),
         ("loss limit", "max_loss"), ("outcome", "result"), ("spins", "spins"), ("final balance", "balance"),
         ("seed", "seed"))
# How the table shows a value that was not kept.
NOT_KEPT = "-"


def arguments(parser: argparse.ArgumentParser) -> None:
    parser.add_argument("--output", type=Path, default=Path("demo-output"),
                        help="folder whose database is read (default %(default)s)")
    parser.add_argument("--session", type=session_number, metavar="N",
                        help="the curve of session N instead: spin, balance, stake")
    parser.add_argument("--csv", metavar="FILE",
                        help="write CSV to the new file FILE (- for standard output)")


def session_number(spelled: str) -> int:
    if not (spelled.isascii() and spelled.isdigit() and 0 < int(spelled) < 2**63):
        raise argparse.ArgumentTypeError(f"not a session number: {spelled!r}")
    return int(spelled)


@dataclass(frozen=True)
class Sessions:
    """The sessions of one database, or the curve of one of them."""

    database: Path
    export: Export
    session: int | None = None

    def header(self) -> Sequence[str]:
        return CURVE_COLUMNS if self.session is not None else [name for name, _ in COLUMNS]

    def rows(self) -> Sequence[Sequence[object]]:
        if self.export.curve is not None:
            return self.export.curve
        return [[row[key] for _, key in COLUMNS] for row in self.export.sessions]

    def as_csv(self) -> str:
        text = io.StringIO()
        writer = csv.writer(text, lineterminator="\r\n")
        writer.writerow(self.header())
        writer.writerows([cell(value) for value in row] for row in self.rows())
        return text.getvalue()

    def as_text(self) -> list[str]:
        if self.export.curve is not None:
            (row,) = [row for row in self.export.sessions if row["session"] == self.session]
            where = ", ".join(shown(row[key]) for key in ("casino", "table_name", "currency"))
            lines = [f"Session {self.session} in {self.database} ({where}): {shown(row['spins'])} spins, "
                     f"{row['result']}"]
            return lines + aligned(CURVE_COLUMNS, self.export.curve)
        count = len(self.export.sessions)
        if not count:
            return [f"No sessions saved in {self.database}"]
        lines = [f"{count} session{'s' * (count != 1)} saved in {self.database}, oldest first "
                 f"({NOT_KEPT}: not kept when the session was saved):"]
        return lines + aligned([name for name, _ in SHOWN], ([row[key] for _, key in SHOWN]
                                                            for row in self.export.sessions))


def cell(value: object) -> str:
    return "" if value is None else str(value)


def shown(value: object) -> str:
    return NOT_KEPT if value is None else str(value)


def aligned(header: Sequence[str], rows: Iterable[Sequence[object]]) -> list[str]:
    """The rows under their header, text to the left and numbers to the right of their columns."""
    table = [list(header), *([shown(value) for value in row] for row in rows)]
    widths = [max(len(row[column]) for row in table) for column in range(len(header))]
    numeric = [all(is_number(row[column]) for row in table[1:]) for column in range(len(header))]
    return ["  ".join((text.rjust(width) if right else text.ljust(width))
                      for text, width, right in zip(row, widths, numeric)).rstrip() for row in table]


def is_number(text: str) -> bool:
    try:
        float(text)
    except ValueError:
        return text == NOT_KEPT
    return True


def run(args: argparse.Namespace, console: Console) -> int:
    records = Records(args.output / "records.sqlite3")
    target = None if args.csv in (None, "-") else Path(args.csv)
    if target is not None and (target.exists() or target.is_symlink()):
        raise Failure(f"--csv {target} is there already: give the name of a new file, or - for standard output")
    try:
        answer = Sessions(records.path, records.exported(args.session), args.session)
    except RecordsError as error:
        raise Failure(f"{error}; {refusal_remedy(error, args)}") from None
    if args.csv is None:
        console.answer(answer, as_json=False)
        return settle(console, 0)
    if target is None:
        write_out(console, answer.as_csv())
        return settle(console, 0)
    written = write_new(target, answer.as_csv().encode("utf-8"))
    console.line(f"CSV: {written}")
    return settle(console, 0, f"the CSV is {written}")


def refusal_remedy(error: RecordsError, args: argparse.Namespace) -> str:
    if error.kind == "missing":
        return f"play a session into {args.output} first, or give the --output folder that holds one"
    if error.kind == "absent":
        return f"{PROGRAM} sessions --output {args.output} lists the sessions there"
    if error.kind == "locked":
        return "close the program that holds it, and try again"
    return remedy(error)


def write_out(console: Console, text: str) -> None:
    """`text` on standard output byte for byte: a text stream would turn each CR LF into CR CR LF on Windows."""
    out = console.out
    raw = getattr(out, "buffer", None)
    if out is None or raw is None or console.lost is not None:
        console.write(text)
        return
    try:
        data = text.encode(out.encoding, out.errors or "strict")
        out.flush()
        raw.write(data)
        raw.flush()
    except (OSError, UnicodeError) as error:
        console.lose(error)


def write_new(target: Path, data: bytes) -> Path:
    """`data` as the new file `target`, whole or not at all, never over a file or through a link there."""
    made = prepare_folders(target.parent, option="--csv")
    try:
        with Draft(target.parent, target.name) as draft:
            draft.file.write(data)
            return draft.place()
    except FileExistsError:
        remove_drawn(None, made)
        raise Failure(f"--csv {target} is there already: give the name of a new file, or - for standard output") \
            from None
    except OSError as error:
        remove_drawn(None, made)
        raise Failure(f"cannot write --csv {target}: {error.strerror or error}; check the folder and its disk, or "
                      f"give another --csv") from None
