"""Play a Kordo session on a simulated roulette table, estimate its chance of the goal, work out its exact odds,
or find the best base unit."""

import argparse
import email.errors
import io
import json
import math
import random
import re
import sys
import tempfile
import time
from contextlib import redirect_stdout
from datetime import timedelta
from decimal import Decimal, InvalidOperation
from email.headerregistry import Address
from pathlib import Path

import kordo_odds

from . import stops
from .clock import RealClock, VirtualClock
from .desk import Desk, MailError, SaveError, check_storage
from .files import NumberedFolder
from .graph import Graphs, PlotError, bare_figure
from .hosting import hosted
from .money import cents, text, units
from .odds import draw_finals, fields, picked_worse, ranking, save_new
from .pace import LEVELS, PASS_PAUSE, laying_seconds
from .records import Outbox, Records, RecordsError
from .session import Played, Settings, play
from .streams import silence, tell
from .table import DEFAULT_CHIPS, Table, TableError

# Kordo's estimate counts the successes among this many simulated sessions.
SESSIONS = 1000
DEFAULTS = Settings()
TABLE_LIMIT = 100
# What makes a session's chain smaller, for settings beyond the exact solve's budget.

# The strategy counts money in floats, rounding every step with round(x, 2). A step adds a payout
# (base unit x 9 or x 12, times the level's units) to the balance or takes a stake from it; its
# result R carries at most four rounding errors of half a unit in the last place, 4 * 2**-53 * R,
# and round(x, 2) puts it back on the right cent while that is under half a cent: R < 2**53 / 800,
# some 1.1e13. A spin is played below the goal line with a stake the balance covers, and returns at
# most 21 position stakes on a stake of 2 (a number on both the corner and the street of level 1),
# so no amount of a session reaches 10.5 times balance + goal. Hence balance + goal below
# 2**53 / 8400, some 1.07e12, and every amount at most this:
LARGEST_AMOUNT = 10**12
# On the real clock a pass also spends time on the program's own work: the clicks, the window.
REAL_TIME_SLACK = 0.5
VIRTUAL_SLACK = 0.01
# Exit statuses besides 0 (done), 1 (the balances disagree), 2 (stopped by a setting or the environment)
# and those of the signals that stop the command (stops.status).
NOT_DRAWN = 3
OUTPUT_LOST = 4


class Failure(Exception):
    """Why the command cannot go on, and what to do: one line for the user, and the exit status."""

    def __init__(self, message: str, status: int = 2):
        super().__init__(message)
        self.status = status


class Parser(argparse.ArgumentParser):
    def error(self, message):
        # One line, not the usage block: the user asked for one thing and it was wrong.
        self.exit(2, f"{self.prog}: error: {message} (see --help)\n")

    def print_help(self, file=None):
        # argparse would drop a write that fails, and exit 0 as if the help had been shown.
        file = file or sys.stdout
        file.write(self.format_help())
        file.flush()


class Console:
    """The command's lines: results on standard output, notes and errors on standard error.

    Where standard output stops taking lines (a reader that closed it early, a full disk, an encoding
    that cannot print a line), the lines after are dropped and `lost` holds why; the command goes on.
    Where standard error fails, nothing more is said there: the exit status says it alone.
    """

    def __init__(self, name: str):
        self.name = name
        self.out = sys.stdout
        self.lost: Exception | None = None
        # The sessions saved so far, for the line that a stop gets; None for a command that saves none.
        self.saved: list[int] | None = None

    @property
    def closed(self) -> bool:
        """Whether the reader closed the output early, which is no failure of the command's."""
        return isinstance(self.lost, BrokenPipeError)

    def line(self, message: str) -> None:
        self.write(f"{message}\n")

    def write(self, text: str) -> None:
        if self.lost is not None or self.out is None:
            return
        try:
            self.out.write(text)
            self.out.flush()
        except (OSError, UnicodeError) as error:
            self.lose(error)

    def lose(self, error: Exception) -> None:
        """Standard output failed with `error`: nothing more goes there."""
        self.lost = error
        silence(self.out)

    def note(self, message: str) -> None:
        tell(f"{self.name}: {message}")

    def stream(self) -> io.TextIOBase:
        """A file for Kordo's own lines ("Please wait ..."), which go out as the console's do."""
        return _ConsoleStream(self)


