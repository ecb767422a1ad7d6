"""A line on standard error that shows a long work going on, rewritten in place and cleared at its end: only
where standard error is a terminal, and never beside a JSON answer, so that what a script reads stays as it was.

    with Progress(len(chunks), sys.stderr, "cells", quiet=args.json) as progress:
        for chunk in chunks:
            solve(chunk)
            progress.advance(len(chunk))

`Progress.shown` says, before the work begins, whether there is a line to show: the work need be split into
parts only then.
"""

import sys
import threading
import time
from collections.abc import Callable
from datetime import timedelta
from types import TracebackType
from typing import Self, TextIO

__all__ = ["Elapsed", "Progress", "on_terminal"]

# How often the elapsed time of a work that cannot be split is rewritten.
TICK = 0.2


def on_terminal(stream: TextIO | None) -> bool:
    try:
        return stream is not None and stream.isatty()
    except (AttributeError, OSError, ValueError):
        return False


def clock_time(seconds: float) -> str:
    return str(timedelta(seconds=round(seconds)))


class _Line:
    """One line rewritten in place; where the stream fails, nothing more is written to it."""

    def __init__(self, stream: TextIO | None, shown: bool) -> None:
        self.stream = stream if shown else None
        self.width = 0
        self.lock = threading.Lock()

    @property
    def shown(self) -> bool:
        return self.stream is not None

    def show(self, text: str) -> None:
        with self.lock:
            # Spaces over what is left of a longer line before: a terminal without erase codes shows it right.
            self._write(f"\r{text}{' ' * (self.width - len(text))}")
            self.width = len(text)

    def clear(self) -> None:
        with self.lock:
            if self.width:
                self._write(f"\r{' ' * self.width}\r")
            self.width = 0
            self.stream = None

    def _write(self, text: str) -> None:
        if self.stream is None:
            return
        try:
            self.stream.write(text)
            self.stream.flush()
        except (OSError, UnicodeError, ValueError):
            self.stream = None


class Progress:
    """`done of total` parts of a work, and the time left as the parts done so far took it, on `stream`
    (standard error unless given) while it is a terminal and `quiet` is false; nothing otherwise."""

    def __init__(self, total: int, stream: TextIO | None = None, what: str = "", *, quiet: bool = False,
                 clock: Callable[[], float] = time.monotonic) -> None:
        stream = sys.stderr if stream is None else stream
        self.total = total
        self.what = what
        self.clock = clock
        self.done = 0
        self.line = _Line(stream, not quiet and on_terminal(stream))
        self.started = clock()

    @property
    def shown(self) -> bool:
        return self.line.shown

    def __enter__(self) -> Self:
        self.started = self.clock()
        self.show()
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 trace: TracebackType | None) -> None:
        self.close()

    def advance(self, parts: int = 1) -> None:
        self.done = min(self.total, self.done + parts)
        self.show()

    def text(self) -> str:
        counted = f"{self.done:,} of {self.total:,}" + (f" {self.what}" if self.what else "")
        if not self.done:
            return counted
        taken = self.clock() - self.started
        return f"{counted}, about {clock_time(taken / self.done * (self.total - self.done))} left"

    def show(self) -> None:
        if self.shown:
            self.line.show(self.text())

    def close(self) -> None:
        """The line cleared, so that what comes after starts at the left."""
        self.line.clear()


class Elapsed:
    """`what` and the time it has taken, rewritten on a terminal while a work that cannot be split goes on in
    this thread (one that lets go of the interpreter, such as a solve of kordo_odds), and cleared at its end."""

    def __init__(self, what: str, stream: TextIO | None = None, *, quiet: bool = False,
                 clock: Callable[[], float] = time.monotonic) -> None:
        stream = sys.stderr if stream is None else stream
        self.what = what
        self.clock = clock
        self.line = _Line(stream, not quiet and on_terminal(stream))
        self.finished = threading.Event()
        self.ticker: threading.Thread | None = None
        self.started = clock()

    @property
    def shown(self) -> bool:
        return self.line.shown

    def __enter__(self) -> Self:
        if self.shown:
            self.started = self.clock()
            self.show()
            self.ticker = threading.Thread(target=self.tick, name="elapsed", daemon=True)
            self.ticker.start()
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 trace: TracebackType | None) -> None:
        self.finished.set()
        if self.ticker is not None:
            self.ticker.join()
        self.line.clear()

    def show(self) -> None:
        self.line.show(f"{self.what}, {clock_time(self.clock() - self.started)} so far")

    def tick(self) -> None:
        while not self.finished.wait(TICK):
            self.show()
