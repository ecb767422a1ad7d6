"""The program: `python -m kordo_tabletop` runs this module, the console script `kordo-tabletop` imports it and
calls `script`. Either way the handlers of Ctrl+C and SIGTERM are put in place as the module is run or
imported, before any of the program's imports."""

# Built in and loaded at start-up, so taking them runs no code that a signal could interrupt.
import _signal  # type: ignore[import-not-found]
import os
import sys

# typing.TYPE_CHECKING, without importing typing before the program can take a Ctrl+C.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from collections.abc import Callable
    from types import FrameType, TracebackType
    from typing import NoReturn

    Say = Callable[[KeyboardInterrupt], int]

SIGINT: int = _signal.SIGINT
SIGTERM: int = _signal.SIGTERM
NAMES = {SIGINT: "Ctrl+C", SIGTERM: "SIGTERM"}
# How the player ran the program, as its lines name it: run as __main__ by `python -m`, else imported by the
# console script's wrapper.
PROGRAM = f"python -m {__package__}" if __name__ == "__main__" else "kordo-tabletop"


class StartingTerm(KeyboardInterrupt):
    """SIGTERM before the program's own kinds of stop are imported."""


# Every stop that came, in order. The first is raised where Python code runs; the others are only recorded,
# so that none breaks into the answer to the first.
came: "list[int]" = []
raised = False
armed = True
# What each signal is raised as, and what says a stop once the command knows what it saved.
kinds: "dict[int, type[KeyboardInterrupt]]" = {SIGINT: KeyboardInterrupt, SIGTERM: StartingTerm}
say: "Say | None" = None


def on_stop(signum: int, frame: "FrameType | None") -> None:
    global raised
    came.append(signum)
    if armed and not raised:
        raised = True
        raise kinds[signum]()


def on_unraisable(unraisable: "sys.UnraisableHookArgs") -> None:
    global raised
    if isinstance(unraisable.exc_value, KeyboardInterrupt):
        # Raised in a finalizer, which drops it: the next stop is raised again, and the command's end raises
        # this one.
        raised = False
        return
    sys.__unraisablehook__(unraisable)


def ending(said: "Say") -> None:
    """The command is done: a stop that came and was dropped is raised now, and one from here on is said by
    `said`."""
    global say
    say = said
    if came:
        raise kinds[came[0]]()


def stop_in(error: BaseException | None) -> KeyboardInterrupt | None:
    # An extension module whose initialisation is interrupted raises ImportError from the stop. The rule
    # of stops.interrupt_in, written here again: a stop can come before that module is imported.
    seen: set[int] = set()
    while error is not None and id(error) not in seen:
        if isinstance(error, KeyboardInterrupt):
            return error
        seen.add(id(error))
        error = error.__cause__ or error.__context__
    return None


def answer(stop: KeyboardInterrupt) -> int:
    if say is not None:
        return say(stop)
    signum = SIGTERM if isinstance(stop, (StartingTerm, kinds[SIGTERM])) else SIGINT
    try:
        print(f"{PROGRAM}: error: stopped by {NAMES[signum]}", file=sys.stderr, flush=True)
    except (OSError, UnicodeError):
        pass
    return 128 + signum


def leave(status: int) -> "NoReturn":
    global armed
    armed = False
    if came and status not in (128 + SIGINT, 128 + SIGTERM):
        # A stop after the command's last statement: too late to stop anything, not too late to be said.
        status = answer(kinds[came[0]]())
    for stream in (sys.stdout, sys.stderr):
        try:
            if stream is not None:
                stream.flush()
        except (OSError, ValueError):
            pass
    # No interpreter shutdown, which would put the default handlers back for a last signal to kill it by.
    os._exit(status)


def exit_status(code: object) -> int:
    if code is None or isinstance(code, int):
        return code or 0
    print(code, file=sys.stderr)
    return 1


def on_uncaught(kind: "type[BaseException]", error: BaseException, traceback: "TracebackType | None") -> None:
    # A stop outside `run`: in the console script's wrapper, between its import of this module and its call.
    global armed
    if (stop := stop_in(error)) is not None:
        armed = False
        leave(answer(stop))
    uncaught(kind, error, traceback)


def run() -> "NoReturn":
    global armed
    try:
        # Every module the program needs is imported here, where a stop is answered too.
        from .stops import Terminated, take_window_close

        kinds[SIGTERM] = Terminated
        take_window_close()
        from .cli import main

        status = main(ending=ending, program=PROGRAM)
    except SystemExit as exit:
        # argparse's refusals, --help and --version.
        status = exit_status(exit.code)
    except BaseException as error:
        armed = False
        if (stop := stop_in(error)) is None:
            raise
        status = answer(stop)
    leave(status)


def script() -> "NoReturn":
    """The console script `kordo-tabletop`: the program, as `python -m kordo_tabletop` runs it."""
    run()


# What the interpreter's start-up put in place, for any other error.
uncaught = sys.excepthook
sys.excepthook = on_uncaught
sys.unraisablehook = on_unraisable
_signal.signal(SIGINT, on_stop)
_signal.signal(SIGTERM, on_stop)
if __name__ == "__main__":
    run()
