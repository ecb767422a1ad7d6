"""How the table's programs are stopped: Ctrl+C, SIGTERM taken as Ctrl+C is, and the few statements
that neither may split."""

import signal
import threading
from collections.abc import Iterator
from contextlib import contextmanager
from types import FrameType

# typing.TYPE_CHECKING, without importing typing before the program can take a Ctrl+C.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import NoReturn

STOPPING = (signal.SIGINT, signal.SIGTERM)


class Terminated(KeyboardInterrupt):
    """SIGTERM: everything that stops for Ctrl+C stops for it the same way."""


def on_sigterm(signum: int, frame: FrameType | None) -> "NoReturn":
    raise Terminated()


def interrupt_in(error: BaseException | None) -> KeyboardInterrupt | None:
    """The Ctrl+C or SIGTERM that `error` is, or comes from: an extension module whose initialisation
    is interrupted raises ImportError from it, so an import at any moment can turn a stop into that."""
    seen: set[int] = set()
    while error is not None and id(error) not in seen:
        if isinstance(error, KeyboardInterrupt):
            return error
        seen.add(id(error))
        error = error.__cause__ or error.__context__
    return None


def cause(stop: KeyboardInterrupt) -> str:
    return "SIGTERM" if isinstance(stop, Terminated) else "Ctrl+C"


def status(stop: KeyboardInterrupt) -> int:
    # As a shell reports a process that the signal ended: 128 + its number.
    return 128 + (signal.SIGTERM if isinstance(stop, Terminated) else signal.SIGINT)


@contextmanager
def held_signals() -> Iterator[None]:
    """SIGINT and SIGTERM held back across the block: one that comes meanwhile lands after it.

    They are held where Python handles them, in the main thread: a mask would hold them for one
    thread only, and the system gives a signal to any thread that does not mask it (numpy's, once
    matplotlib is imported), whose handler then interrupts the main thread all the same.
    """
    if threading.current_thread() is not threading.main_thread():
        # Python runs its handlers in the main thread only: nothing interrupts this one.
        yield
        return
    came: list[int] = []
    handlers = {signum: signal.signal(signum, lambda signum, frame: came.append(signum)) for signum in STOPPING}
    try:
        yield
    finally:
        for signum, handler in handlers.items():
            signal.signal(signum, handler)
        for pending in came:
            signal.raise_signal(pending)


def ignore_from_now() -> None:
    """Ctrl+C and SIGTERM ignored to the process's end, through the interpreter's shutdown, which would
    put back the default handlers of the signals it handles, but not of those it ignores."""
    for signum in STOPPING:
        signal.signal(signum, signal.SIG_IGN)
