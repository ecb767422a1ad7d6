"""Play a Kordo session on a simulated roulette table, estimate its chance of the goal, or find the best base unit."""

import argparse
import math
import random
import sys
import time
from decimal import Decimal, InvalidOperation
from pathlib import Path

from .clock import REAL_TIME, VirtualClock
from .desk import Desk
from .graph import Graphs
from .hosting import hosted
from .money import cents, text
from .records import Outbox, Records
from .session import Played, Settings, play
from .table import DEFAULT_CHIPS, Table, TableError

# Kordo's estimate counts the successes among this many simulated sessions.
SESSIONS = 1000
DEFAULTS = Settings()


class SettingError(Exception):
    """A setting the session cannot be played with."""


class Parser(argparse.ArgumentParser):
    def error(self, message):
        # One line, not the usage block: the user asked for one thing and it was wrong.
        self.exit(2, f"{self.prog}: error: {message} (see --help)\n")


def money(spelled: str):
    """An amount typed by the player: an int when whole, else a float of at most two decimals."""
    try:
        value = Decimal(spelled)
        exact = value.is_finite() and value == value.quantize(Decimal("0.01"))
    except InvalidOperation:
        exact = False
    if not exact:
        raise argparse.ArgumentTypeError(f"not an amount in whole cents: {spelled!r}")
    return int(value) if value == value.to_integral_value() else float(value)


def chip_list(spelled: str) -> tuple:
    return tuple(money(chip) for chip in spelled.split(","))


def seconds(spelled: str) -> float:
    value = float(spelled)
    if not 0 < value < math.inf:
        raise argparse.ArgumentTypeError(f"not a positive number of seconds: {spelled!r}")
    return value


def build_parser() -> Parser:
    parser = Parser(prog="python -m tabletop", description=__doc__)
    commands = parser.add_subparsers(dest="command", required=True, parser_class=Parser)

    def session_options(command, base_unit=True):
        if base_unit:
            command.add_argument("--base-unit", type=money, default=DEFAULTS.base_unit,
                                 help="stake unit (default %(default)s)")
        command.add_argument("--balance", type=money, default=DEFAULTS.initial_balance,
                             help="balance at the start (default %(default)s)")
        command.add_argument("--goal", type=money, default=DEFAULTS.goal,
                             help="profit at which the session stops (default %(default)s)")
        command.add_argument("--max-loss", type=money, default=DEFAULTS.max_loss,
                             help="loss limit below the start (default %(default)s)")

    def table_options(command):
        command.add_argument("--casino", default=DEFAULTS.casino, help="casino name (default %(default)s)")
        command.add_argument("--table", default=DEFAULTS.table, help="table name (default %(default)s)")
        command.add_argument("--currency", default=DEFAULTS.currency, help="currency (default %(default)s)")
        command.add_argument("--chips", type=chip_list, default=DEFAULT_CHIPS,
                             help="chip values, comma separated (default %s)" % ",".join(map(str, DEFAULT_CHIPS)))
        command.add_argument("--table-limit", type=money, default=100,
                             help="most that one corner or street may carry (default %(default)s)")

    player = commands.add_parser("play", help="play one live session on the simulated table",
                                 description="Play one live Kordo session on a simulated single-zero table, "
                                             "on a virtual clock unless --real-time is given.")
    session_options(player)
    table_options(player)
    player.add_argument("--seed", type=int, help="seed of the wheel (default: a new one, printed)")
    player.add_argument("--to", default=DEFAULTS.to_addr, help="recipient of the report (default %(default)s)")
    player.add_argument("--betting-seconds", type=seconds, default=15, help="betting window (default %(default)s)")
    player.add_argument("--spinning-seconds", type=seconds, default=10,
                        help="from the close of betting to the result (default %(default)s)")
    player.add_argument("--real-time", action="store_true", help="wait in real time instead of on a virtual clock")
    player.add_argument("--no-plot", action="store_true", help="no live statistics window, so no plot")
    player.add_argument("--quiet", action="store_true", help="no line per spin")
    player.add_argument("--output", type=Path, default=Path("demo-output"),
                        help="folder for the database, the outbox and the plot (default %(default)s)")
    player.set_defaults(run=run_play)

    estimator = commands.add_parser("estimate", help="chance of reaching the goal, over 1000 simulated sessions")
    session_options(estimator)
    estimator.add_argument("--seed", type=int, help="seed of the simulation (default: unseeded)")
    estimator.set_defaults(run=run_estimate)

    optimiser = commands.add_parser("optimal", help="the table's base unit with the best chance of the goal")
    session_options(optimiser, base_unit=False)
    table_options(optimiser)
    optimiser.add_argument("--seed", type=int, help="seed of the simulation (default: unseeded)")
    optimiser.set_defaults(run=run_optimal)
    return parser


def check_money(args, base_unit=True) -> None:
    if base_unit and not args.base_unit > 0:
        raise SettingError("the base unit must be above 0")
    if not args.balance > 0:
        raise SettingError("the balance must be above 0")
    if args.goal < 0 or args.max_loss < 0:
        raise SettingError("the goal and the loss limit must not be negative")
    if args.max_loss > args.balance:
        raise SettingError("the loss limit cannot be more than the balance on the table")


