"""How the table's programs are stopped: Ctrl+C, SIGTERM taken as Ctrl+C is, and the few statements
that neither may split."""

import signal
from contextlib import contextmanager

STOPPING = {signal.SIGINT, signal.SIGTERM}


class Terminated(KeyboardInterrupt):
    """SIGTERM: everything that stops for Ctrl+C stops for it the same way."""


def on_sigterm(signum, frame):
    raise Terminated()


def interrupt_in(error: BaseException | None) -> KeyboardInterrupt | None:
    """The Ctrl+C or SIGTERM that `error` is, or comes from: an extension module whose initialisation
    is interrupted raises ImportError from it, so an import at any moment can turn a stop into that."""
    seen = set()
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
def held_signals():
    """SIGINT and SIGTERM held back across the block: one that comes meanwhile lands after it."""
    before = signal.pthread_sigmask(signal.SIG_BLOCK, STOPPING)
    try:
        yield
    finally:
        signal.pthread_sigmask(signal.SIG_SETMASK, before)