class _ConsoleStream(io.TextIOBase):
    def __init__(self, console: Console):
        self.console = console

    def writable(self) -> bool:
        return True

    def write(self, text: str) -> int:
        self.console.write(text)
        return len(text)


def output_failure(error: Exception) -> str:
    if isinstance(error, UnicodeEncodeError):
        return (f"standard output's encoding, {error.encoding}, cannot print "
                f"{ascii(error.object[error.start:error.end])} (PYTHONIOENCODING=utf-8 prints every name)")
    return f"standard output cannot be written ({getattr(error, 'strerror', None) or error})"


def settle(console: Console, status: int, done: str = "") -> int:
    """The command's status once its lines are out, or lost: `done` says what it did all the same."""
    if console.lost is None:
        return status
    said = "the output was closed early" if console.closed else f"error: {output_failure(console.lost)}"
    console.note(said + (f"; {done}" if done else ""))
    return status if console.closed else status or OUTPUT_LOST


def money(spelled: str):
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


def chip_list(spelled: str) -> tuple:
    return tuple(money(chip) for chip in spelled.split(","))


def seconds(spelled: str) -> float:
    value = float(spelled)
    if not 0 < value < math.inf:
        raise argparse.ArgumentTypeError(f"not a positive number of seconds: {spelled!r}")
    return value


def build_parser() -> Parser:
    parser = Parser(prog=f"python -m {__package__}", description=__doc__)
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
        command.add_argument("--table-limit", type=money, default=TABLE_LIMIT,
                             help="most that one corner or street may carry (default %(default)s)")

    def clock_options(command):
        command.add_argument("--betting-seconds", type=seconds, default=15,
                             help="betting window (default %(default)s)")
        command.add_argument("--spinning-seconds", type=seconds, default=10,
                             help="from the close of betting to the result (default %(default)s)")

    def output_option(command, what):
        command.add_argument("--output", type=Path, default=Path("demo-output"),
                             help=f"folder for {what} (default %(default)s)")

    def json_option(command):
        command.add_argument("--json", action="store_true",
                             help="print the figures as one JSON object, and nothing else")

    player = commands.add_parser("play", help="play one live session on the simulated table",
                                 description="Play one live Kordo session on a simulated single-zero table, "
                                             "on a virtual clock unless --real-time is given.")
    session_options(player)
    table_options(player)
    player.add_argument("--seed", type=int, help="seed of the wheel (default: a new one, printed)")
    player.add_argument("--to", default=DEFAULTS.to_addr, help="recipient of the report (default %(default)s)")
    clock_options(player)
    player.add_argument("--real-time", action="store_true",
                        help="wait in real time instead of on a virtual clock, with the live window on a display")
    player.add_argument("--no-plot", action="store_true", help="no live statistics window, so no plot")
    player.add_argument("--quiet", action="store_true", help="no line per spin")
    output_option(player, "the database, the outbox and the plots")
    player.add_argument("--lock-wait", type=seconds, default=10,
                        help="how long to wait for a database that another program holds (default %(default)s)")
    player.set_defaults(run=run_play)

    estimator = commands.add_parser("estimate", help="chance of reaching the goal, over 1000 simulated sessions")
    session_options(estimator)
    estimator.add_argument("--seed", type=int, help="seed of the simulation (default: unseeded)")
    json_option(estimator)
    estimator.set_defaults(run=run_estimate)

    solver = commands.add_parser("odds", help="the exact chance of each ending, the expected result and length",
                                 description="Work out the exact odds of a Kordo session: the chance of each "
                                             "ending, the expected final balance and number of spins, and the "
                                             "distribution of the final balance, drawn into --output.")
    session_options(solver)
    solver.add_argument("--rules", choices=("simulator", "live"), default="simulator",
                        help="the simulator's session, or live play's money (default %(default)s)")
    solver.add_argument("--table-limit", type=money,
                        help=f"with --rules live, most that one corner or street may carry (default {TABLE_LIMIT})")
    clock_options(solver)
    output_option(solver, "the plot")
    json_option(solver)
    solver.set_defaults(run=run_odds)

    optimiser = commands.add_parser("optimal", help="the table's base unit with the best chance of the goal")
    session_options(optimiser, base_unit=False)
    table_options(optimiser)
    optimiser.add_argument("--seed", type=int, help="seed of the simulation (default: unseeded)")
    json_option(optimiser)
    optimiser.set_defaults(run=run_optimal)
    return parser