def table_for(args, **options) -> Table:
    try:
        return Table(args.balance, chips=args.chips, position_limit=args.table_limit, **options)
    except ValueError as error:
        raise SettingError(error) from None


def check_base_unit(table: Table, base_unit) -> None:
    try:
        table.combination(base_unit)
    except TableError as error:
        raise SettingError(f"the base unit cannot be laid: {error}") from None
    if 4 * cents(base_unit) > table.position_limit:
        raise SettingError(f"a table limit of {table.limits()[2]} takes less than the four base units "
                           f"that one position carries from level 4 on")


def run_play(args) -> int:
    check_money(args)
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1_000_000)
    clock = REAL_TIME if args.real_time else VirtualClock()
    table = table_for(args, seed=seed, clock=clock, betting_seconds=args.betting_seconds,
                      spinning_seconds=args.spinning_seconds)
    check_base_unit(table, args.base_unit)
    settings = Settings(casino=args.casino, table=args.table, currency=args.currency, base_unit=args.base_unit,
                        initial_balance=args.balance, goal=args.goal, max_loss=args.max_loss, to_addr=args.to,
                        live_stats=not args.no_plot)
    output = args.output
    desk = Desk(table, Records(output / "records.sqlite3"), Outbox(output / "outbox"))
    graphs = Graphs(output / "balance.png", marks=(("goal", args.balance + args.goal),
                                                   ("loss floor", args.balance - args.max_loss)))
    print(f"Kordo at {settings.casino}, {settings.table}: base unit {settings.base_unit}, balance "
          f"{settings.initial_balance}, goal {settings.goal}, loss limit {settings.max_loss} {settings.currency}; "
          f"wheel seed {seed}")
    started = time.monotonic()
    played = play(settings, desk, graphs, report=None if args.quiet else print_spin)
    show(played, settings, time.monotonic() - started)
    return 0 if played.reconciled else 1


def print_spin(spin, level) -> None:
    outcome = "won " if spin.returned else "lost"
    print(f"spin {spin.index + 1:4d}  number {spin.number:2d}  {outcome}  level {level or '?':>2}  "
          f"stake {text(spin.staked):>8}  balance {text(spin.balance):>9}")


def show(played: Played, settings: Settings, took: float) -> None:
    record = played.record
    print(f"Outcome: {record['result']} after {len(played.spins)} spins, {record['total_time']} "
          f"on the table's clock ({took:.1f} s of real time)")
    print("Record: " + " | ".join(str(value) for value in record.values()))
    print(f"Database: {played.database} (session {played.session_id})")
    print(f"Mail: {played.mail}")
    if settings.live_stats:
        print(f"Plot: {played.plot}" if played.plot else "Plot: none (matplotlib is not installed)")
    verdict = "agree" if played.reconciled else "DO NOT AGREE"
    print(f"Reconciliation: strategy balance {text(cents(record['balance']))}, table balance "
          f"{text(played.table_balance)} {settings.currency}: they {verdict}")


def interval(percentage: float, sessions: int = SESSIONS, z: float = 1.96) -> tuple[float, float]:
    """Wilson's 95% interval around a share observed in `sessions` trials, in percent."""
    share = percentage / 100
    spread = z * z / sessions
    centre = (share + spread / 2) / (1 + spread)
    half = z * math.sqrt(share * (1 - share) / sessions + spread / (4 * sessions)) / (1 + spread)
    return 100 * (centre - half), 100 * (centre + half)


def chance(percentage: float) -> str:
    low, high = interval(percentage)
    return (f"{percentage:.1f}% of {SESSIONS} simulated sessions reach the goal "
            f"(95% confidence interval {low:.1f}% to {high:.1f}%)")


def run_estimate(args) -> int:
    check_money(args)
    if args.seed is not None:
        # The simulator draws from the process-wide generator.
        random.seed(args.seed)
    gyrodesk = Desk(Table(args.balance)).module()
    with hosted(gyrodesk, Graphs().module(), VirtualClock()) as kordo:
        percentage = kordo.Kordo_Percentage(args.base_unit, args.balance, args.goal, args.max_loss)
    print(f"Base unit {args.base_unit}, balance {args.balance}, goal {args.goal}, loss limit {args.max_loss}: "
          f"{chance(percentage)}")
    return 0


def run_optimal(args) -> int:
    check_money(args, base_unit=False)
    if args.seed is not None:
        random.seed(args.seed)
    table = table_for(args)
    with hosted(Desk(table).module(), Graphs().module(), table.clock) as kordo:
        base_unit, percentage = kordo.Kordo_Optimal_Base_Unit(args.casino, args.table, args.currency, args.balance,
                                                              args.goal, args.max_loss)
    print(f"Best base unit at {args.casino}, {args.table} among {', '.join(map(str, table.base_units()))}: "
          f"{base_unit}; {chance(percentage)}")
    return 0


def main(argv=None) -> int:
    parser = build_parser()
    args = parser.parse_args(argv)
    try:
        return args.run(args)
    except (SettingError, TableError) as error:
        print(f"{parser.prog} {args.command}: error: {error}", file=sys.stderr)
        return 2
