"""The settings, checked before anything is played or written: each check refuses with the one line that
says what to give instead."""

import argparse
import email.errors
import math
from email.headerregistry import Address
from typing import TypedDict, Unpack

from ..clock import Clock
from ..desk import Desk
from ..graph import Graphs
from ..hosting import hosted
from ..money import Money, cents, units
from ..pace import LEVELS, PASS_PAUSE, laying_seconds
from ..table import Table, TableError
from .console import Failure
from .options import LARGEST_AMOUNT, MAX_CELLS, TABLE_LIMIT

# On the real clock a pass also spends time on the program's own work: the clicks, the window.
REAL_TIME_SLACK = 0.5
VIRTUAL_SLACK = 0.01


def check_stake(args: argparse.Namespace, base_unit: bool = True) -> None:
    if base_unit and not args.base_unit > 0:
        raise Failure(f"--base-unit {args.base_unit}: the base unit must be above 0")
    if not args.balance > 0:
        raise Failure(f"--balance {args.balance}: the balance must be above 0")


def check_money(args: argparse.Namespace, base_unit: bool = True) -> None:
    check_stake(args, base_unit)
    for option, name, value in (("--goal", "goal", args.goal), ("--max-loss", "loss limit", args.max_loss)):
        if value < 0:
            raise Failure(f"{option} {value}: a {name} must not be negative: give one above 0")
    # Kordo would end such a session before its first spin, and play would save and mail it.
    if args.goal == 0:
        raise Failure("a goal of 0 is reached before the first spin, so no session would be played: give a --goal "
                      "above 0")
    if args.max_loss == 0:
        raise Failure("a loss limit of 0 leaves no room for a stake, so no session would be played: give a "
                      "--max-loss above 0")
    if args.max_loss > args.balance:
        raise Failure(f"the loss limit cannot be more than the balance on the table: give --max-loss {args.balance} "
                      f"or less")
    if cents(args.balance) + cents(args.goal) > 100 * LARGEST_AMOUNT:
        raise Failure(f"the balance and the goal add up to more than {LARGEST_AMOUNT:,}, beyond which the strategy's "
                      f"float arithmetic cannot hold every cent: lower --balance or --goal")


def check_map_money(args: argparse.Namespace) -> None:
    """Every pair of a map makes a session, as check_money asks of one."""
    check_stake(args)
    if (pairs := len(args.goals) * len(args.max_losses)) > MAX_CELLS:
        raise Failure(f"--goals and --max-losses make {pairs:,} cells, more than the {MAX_CELLS:,} that a map "
                      f"solves: give fewer goals or loss limits")
    if (goal := next((goal for goal in args.goals if not goal > 0), None)) is not None:
        raise Failure(f"--goals holds {goal}: a goal must be above 0, or no session would be played")
    if (loss := next((loss for loss in args.max_losses if not 0 < loss <= args.balance), None)) is not None:
        raise Failure(f"--max-losses holds {loss}: a loss limit must be above 0 and at most the balance, "
                      f"{args.balance}")
    if cents(args.balance) + cents(max(args.goals)) > 100 * LARGEST_AMOUNT:
        raise Failure(f"the balance and the goal {max(args.goals)} add up to more than {LARGEST_AMOUNT:,}, beyond "
                      f"which the strategy's float arithmetic cannot hold every cent: lower --balance or --goals")


def check_table_names(args: argparse.Namespace) -> None:
    for option, value in (("--casino", args.casino), ("--table", args.table)):
        if not value.strip():
            raise Failure(f"{option} {value!r} is empty: give the name of the {option[2:]}")


def check_names(args: argparse.Namespace) -> None:
    check_table_names(args)
    # They go into the report's headers, where a line break would start another header.
    for option, value in (("--casino", args.casino), ("--table", args.table), ("--currency", args.currency),
                          ("--to", args.to)):
        if not value.isprintable():
            raise Failure(f"{option} {value!r} holds a line break or another control character: give it on one line")
    try:
        Address(addr_spec=args.to)
    except (ValueError, IndexError, email.errors.MessageError):
        raise Failure(f"--to {args.to!r} is not an e-mail address: give one such as player@example.org") from None


class Wheel(TypedDict, total=False):
    """What a table's wheel shows: a seed's draws, or recorded numbers."""

    seed: int | None
    recorded: list[int]


class TableOptions(Wheel, total=False):
    """What a table takes besides the settings' money."""

    clock: Clock
    betting_seconds: float
    spinning_seconds: float