# Settings, checked before anything is played or written.

def check_money(args, base_unit=True) -> None:
    if base_unit and not args.base_unit > 0:
        raise Failure("the base unit must be above 0")
    if not args.balance > 0:
        raise Failure("the balance must be above 0")
    if args.goal < 0 or args.max_loss < 0:
        raise Failure("the goal and the loss limit must not be negative")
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


def check_table_names(args) -> None:
    for option, value in (("--casino", args.casino), ("--table", args.table)):
        if not value.strip():
            raise Failure(f"{option} {value!r} is empty: give the name of the {option[2:]}")


def check_names(args) -> None:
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


def table_for(args, **options) -> Table:
    try:
        return Table(args.balance, chips=args.chips, position_limit=args.table_limit, **options)
    except ValueError as error:
        raise Failure(str(error)) from None


def check_base_unit(table: Table, base_unit) -> None:
    try:
        table.combination(base_unit)
    except TableError as error:
        raise Failure(f"the base unit cannot be laid: {error}; give a base unit that they make, or other --chips") \
            from None
    if 4 * cents(base_unit) > table.position_limit:
        raise Failure(f"a table limit of {table.limits()[2]} takes less than the four base units that one position "
                      f"carries from level 4 on: give --table-limit {units(4 * cents(base_unit))} or more")


def check_first_stake(args) -> None:
    """The test that Kordo makes before its first spin, in its arithmetic: the first stake, two base units,
    must fit between the balance and the loss floor."""
    balance, stake = round(args.balance, 2), round(2 * args.base_unit, 2)
    if not balance >= (balance - round(args.max_loss, 2)) + stake:
        raise Failure(f"a loss limit of {args.max_loss} is less than the first stake, {stake} (two base units), so "
                      f"the session would end before its first spin: give --max-loss {stake} or more")


def check_window(table: Table, args) -> None:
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


def level_stakes() -> dict:
    """The stake of each level that lays chips, in base units, as the strategy has it."""
    table = Table(0)
    with hosted(Desk(table).module(), Graphs().module(), table.clock) as kordo:
        return {level: kordo.level_bet_amount(level) for level in LEVELS}


# The environment, checked before the session is played.

def prepare_output(output: Path, records: Records, outbox: Outbox, plots: NumberedFolder, drawn: bool) -> None:
    prepare_folders(output, outbox.folder, *((plots.folder,) if drawn else ()))
    try:
        check_storage(records, outbox, (plots,))
    except RecordsError as error:
        raise Failure(f"{error}; {remedy(error)}") from None
    except OSError as error:
        raise Failure(f"cannot tidy {error.filename}: {error.strerror}; check the --output folder and its disk, or "
                      f"give another --output") from None


def prepare_folders(*folders: Path) -> list[Path]:
    """The folders, made where missing and checked that they take files; those it made, outermost first."""
    made: list[Path] = []
    for folder in folders:
        missing = [path for path in (folder, *folder.parents) if not path.exists()]
        try:
            folder.mkdir(parents=True, exist_ok=True)
            tempfile.TemporaryFile(dir=folder).close()
        except FileExistsError:
            raise Failure(f"{folder} is a file, not a folder: give another --output") from None
        except OSError as error:
            raise Failure(f"cannot write into {folder}: {error.strerror}; give another --output") from None
        made += [path for path in reversed(missing) if path not in made]
    return made


def remedy(error: Exception) -> str:
    if isinstance(error, RecordsError) and error.kind == "locked":
        return "close the program that holds it, or wait longer with --lock-wait"
    if isinstance(error, RecordsError) and error.kind == "foreign":
        return "move it away, or give another --output"
    return "check the --output folder and its disk, or give another --output"


