"""The winning numbers of a recorded session, read and checked whole before anything is played."""

import re
import string
import sys
from pathlib import Path

from .console import Failure

# Numbers apart by commas, blanks or line breaks; an empty value between two commas is a number left out.
SEPARATOR = re.compile(r"\s*,\s*|\s+")
# A value longer than this is shown cut short in the line that refuses it.
SHOWN = 20


def source(spelled: str) -> str:
    return "spins on standard input" if spelled == "-" else f"spins file {spelled}"


def recorded_spins(spelled: str) -> list[int]:
    """The winning numbers of the file `spelled` (standard input for "-"), or the one line that refuses them."""
    where = source(spelled)
    try:
        data = sys.stdin.buffer.read() if spelled == "-" else Path(spelled).read_bytes()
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


def winning_number(value: str, position: int, where: str) -> int:
    if value.isascii() and value.isdigit() and int(value) <= 36:
        return int(value)
    shown = value if len(value) <= SHOWN else value[:SHOWN] + "..."
    raise Failure(f"{where}: value {position} ({shown!r}) is not a winning number 0 to 36")