def table_for(args: argparse.Namespace, least: Money | None = None, **options: Unpack[TableOptions]) -> Table:
    """The table of the settings; `least` is the table limit to ask for where it takes no chip: four of the
    smallest chip by default, as a base unit needs from level 4 on."""
    if not min(args.chips) > 0:
        raise Failure(f"--chips {','.join(map(str, args.chips))}: chip values must be positive: give each above 0")
    if cents(args.table_limit) < cents(smallest := min(args.chips)):
        raise Failure(f"--table-limit {args.table_limit} is below the smallest chip, {smallest}: give --table-limit "
                      f"{units(4 * cents(smallest)) if least is None else least} or more")
    try:
        return Table(args.balance, chips=args.chips, position_limit=args.table_limit, **options)
    except ValueError as error:
        raise Failure(str(error)) from None


def check_base_unit(table: Table, base_unit: Money) -> None:
    try:
        table.combination(base_unit)
    except TableError as error:
        raise Failure(f"the base unit cannot be laid: {error}; give a --base-unit that they make, or other --chips") \
            from None
    if 4 * cents(base_unit) > table.position_limit:
        raise Failure(f"a table limit of {table.limits()[2]} takes less than the four base units that one position "
                      f"carries from level 4 on: give --table-limit {units(4 * cents(base_unit))} or more")


def check_first_stake(args: argparse.Namespace) -> None:
    """The test that Kordo makes before its first spin, in its arithmetic: the first stake, two base units,
    must fit between the balance and the loss floor."""
    balance, stake = round(args.balance, 2), round(2 * args.base_unit, 2)
    if not balance >= (balance - round(args.max_loss, 2)) + stake:
        raise Failure(f"a loss limit of {args.max_loss} is less than the first stake, {stake} (two base units), so "
                      f"the session would end before its first spin: give --max-loss {stake} or more")


def check_window(table: Table, args: argparse.Namespace) -> None:
    """The betting window must hold the clicks and the pauses of the largest stake the session can reach."""
    unit = cents(args.base_unit)
    # A pass plays below the goal line and keeps its stake above the loss floor.
    room = cents(args.goal) + cents(args.max_loss)
    stakes = level_stakes()
    reached = [level for level in LEVELS if stakes[level] * unit < room]
    if not reached:
        return

    def chips_of(laid: int) -> int:
        return sum(table.combination(units(laid * unit)).values())

    laying, level = max((laying_seconds(level, args.casino, chips_of), level) for level in reached)
    slack = REAL_TIME_SLACK if args.real_time else VIRTUAL_SLACK
    needed = math.ceil((laying + PASS_PAUSE + slack) * 10) / 10
    if args.betting_seconds < needed:
        raise Failure(f"a betting window of {args.betting_seconds:g} s is too short for this session: its bets at "
                      f"level {level} take {laying:.2f} s of the strategy's pauses between clicks, and every pass "
                      f"ends with a pause of {PASS_PAUSE} s; give --betting-seconds {needed:g} or more, or a base "
                      f"unit that fewer chips make")


def level_stakes() -> dict[int, int | float]:
    """The stake of each level that lays chips, in base units, as the strategy has it."""
    table = Table(0)
    with hosted(Desk(table).module(), Graphs().module(), table.clock) as kordo:
        return {level: kordo.level_bet_amount(level) for level in LEVELS}


def table_base_units(table: Table, args: argparse.Namespace) -> list[int | float]:
    """The table's base units, of which the search picks one; some there must be."""
    candidates = table.base_units()
    if not candidates:
        smallest = table.limits()[0]
        raise Failure(f"no chip fits four times under the table limit of {args.table_limit}, as a base unit must "
                      f"from level 4 on: give --table-limit {units(4 * cents(smallest))} or more, or smaller --chips")
    return candidates


def check_some_base_unit_plays(args: argparse.Namespace, smallest: float) -> None:
    """The search leaves out a base unit above the goal, the balance or the loss limit; with all left out it
    would give one of them as the best."""
    above = [(name, option, value) for name, option, value in (
        ("goal", "--goal", args.goal), ("balance", "--balance", args.balance),
        ("loss limit", "--max-loss", args.max_loss)) if smallest > value]
    if above:
        raise Failure(f"the table's smallest base unit, {smallest}, is above the "
                      f"{' and the '.join(f'{name} of {value}' for name, _, value in above)}, so none can play: give "
                      f"{' and '.join(f'{option} {smallest}' for _, option, _ in above)} or more")


def odds_table_limit(args: argparse.Namespace) -> int | float | None:
    """The table limit that ends a live session (the table's own by default, as `play` has it); None for the
    simulator, which has none."""
    if args.rules == "simulator":
        if args.table_limit is not None:
            raise Failure("--table-limit is for --rules live: the simulator plays without a table limit; give "
                          "--rules live with it, or leave it out")
        return None
    limit = TABLE_LIMIT if args.table_limit is None else args.table_limit
    if not limit > 0:
        raise Failure(f"--table-limit {limit}: the table limit must be above 0")
    return limit