def run_play(args, console: Console) -> int:
    check_money(args)
    check_names(args)
    probe = table_for(args)
    check_base_unit(probe, args.base_unit)
    check_first_stake(args)
    check_window(probe, args)
    output = args.output
    records = Records(output / "records.sqlite3", lock_wait=args.lock_wait, on_wait=console.note)
    outbox = Outbox(output / "outbox")
    plots = NumberedFolder(output / "plots", "session-{:04d}.png")
    prepare_output(output, records, outbox, plots, drawn=not args.no_plot)

    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1_000_000)
    screen = open_screen(console) if args.real_time and not args.no_plot else None
    try:
        clock = RealClock(screen) if args.real_time else VirtualClock()
        table = table_for(args, seed=seed, clock=clock, betting_seconds=args.betting_seconds,
                          spinning_seconds=args.spinning_seconds)
        settings = Settings(casino=args.casino, table=args.table, currency=args.currency, base_unit=args.base_unit,
                            initial_balance=args.balance, goal=args.goal, max_loss=args.max_loss, to_addr=args.to,
                            live_stats=not args.no_plot)
        # The plots' numbers count too, so that no session is drawn over another's plot.
        desk = Desk(table, records, outbox, numbered=(plots,))
        console.saved = desk.saved_sessions
        # Named after the session, which is saved just before its plot is drawn.
        graphs = Graphs(lambda: plots.path(desk.saved_sessions[-1]), screen=screen,
                        marks=(("goal", args.balance + args.goal), ("loss floor", args.balance - args.max_loss)))
        console.line(f"Kordo at {settings.casino}, {settings.table}: base unit {settings.base_unit}, balance "
                     f"{settings.initial_balance}, goal {settings.goal}, loss limit {settings.max_loss} "
                     f"{settings.currency}; wheel seed {seed}")

        def report(spin, level) -> None:
            console.line(spin_line(spin, level))

        started = time.monotonic()
        played = played_or_failure(settings, desk, graphs, None if args.quiet else report)
    finally:
        if screen is not None:
            screen.close()
    show(console, played, settings, time.monotonic() - started)
    done = f"the session went on to its end and was saved as session {played.session_id} in {played.database}"
    if not played.reconciled:
        done += "; the strategy's balance and the table's DO NOT AGREE"
    return settle(console, 0 if played.reconciled else 1, done)


def played_or_failure(settings: Settings, desk: Desk, graphs: Graphs, report) -> Played:
    try:
        return play(settings, desk, graphs, report=report)
    except TableError as error:
        raise Failure(f"the table refused the strategy: {error}; nothing of the session was saved: "
                      f"check --betting-seconds and --table-limit") from None
    except SaveError as error:
        raise Failure(f"{error}; {remedy(error.cause)}, and play again") from None
    except PlotError as error:
        raise Failure(f"the session was saved as session {desk.saved_sessions[-1]} in {desk.records.path}, "
                      f"but {error}; {remedy(error)}", status=NOT_DRAWN) from None
    except MailError as error:
        raise Failure(f"the session was saved as session {desk.saved_sessions[-1]} in {desk.records.path}, "
                      f"but {error}", status=NOT_DRAWN) from None


def open_screen(console: Console):
    from .window import Screen

    screen = Screen.open()
    if screen is None:
        console.note("no display (or no matplotlib) to show the live window on; the plot is still drawn at the end")
    return screen


def spin_line(spin, level) -> str:
    outcome = "won " if spin.returned else "lost"
    return (f"spin {spin.index + 1:4d}  number {spin.number:2d}  {outcome}  level {level or '?':>2}  "
            f"stake {text(spin.staked):>8}  balance {text(spin.balance):>9}")


def show(console: Console, played: Played, settings: Settings, took: float) -> None:
    record = played.record
    console.line(f"Outcome: {record['result']} after {len(played.spins)} spins, {record['total_time']} "
                 f"on the table's clock ({took:.1f} s of real time)")
    console.line("Record: " + " | ".join(str(value) for value in record.values()))
    console.line(f"Database: {played.database} (session {played.session_id})")
    console.line(f"Mail: {played.mail}")
    if settings.live_stats:
        console.line(f"Plot: {played.plot}" if played.plot else "Plot: none (matplotlib is not installed)")
    verdict = "agree" if played.reconciled else "DO NOT AGREE"
    console.line(f"Reconciliation: strategy balance {text(cents(record['balance']))}, table balance "
                 f"{text(played.table_balance)} {settings.currency}: they {verdict}")


def interval(percentage: float, sessions: int = SESSIONS, z: float = 1.96) -> tuple[float, float]:
    """Wilson's 95% interval around a share observed in `sessions` trials, in percent."""
    share = percentage / 100
    spread = z * z / sessions
    centre = (share + spread / 2) / (1 + spread)
    half = z * math.sqrt(share * (1 - share) / sessions + spread / (4 * sessions)) / (1 + spread)
    return 100 * (centre - half), 100 * (centre + half)


