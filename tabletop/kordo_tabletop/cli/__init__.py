"""The command line: play a Kordo session on the simulated table, estimate its chance of the goal, work out its
exact odds, map them over goals and loss limits, or find the best base unit.

Each module stands on those named before it: `console` (the lines and the exit status), `parser`, `checks` and
`folders` (the settings and the --output folder, checked before anything is played or written), what the
commands share (`monte_carlo`, `exact`, `plots`), what one command needs of its own (`spins` and `chance` for
`play`, `heatmap` for `map`), and one module per command, which computes one result and hands it to the
console as text or as JSON.
"""

import argparse
from collections.abc import Callable, Sequence

from .. import stops
from . import chance_map, compare, estimate, odds, optimal, play
from .console import PROGRAM, Console, Failure, settle
from .parser import build_parser

RUNS: dict[str, Callable[[argparse.Namespace, Console], int]] = {
    "play": play.run, "estimate": estimate.run, "odds": odds.run, "map": chance_map.run, "optimal": optimal.run,
    "compare": compare.run}


def main(argv: Sequence[str] | None = None, *,
         ending: Callable[[Callable[[KeyboardInterrupt], int]], None] | None = None) -> int:
    """The command of `argv` (the program's arguments by default), and its exit status. `ending`, where given, is
    called once the command is done, with what says a stop that comes from then on; it may raise a stop that
    came and was dropped, which is said as any other."""
    console = Console(PROGRAM)

    def said(stop: KeyboardInterrupt) -> int:
        console.note(f"error: {stopped(stop, console.saved)}")
        return stops.status(stop)

    try:
        parser = build_parser()
        try:
            args = parser.parse_args(argv)
        except (OSError, UnicodeError) as error:
            # The help could not be written.
            console.lose(error)
            status = settle(console, 0)
        else:
            console.name = f"{parser.prog} {args.command}"
            status = RUNS[args.command](args, console)
        if ending is not None:
            ending(said)
        return status
    except Failure as failure:
        console.note(f"error: {failure}")
        return failure.status
    except BaseException as error:
        if (stop := stops.interrupt_in(error)) is None:
            raise
        return said(stop)


def stopped(stop: KeyboardInterrupt, saved: list[int] | None) -> str:
    """What a stop left saved, at any moment of the command."""
    said = f"stopped by {stops.cause(stop)}"
    if saved is None:
        return said
    return f"{said} after the session was saved as session {saved[-1]}" if saved else \
        f"{said}: nothing of the session was saved"
