"""The command line: play a Kordo session on the simulated table, estimate its chance of the goal, work out its
exact odds, map them over goals and loss limits, find the best base unit, or list the saved sessions.

Each module stands on those named before it: `console` (the lines and the exit status), `options` (what the
commands take alike), `checks` and `folders` (the settings and the --output folder, checked before anything is
played or written), what the commands share (`monte_carlo`, `exact`, `plots`), what one command needs of its own
(`spins` and `chance` for `play`, `heatmap` for `map`), and one module per command, which declares its options,
computes one result and hands it to the console as text or as JSON.
"""

import argparse
import sys
from collections.abc import Callable, Sequence
from importlib import metadata
from typing import Any, Protocol

from .. import stops
from . import chance_map, compare, estimate, odds, optimal, play, sessions
from ..streams import tell
from .console import PROGRAM, Console, Failure, settle
from .options import Parser

DESCRIPTION = ("Play a Kordo session on a simulated roulette table, estimate its chance of the goal, work out its "
               "exact odds,\nmap them over goals and loss limits, find the best base unit, compare Kordo with the "
               "common systems,\nor list the saved sessions.")


class Command(Protocol):
    """A command's module: its help, the options it declares, and what runs it."""

    @property
    def HELP(self) -> str: ...

    @property
    def DESCRIPTION(self) -> str: ...

    # What the example does, and its options.
    @property
    def EXAMPLE(self) -> tuple[str, str]: ...

    def arguments(self, parser: Parser, /) -> None: ...

    def run(self, args: argparse.Namespace, console: Console, /) -> int: ...


# In the order that --help lists them.
COMMANDS: dict[str, Command] = {"play": play, "estimate": estimate, "odds": odds, "map": chance_map,
                                "optimal": optimal, "compare": compare, "sessions": sessions}


def main(argv: Sequence[str] | None = None, *,
         ending: Callable[[Callable[[KeyboardInterrupt], int]], None] | None = None, program: str = PROGRAM) -> int:
    """The command of `argv` (the program's arguments by default), and its exit status. `ending`, where given, is
    called once the command is done, with what says a stop that comes from then on; it may raise a stop that
    came and was dropped, which is said as any other. `program` is how the player ran it, as its lines name it."""
    console = Console(program)

    def said(stop: KeyboardInterrupt) -> int:
        console.note(f"error: {stopped(stop, console.saved)}")
        return stops.status(stop)

    try:
        parser = build_parser(program)
        try:
            args = parser.parse_args(argv)
        except (OSError, UnicodeError) as error:
            # The help could not be written.
            console.lose(error)
            status = settle(console, 0)
        else:
            if args.command is None:
                # Nothing asked: what could be, where a refusal goes.
                tell(parser.format_help().rstrip("\n"))
                status = 2
            else:
                console.name = f"{parser.prog} {args.command}"
                status = COMMANDS[args.command].run(args, console)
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


class Version(argparse.Action):
    """--version: the table's version and the host's it plays, then the exit, as --help exits."""

    def __init__(self, option_strings: Sequence[str], dest: str, **options: Any) -> None:
        super().__init__(option_strings, dest, nargs=0, default=argparse.SUPPRESS, **options)

    def __call__(self, parser: argparse.ArgumentParser, namespace: argparse.Namespace,
                 values: str | Sequence[Any] | None, option_string: str | None = None) -> None:
        # As print_help: a write that fails is the command's failure, not a silent exit 0.
        sys.stdout.write(f"{parser.prog} {metadata.version('kordo-tabletop')} (kordo {metadata.version('kordo')})\n")
        sys.stdout.flush()
        parser.exit()


def build_parser(program: str = PROGRAM) -> Parser:
    parser = Parser(prog=program, description=DESCRIPTION,
                    epilog=f"{example(*play.EXAMPLE, 'play')}\n\nEach command's --help (play --help, say) says "
                           f"what it does and what it takes.")
    parser.add_argument("--version", action=Version, help="show the table's and the host's versions and exit")
    commands = parser.add_subparsers(dest="command", title="commands", metavar="COMMAND", parser_class=Parser)
    for name, command in COMMANDS.items():
        command.arguments(commands.add_parser(name, help=command.HELP, description=command.DESCRIPTION,
                                              epilog=example(*command.EXAMPLE)))
    return parser


def example(what: str, options: str, command: str = "") -> str:
    # %(prog)s is the command as it was run, under either of the program's names.
    return f"Example, {what}:\n\n  %(prog)s {f'{command} ' if command else ''}{options}"