def holds(percentage: float, p_goal: float) -> bool:
    """Whether the interval around an estimate holds the exact chance, its ends included."""
    low, high = interval(percentage)
    return low <= 100 * p_goal <= high


def chance(percentage: float) -> str:
    low, high = interval(percentage)
    return (f"{percentage:.1f}% of {SESSIONS} simulated sessions reach the goal "
            f"(95% confidence interval {low:.1f}% to {high:.1f}%)")


def estimated(percentage: float) -> dict:
    return {"sessions": SESSIONS, "percentage": percentage, "interval": list(interval(percentage))}


def announcements(args, console: Console):
    """Where Kordo's own lines ("Please wait ...") go: out as the console's are, but never into a JSON answer."""
    return redirect_stdout(io.StringIO() if args.json else console.stream())


def refusal(error: Exception) -> str:
    # kordo_odds' messages open with the function's name, which the command line never shows.
    return re.sub(r"^\w+\(\):? ?", "", str(error))


def solved_if_possible(solve, *settings, **options):
    """What kordo_odds answers and None, or None and why it refuses these settings: beside a Monte Carlo
    answer, which is worth giving whatever the exact solve can do."""
    try:
        return solve(*settings, **options), None
    except (TypeError, ValueError) as error:
        return None, refusal(error)


def exact_choice(candidates, *settings):
    """kordo_odds' exact choice and None, or None and why it leaves a candidate out: the ranking gives every
    candidate's exact chance or none."""
    choice, unsolved = solved_if_possible(kordo_odds.best_base_unit, candidates, *settings)
    left_out = next(filter(None, choice.unsolved), None) if choice else None
    return (None, re.sub(r"^candidates\[\d+\]:? ", "", left_out)) if left_out else (choice, unsolved)


def solved(solve, *settings, **options):
    """What kordo_odds answers, or the one line that says why it refuses these settings."""
    answer, unsolved = solved_if_possible(solve, *settings, **options)
    if unsolved:
        raise Failure(f"no exact odds: {unsolved}; give a larger base unit or a smaller goal")
    return answer


def run_estimate(args, console: Console) -> int:
    check_money(args)
    odds, unsolved = solved_if_possible(kordo_odds.exact, args.base_unit, args.balance, args.goal, args.max_loss)
    if args.seed is not None:
        # The simulator draws from the process-wide generator.
        random.seed(args.seed)
    gyrodesk = Desk(Table(args.balance)).module()
    with announcements(args, console), hosted(gyrodesk, Graphs().module(), VirtualClock()) as kordo:
        percentage = kordo.Kordo_Percentage(args.base_unit, args.balance, args.goal, args.max_loss)
    inside = None if odds is None else holds(percentage, odds.p_goal)
    if args.json:
        console.line(json.dumps({
            "settings": {"base_unit": args.base_unit, "balance": args.balance, "goal": args.goal,
                         "max_loss": args.max_loss, "seed": args.seed},
            "monte_carlo": estimated(percentage), "exact": None if odds is None else fields(odds),
            "inside_interval": inside, **({"exact_unsolved": unsolved} if unsolved else {})}))
        return settle(console, 0)
    console.line(f"Base unit {args.base_unit}, balance {args.balance}, goal {args.goal}, loss limit {args.max_loss}: "
                 f"{chance(percentage)}")
    if odds is None:
        console.line(f"Exact chance: not solved, since {unsolved}")
        return settle(console, 0)
    console.line(f"Exact chance {odds.p_goal:.4f} ({100 * odds.p_goal:.2f}%): " +
                 ("inside the 95% interval" if inside else "outside the 95% interval, as about one estimate in 20 is"))
    return settle(console, 0)


def odds_table_limit(args):
    """The table limit that ends a live session (the table's own by default, as `play` has it); None for the
    simulator, which has none."""
    if args.rules == "simulator":
        if args.table_limit is not None:
            raise Failure("--table-limit is for --rules live: the simulator plays without a table limit")
        return None
    limit = TABLE_LIMIT if args.table_limit is None else args.table_limit
    if not limit > 0:
        raise Failure("the table limit must be above 0")
    return limit


def clock_time(seconds: float) -> str:
    return str(timedelta(seconds=round(seconds)))


