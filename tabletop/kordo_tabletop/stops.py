"""How the table's programs are stopped: Ctrl+C, SIGTERM taken as Ctrl+C is, on Windows the console
window's close taken as Ctrl+C, and the few statements that none may split."""

import _thread
import signal
import sys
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


# CTRL_CLOSE_EVENT: the console window is being closed.
_CLOSE = 2


def on_console_event(event: int) -> bool:
    """A console control handler: the window's close lands as a Ctrl+C does, and the handler then waits,
    since Windows ends the process as soon as it returns (or a few seconds after the event) and the
    main thread's exit with its own status should come first. Other events are left to the system."""
    if event != _CLOSE:
        return False
    # Nothing where Ctrl+C is ignored or held back: the same Python handler decides.
    _thread.interrupt_main(signal.SIGINT)
    threading.Event().wait()
    return True


def take_window_close() -> None:
    """On Windows, the console window's close taken as Ctrl+C; elsewhere, nothing to do."""
    if sys.platform != "win32":
        return
    import ctypes
    from ctypes import wintypes

    global _console_handler
    _console_handler = ctypes.WINFUNCTYPE(wintypes.BOOL, wintypes.DWORD)(on_console_event)
    ctypes.windll.kernel32.SetConsoleCtrlHandler(_console_handler, True)


# The handler's C callable, kept alive as long as the system may call it.
_console_handler: object = None
