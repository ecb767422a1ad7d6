"""What the commands take alike: amounts, lists and ranges of them, counts and seconds as a player types them,
and the options that several commands share. Each command declares the rest of its options itself."""

import argparse
import difflib
import math
import sys
from collections.abc import Iterable
from decimal import Decimal, InvalidOperation
from pathlib import Path
from typing import IO, Any, NoReturn

import kordo_odds

from ..money import cents, units
from ..session import Settings
from ..table import DEFAULT_CHIPS

DEFAULTS = Settings()
TABLE_LIMIT = 100

# The strategy counts money in floats, rounding every step with round(x, 2). A step adds a payout
# (base unit x 9 or x 12, times the level's units) to the balance or takes a stake from it; its
# result R carries at most four rounding errors of half a unit in the last place, 4 * 2**-53 * R,
# and round(x, 2) puts it back on the right cent while that is under half a cent: R < 2**53 / 800,
# some 1.1e13. A spin is played below the goal line with a stake the balance covers, and returns at
# most 21 position stakes on a stake of 2 (a number on both the corner and the street of level 1),
# so no amount of a session reaches 10.5 times balance + goal. Hence balance + goal below
# 2**53 / 8400, some 1.07e12, and every amount at most this:
LARGEST_AMOUNT = 10**12
# The most amounts along either side of a map, and the most cells it solves: kordo_odds' own caps on a
# grid. 100 goals by 100 loss limits of base unit 0.1 and balance 100 take some 7 s and 300 MB, 20 s
# and 410 MB with their heatmap at base unit 1.
MAX_SIDE: int = kordo_odds.MAX_AXIS
MAX_CELLS: int = kordo_odds.MAX_CELLS


class Formatter(argparse.HelpFormatter):
    """The help's paragraphs filled to the width as argparse fills them, but an indented one (an example to
    type) kept as written."""

    def _fill_text(self, text: str, width: int, indent: str) -> str:
        return "\n\n".join(self._paragraph(paragraph, width, indent) for paragraph in text.split("\n\n"))

    def _paragraph(self, paragraph: str, width: int, indent: str) -> str:
        if paragraph.startswith(" "):
            return "\n".join(indent + line for line in paragraph.splitlines())
        return super()._fill_text(paragraph, width, indent)


class Parser(argparse.ArgumentParser):
    def __init__(self, *args: Any, **options: Any) -> None:
        options.setdefault("formatter_class", Formatter)
        super().__init__(*args, **options)

    def _check_value(self, action: argparse.Action, value: Any) -> None:
        if isinstance(action, argparse._SubParsersAction) and value not in action.choices:
            if (command := closest(value, action.choices)) is not None:
                raise argparse.ArgumentError(action, f"invalid choice: {value!r}: did you mean {command!r}?")
        super()._check_value(action, value)

    def error(self, message: str) -> NoReturn:
        # One line, not the usage block: the user asked for one thing and it was wrong.
        self.exit(2, f"{self.prog}: error: {message} (see --help)\n")

    # A stream, not any writer: the help is flushed.
    def print_help(self, file: IO[str] | None = None) -> None:  # type: ignore[override]
        # argparse would drop a write that fails, and exit 0 as if the help had been shown.
        file = file or sys.stdout
        file.write(self.format_help())
        file.flush()


def closest(typed: str, names: Iterable[str]) -> str | None:
    """The name that `typed` is most likely a slip for: the only one it begins, else the nearest in spelling."""
    names = list(names)
    typed = typed.lower()
    if len(begun := [name for name in names if typed and name.startswith(typed)]) == 1:
        return begun[0]
    return next(iter(difflib.get_close_matches(typed, names, n=1)), None)


def money(spelled: str) -> int | float:
    """An amount typed by the player: an int when whole, else a float of at most two decimals."""
    try:
        value = Decimal(spelled)
    except InvalidOperation:
        value = None
    if value is not None and value.is_finite() and abs(value) > LARGEST_AMOUNT:
        raise argparse.ArgumentTypeError(f"{spelled} is more than {LARGEST_AMOUNT:,}, beyond which the "
                                         f"strategy's float arithmetic cannot hold every cent")
    if value is None or not value.is_finite() or value != value.quantize(Decimal("0.01")):
        raise argparse.ArgumentTypeError(f"not an amount in whole cents: {spelled!r}")
    return int(value) if value == value.to_integral_value() else float(value)


def chip_list(spelled: str) -> tuple[int | float, ...]:
    return tuple(money(chip) for chip in spelled.split(","))