def run_odds(args, console: Console) -> int:
    check_money(args)
    table_limit = odds_table_limit(args)
    settings = (args.base_unit, args.balance, args.goal, args.max_loss)
    rules = {"rules": args.rules, "table_limit": table_limit}
    odds = solved(kordo_odds.exact, *settings, **rules)
    described = ("the simulator's rules" if table_limit is None else
                 f"live rules with a table limit of {table_limit}")
    figure = bare_figure()
    finals = None if figure is None else solved(kordo_odds.final_balances, *settings, **rules)
    plots = args.output / "plots"
    made, plot = [], None
    try:
        if figure is not None:
            made = prepare_folders(args.output, plots)
            plot = plot_finals(figure, args, finals, odds, described, plots)
        show_odds(console, args, odds, described, table_limit, plot)
    except BaseException:
        remove_drawn(plot, made)
        raise
    if console.lost is not None and not console.closed:
        # The answer that names the plot is lost: leave nothing behind.
        remove_drawn(plot, made)
        return settle(console, 0, "no plot was kept" if plot else "")
    return settle(console, 0, f"the plot is {plot}" if plot else "")


def show_odds(console: Console, args, odds, described: str, table_limit, plot) -> None:
    per_spin = args.betting_seconds + args.spinning_seconds
    result = odds.expected_balance - args.balance
    if args.json:
        console.line(json.dumps({
            "settings": {"base_unit": args.base_unit, "balance": args.balance, "goal": args.goal,
                         "max_loss": args.max_loss, "rules": args.rules, "table_limit": table_limit,
                         "betting_seconds": args.betting_seconds, "spinning_seconds": args.spinning_seconds},
            "exact": {**fields(odds), "expected_result": result, "table_seconds": odds.expected_spins * per_spin},
            "plot": None if plot is None else str(plot)}))
        return
    console.line(f"Exact odds on {described}: base unit {args.base_unit}, balance {args.balance}, goal {args.goal}, "
                 f"loss limit {args.max_loss} ({odds.states:,} state{'s' * (odds.states != 1)}, chances to within "
                 f"{odds.error_bound:.0e})")
    for ending, p in (("the goal", odds.p_goal), ("the loss floor", odds.p_loss_floor),
                      ("the table limit", odds.p_table_limit)):
        console.line(f"{'Chance of ' + ending + ':':<28}{p:.4f} ({100 * p:.2f}%)")
    console.line(f"{'Expected final balance:':<28}{odds.expected_balance:.2f} (expected result {result:+.2f})")
    console.line(f"{'Expected spins:':<28}{odds.expected_spins:.2f}, {clock_time(odds.expected_spins * per_spin)} "
                 f"at the table ({args.betting_seconds:g} s of betting and {args.spinning_seconds:g} s of spinning "
                 f"per spin)")
    console.line(f"Plot: {plot}" if plot else "Plot: none (matplotlib is not installed)")


def plot_finals(figure, args, finals, odds, described: str, plots: Path) -> Path:
    """The distribution of the final balance, drawn into a new file in `plots`."""
    draw_finals(figure, finals, f"Final balance: base unit {args.base_unit}, balance {args.balance}, goal {args.goal}, "
                                f"loss limit {args.max_loss}, {described}", args.balance, odds.expected_balance,
                (("goal", args.balance + args.goal), ("loss floor", args.balance - args.max_loss)))
    try:
        return save_new(figure, plots, "odds")
    except PlotError as error:
        raise Failure(f"{error}; {remedy(error)}") from None


def remove_drawn(plot: Path | None, made: list[Path]) -> None:
    """The plot, and the folders made for it, of a run that failed."""
    if plot is not None:
        plot.unlink(missing_ok=True)
    for folder in reversed(made):
        try:
            folder.rmdir()
        except OSError:
            # Another run's files are in it.
            pass


