"""The standard streams, which may fail: a full disk, a reader that closed the pipe, an encoding that
cannot print a line."""

import os
import sys
from typing import IO, Any


def silence(stream: IO[Any] | None) -> None:
    """What `stream` still holds, and whatever comes later, goes nowhere: the interpreter flushes the
    standard streams once more on its way out, and a second failure there would end it with status 120."""
    if stream is None:
        return
    try:
        descriptor = stream.fileno()
    except (AttributeError, OSError, ValueError):
        return
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        os.dup2(devnull, descriptor)
    finally:
        os.close(devnull)


def tell(message: str) -> None:
    """One line on standard error; where that fails, nothing more goes there, and nothing is raised."""
    try:
        print(message, file=sys.stderr, flush=True)
    except (OSError, UnicodeError):
        silence(sys.stderr)