def amount_list(spelled: str) -> list[int | float]:
    """Amounts as a list (5,10,20), a range that holds both its ends (5:50:5), or a list of both: each once,
    in ascending order."""
    amounts: dict[int | float, None] = {}
    for item in spelled.split(","):
        more = amount_range(item) if ":" in item else [money(item)]
        if len(amounts) + len(more) > MAX_SIDE:
            raise argparse.ArgumentTypeError(f"{spelled!r} holds more than {MAX_SIDE:,} amounts, the most that a "
                                             f"map takes along one side")
        for amount in more:
            if amount in amounts:
                raise argparse.ArgumentTypeError(f"{amount} is given twice in {spelled!r}")
            amounts[amount] = None
    return sorted(amounts)


def amount_range(spelled: str) -> list[int | float]:
    """start:stop:step, both ends included, counted in cents so that every amount is exact."""
    ends = spelled.split(":")
    if len(ends) != 3:
        raise argparse.ArgumentTypeError(f"{spelled!r} is not a range: give start:stop:step, such as 5:50:5")
    start, stop, step = (cents(money(end)) for end in ends)
    if not step > 0:
        raise argparse.ArgumentTypeError(f"the range {spelled!r} needs a step above 0")
    if stop < start:
        raise argparse.ArgumentTypeError(f"the range {spelled!r} ends below its start: give start:stop:step with "
                                         f"start at most stop")
    if (stop - start) % step:
        below = stop - (stop - start) % step
        raise argparse.ArgumentTypeError(f"the range {spelled!r} steps past its end: {units(stop)} is not "
                                         f"{units(start)} plus a whole number of steps of {units(step)}; give "
                                         f"{units(start)}:{units(below)}:{units(step)} or "
                                         f"{units(start)}:{units(below + step)}:{units(step)}")
    # Counted before any amount is made: a range of billions would fill the memory first.
    if (stop - start) // step + 1 > MAX_SIDE:
        raise argparse.ArgumentTypeError(f"the range {spelled!r} holds {(stop - start) // step + 1:,} amounts, more "
                                         f"than the {MAX_SIDE:,} that a map takes along one side")
    return [units(amount) for amount in range(start, stop + 1, step)]


def count(spelled: str) -> int:
    if not (spelled.isascii() and spelled.isdigit() and int(spelled) > 0):
        raise argparse.ArgumentTypeError(f"not a whole number above 0: {spelled!r}")
    return int(spelled)


def seconds(spelled: str) -> float:
    value = float(spelled)
    if not 0 < value < math.inf:
        raise argparse.ArgumentTypeError(f"not a positive number of seconds: {spelled!r}")
    return value


def stake_options(command: argparse.ArgumentParser, base_unit: bool = True) -> None:
    if base_unit:
        command.add_argument("--base-unit", type=money, default=DEFAULTS.base_unit,
                             help="stake unit (default %(default)s)")
    command.add_argument("--balance", type=money, default=DEFAULTS.initial_balance,
                         help="balance at the start (default %(default)s)")


def session_options(command: argparse.ArgumentParser, base_unit: bool = True) -> None:
    stake_options(command, base_unit)
    command.add_argument("--goal", type=money, default=DEFAULTS.goal,
                         help="profit at which the session stops (default %(default)s)")
    command.add_argument("--max-loss", type=money, default=DEFAULTS.max_loss,
                         help="loss limit below the start (default %(default)s)")


def table_options(command: argparse.ArgumentParser) -> None:
    command.add_argument("--casino", default=DEFAULTS.casino, help="casino name (default %(default)s)")
    command.add_argument("--table", default=DEFAULTS.table, help="table name (default %(default)s)")
    command.add_argument("--currency", default=DEFAULTS.currency, help="currency (default %(default)s)")
    command.add_argument("--chips", type=chip_list, default=DEFAULT_CHIPS,
                         help="chip values, comma separated (default %s)" % ",".join(map(str, DEFAULT_CHIPS)))
    command.add_argument("--table-limit", type=money, default=TABLE_LIMIT,
                         help="most that one corner or street may carry (default %(default)s)")


def rules_options(command: argparse.ArgumentParser) -> None:
    command.add_argument("--rules", choices=("simulator", "live"), default="simulator",
                         help="the simulator's session, or live play's money (default %(default)s)")
    command.add_argument("--table-limit", type=money,
                         help=f"with --rules live, most that one corner or street may carry (default {TABLE_LIMIT})")


def clock_options(command: argparse.ArgumentParser) -> None:
    command.add_argument("--betting-seconds", type=seconds, default=15,
                         help="betting window (default %(default)s)")
    command.add_argument("--spinning-seconds", type=seconds, default=10,
                         help="from the close of betting to the result (default %(default)s)")


def output_option(command: argparse.ArgumentParser, what: str) -> None:
    command.add_argument("--output", type=Path, default=Path("demo-output"),
                         help=f"folder for {what} (default %(default)s)")


def json_option(command: argparse.ArgumentParser) -> None:
    command.add_argument("--json", action="store_true",
                         help="print the figures as one JSON object, and nothing else")