def run_optimal(args, console: Console) -> int:
    check_money(args, base_unit=False)
    table = table_for(args)
    check_table_names(args)
    candidates = table.base_units()
    if not candidates:
        smallest = table.limits()[0]
        raise Failure(f"no chip fits four times under the table limit of {args.table_limit}, as a base unit must "
                      f"from level 4 on: give --table-limit {units(4 * cents(smallest))} or more, or smaller --chips")
    check_some_base_unit_plays(args, min(candidates))
    choice, unsolved = exact_choice(candidates, args.balance, args.goal, args.max_loss)
    if args.seed is not None:
        random.seed(args.seed)
    with announcements(args, console), hosted(Desk(table).module(), Graphs().module(), table.clock) as kordo:
        base_unit, percentage = kordo.Kordo_Optimal_Base_Unit(args.casino, args.table, args.currency, args.balance,
                                                              args.goal, args.max_loss)
    ranks = None if choice is None else ranking(candidates, choice, base_unit)
    pick = None if ranks is None else next(rank for rank in ranks if rank.picked)
    worse = None if ranks is None else picked_worse(ranks)
    if args.json:
        console.line(json.dumps({
            "settings": {"casino": args.casino, "table": args.table, "currency": args.currency,
                         "balance": args.balance, "goal": args.goal, "max_loss": args.max_loss, "seed": args.seed},
            "ranking": None if ranks is None else [
                {"base_unit": rank.base_unit, "p_goal": rank.p_goal, "eligible": rank.eligible} for rank in ranks],
            "exact_best": None if choice is None else {"base_unit": choice.base_unit, "p_goal": choice.p_goal},
            "monte_carlo": {"base_unit": base_unit, **estimated(percentage), "p_goal": pick and pick.p_goal},
            "differs": worse, **({"exact_unsolved": unsolved} if unsolved else {})}))
        return settle(console, 0)
    if ranks is None:
        console.line(f"Monte Carlo pick at {args.casino}, {args.table}: {base_unit}; {chance(percentage)}")
        console.line(f"Exact chances: not solved, since {unsolved}")
        return settle(console, 0)
    console.line(f"Base units at {args.casino}, {args.table} for balance {args.balance}, goal {args.goal}, "
                 f"loss limit {args.max_loss}, by exact chance of the goal:")
    width = max(len(str(rank.base_unit)) for rank in ranks)
    for rank in ranks:
        console.line(rank_line(rank, width))
    console.line(f"Monte Carlo pick: {base_unit}; {chance(percentage)}")
    console.line(f"The Monte Carlo search picks a different base unit from the exact best: {base_unit} "
                 f"({pick.p_goal:.4f}) where {choice.base_unit} has {choice.p_goal:.4f}" if worse else
                 "The Monte Carlo search picks the exact best")
    return settle(console, 0)


def check_some_base_unit_plays(args, smallest) -> None:
    """The search leaves out a base unit above the goal, the balance or the loss limit; with all left out it
    would give one of them as the best."""
    above = [(name, option, value) for name, option, value in (
        ("goal", "--goal", args.goal), ("balance", "--balance", args.balance),
        ("loss limit", "--max-loss", args.max_loss)) if smallest > value]
    if above:
        raise Failure(f"the table's smallest base unit, {smallest}, is above the "
                      f"{' and the '.join(f'{name} of {value}' for name, _, value in above)}, so none can play: give "
                      f"{' and '.join(f'{option} {smallest}' for _, option, _ in above)} or more")


def rank_line(rank, width: int) -> str:
    figure = f"{rank.p_goal:.4f}" if rank.eligible else "left out: above the goal, the balance or the loss limit"
    marks = [mark for mark, on in (("exact best", rank.best), ("Monte Carlo pick", rank.picked)) if on]
    return f"  {rank.base_unit!s:>{width}}  {figure}" + (f"  <- {', '.join(marks)}" if marks else "")


def main(argv=None) -> int:
    console = Console(f"python -m {__package__}")
    try:
        parser = build_parser()
        try:
            args = parser.parse_args(argv)
        except (OSError, UnicodeError) as error:
            # The help could not be written.
            console.lose(error)
            return settle(console, 0)
        console.name = f"{parser.prog} {args.command}"
        return args.run(args, console)
    except Failure as failure:
        console.note(f"error: {failure}")
        return failure.status
    except BaseException as error:
        if (stop := stops.interrupt_in(error)) is None:
            raise
        console.note(f"error: {stopped(stop, console.saved)}")
        return stops.status(stop)


def stopped(stop: KeyboardInterrupt, saved: list[int] | None) -> str:
    """What a stop left saved, at any moment of the command."""
    said = f"stopped by {stops.cause(stop)}"
    if saved is None:
        return said
    return f"{said} after the session was saved as session {saved[-1]}" if saved else \
        f"{said}: nothing of the session was saved"
