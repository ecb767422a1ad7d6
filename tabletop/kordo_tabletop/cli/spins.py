"""The winning numbers of a recorded session, read and checked whole before anything is played."""

import re
import string
import sys
from pathlib import Path
from typing import BinaryIO

from .console import Failure

# Numbers apart by commas, blanks or line breaks; an empty value between two commas is a number left out.
SEPARATOR = re.compile(r"\s*,\s*|\s+")
# A value longer than this is shown cut short in the line that refuses it.
SHOWN = 20
# The most of a spins file that is read: over 250,000 numbers, months of play at a live table. Reading and
# checking that much takes some 0.3 s and 25 MB; /dev/zero or an endless pipe stops there.
MOST_BYTES = 2**20


def source(spelled: str) -> str:
    return "spins on standard input" if spelled == "-" else f"spins file {spelled}"


def recorded_spins(spelled: str) -> list[int]:
    """The winning numbers of the file `spelled` (standard input for "-"), or the one line that refuses them."""
    where = source(spelled)
    try:
        if spelled == "-":
            data = read_most(sys.stdin.buffer, where)
        else:
            with Path(spelled).open("rb") as file:
                data = read_most(file, where)
    except OSError as error:
        raise Failure(f"{where} cannot be read: {error.strerror or error}") from None
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError as error:
        raise Failure(f"{where} is not text: {error.reason} at byte {error.start}") from None
    body = text.strip(string.whitespace + ",")
    values = SEPARATOR.split(body) if body else []
    if not values:
        raise Failure(f"{where} holds no winning numbers: give at least one, 0 to 36")
    return [winning_number(value, position, where) for position, value in enumerate(values, start=1)]


def read_most(stream: BinaryIO, where: str) -> bytes:
    # One byte past the most tells a file that is too long from one that is just that long.
    data = stream.read(MOST_BYTES + 1)
    if len(data) > MOST_BYTES:
        raise Failure(f"{where} is longer than {MOST_BYTES:,} bytes, the most that is read: give the spins of one "
                      f"session")
    return data


def winning_number(value: str, position: int, where: str) -> int:
    if not value:
        raise Failure(f"{where}: value {position} is empty: give a winning number 0 to 36 between each two commas")
    # Leading zeros aside, so that no digit string is too long for int().
    if value.isascii() and value.isdigit() and len(figures := value.lstrip("0")) <= 2 and int(figures or "0") <= 36:
        return int(figures or "0")
    shown = value if len(value) <= SHOWN else value[:SHOWN] + "..."
    raise Failure(f"{where}: value {position} ({shown!r}) is not a winning number 0 to 36")
