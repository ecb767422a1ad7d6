"""The command's lines: results on standard output, notes and errors on standard error, and the exit
status once they are out or lost."""

import io
import json
import sys
from contextlib import AbstractContextManager, redirect_stdout
from typing import Protocol, TextIO, cast

from ..streams import reader_gone, silence, tell

# How the player runs the program, as its lines name it.
PROGRAM = f"python -m {__name__.split('.')[0]}"
# Exit statuses besides 0 (done), 1 (the balances disagree), 2 (stopped by a setting or the environment)
# and those of the signals that stop the command (stops.status).
NOT_DRAWN = 3
OUTPUT_LOST = 4
RAN_OUT = 5


class Lines(Protocol):
    """A command's result, which the console shows as text."""

    def as_text(self) -> list[str]: ...


class Answer(Lines, Protocol):
    """A command's result, which the console shows as text or as JSON."""

    def as_json(self) -> dict[str, object]: ...


class Failure(Exception):
    """Why the command cannot go on, and what to do: one line for the user, and the exit status."""

    def __init__(self, message: str, status: int = 2) -> None:
        super().__init__(message)
        self.status = status


class Console:
    """The command's lines: results on standard output, notes and errors on standard error.

    Where standard output stops taking lines (a reader that closed it early, a full disk, an encoding
    that cannot print a line), the lines after are dropped and `lost` holds why; the command goes on.
    Where standard error fails, nothing more is said there: the exit status says it alone.
    """

    def __init__(self, name: str) -> None:
        self.name = name
        self.out: TextIO | None = sys.stdout
        self.lost: Exception | None = None
        self._closed = False
        # The sessions saved so far, for the line that a stop gets; None for a command that saves none.
        self.saved: list[int] | None = None

    @property
    def closed(self) -> bool:
        """Whether the reader closed the output early, which is no failure of the command's."""
        return self._closed

    def line(self, message: str) -> None:
        self.write(f"{message}\n")

    def answer(self, result: Answer | Lines, as_json: bool) -> None:
        """A command's result, as one JSON object (asked of an Answer only) or as its lines of text."""
        if as_json:
            self.line(json.dumps(cast(Answer, result).as_json()))
            return
        for line in result.as_text():
            self.line(line)

    def write(self, text: str) -> None:
        if self.lost is not None or self.out is None:
            return
        try:
            self.out.write(text)
            self.out.flush()
        except (OSError, UnicodeError) as error:
            self.lose(error)

    def lose(self, error: Exception) -> None:
        """Standard output failed with `error`: nothing more goes there."""
        self.lost = error
        self._closed = reader_gone(self.out, error)
        silence(self.out)

    def note(self, message: str) -> None:
        tell(f"{self.name}: {message}")

    def announcements(self, as_json: bool) -> AbstractContextManager[object]:
        """Where Kordo's own lines ("Please wait ...") go: out as the console's are, but never into a JSON answer."""
        return redirect_stdout(io.StringIO() if as_json else _ConsoleStream(self))


class _ConsoleStream(io.TextIOBase):
    def __init__(self, console: Console) -> None:
        self.console = console

    def writable(self) -> bool:
        return True

    def write(self, text: str) -> int:
        self.console.write(text)
        return len(text)


def output_failure(error: Exception) -> str:
    if isinstance(error, UnicodeEncodeError):
        return (f"standard output's encoding, {error.encoding}, cannot print "
                f"{ascii(error.object[error.start:error.end])} (PYTHONIOENCODING=utf-8 prints every name)")
    return f"standard output cannot be written ({getattr(error, 'strerror', None) or error})"


def settle(console: Console, status: int, done: str = "") -> int:
    """The command's status once its lines are out, or lost: `done` says what it did all the same."""
    if console.lost is None:
        return status
    said = "the output was closed early" if console.closed else f"error: {output_failure(console.lost)}"
    console.note(said + (f"; {done}" if done else ""))
    return status if console.closed else status or OUTPUT_LOST
