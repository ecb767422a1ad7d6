"""`play`: one live session on the simulated table, saved into --output, and how it ended."""

import argparse
import random
import time
from collections.abc import Callable, Sequence
from contextlib import AbstractContextManager, nullcontext
from dataclasses import dataclass
from typing import TYPE_CHECKING, TypedDict, cast

from ..clock import RealClock, VirtualClock
from ..desk import Desk, MailError, SaveError
from ..files import NumberedFolder
from ..graph import Chance, Graphs, PlotError
from ..money import cents, text, units
from ..records import Outbox, Records
from ..session import Played, Settings, play
from ..table import Spin, SpinsRanOut, TableError
from .chance import ChanceFromHere, shown
from .checks import (Wheel, check_base_unit, check_first_stake, check_money, check_names, check_window,
                     table_for)
from .console import NOT_DRAWN, RAN_OUT, Console, Failure, settle
from .folders import prepare_output, remedy
from .options import (DEFAULTS, Parser, clock_options, json_option, output_option, seconds, session_options,
                      table_options)
from .spins import recorded_spins

if TYPE_CHECKING:
    from ..window import Screen


HELP = "play one live session on the simulated table"
DESCRIPTION = ("Play one live Kordo session on a simulated single-zero table, on a virtual clock unless --real-time "
               "is given, saving it into --output with its mail and its plot, and say how it ended.")
EXAMPLE = ("a session on wheel seed 8, printed without a line per spin", "--seed 8 --quiet")


def arguments(player: Parser) -> None:
    session_options(player)
    table_options(player)
    wheel = player.add_mutually_exclusive_group()
    wheel.add_argument("--seed", type=int, help="seed of the wheel (default: a new one, printed)")
    wheel.add_argument("--spins", metavar="FILE",
                       help="play on the winning numbers recorded in FILE, in order, instead of a seeded wheel "
                            "(- for standard input): numbers 0 to 36, apart by commas, blanks or lines")
    player.add_argument("--to", default=DEFAULTS.to_addr, help="recipient of the report (default %(default)s)")
    clock_options(player)
    player.add_argument("--real-time", action="store_true",
                        help="wait in real time instead of on a virtual clock, with the live window on a display")
    player.add_argument("--no-plot", action="store_true", help="no live statistics window, so no plot")
    player.add_argument("--quiet", action="store_true", help="no line per spin")
    player.add_argument("--chance", action="store_true",
                        help="after each result, the exact chance of the goal from where the session stands, in "
                             "the spin's line and the live window")
    output_option(player, "the database, the outbox and the plots")
    player.add_argument("--lock-wait", type=seconds, default=10,
                        help="how long to wait for a database that another program holds (default %(default)s)")
    json_option(player)


class PlaySettings(TypedDict):
    casino: str
    table: str
    currency: str
    base_unit: int | float
    balance: int | float
    goal: int | float
    max_loss: int | float
    chips: list[int | float]
    table_limit: int | float
    # The wheel: its seed, drawn where none was given, or the recorded spins' file ("-" for standard input).
    seed: int | None
    spins: str | None
    to: str
    betting_seconds: float
    spinning_seconds: float
    real_time: bool


@dataclass(frozen=True)
class Outcome:
    """A session played and saved, and how long it took in real time."""

    played: Played
    settings: Settings
    took: float
    given: PlaySettings | None = None
    # The chance of the goal from the start and after each result, where --chance follows it.
    chances: list[float | None] | None = None

    def as_json(self) -> dict[str, object]:
        played, record = self.played, self.played.record
        return {"settings": self.given, "outcome": record["result"], "spins": len(played.spins),
                "table_time": record["total_time"], "real_seconds": self.took, "final_balance": record["balance"],
                "table_balance": units(played.table_balance), "reconciled": played.reconciled,
                "session": played.session_id, "database": str(played.database), "mail": str(played.mail),
                "plot": None if played.plot is None else str(played.plot), "record": record,
                "chances": self.chances}

    def as_text(self) -> list[str]:
        played, settings, record = self.played, self.settings, self.played.record
        lines = [f"Outcome: {record['result']} after {len(played.spins)} spins, {record['total_time']} on the "
                 f"table's clock ({self.took:.1f} s of real time)",
                 "Record: " + " | ".join(str(value) for value in record.values()),
                 f"Database: {played.database} (session {played.session_id})",
                 f"Mail: {played.mail}"]
        if settings.live_stats:
            lines.append(f"Plot: {played.plot}" if played.plot else "Plot: none (matplotlib is not installed)")
        verdict = "agree" if played.reconciled else "DO NOT AGREE"
        lines.append(f"Reconciliation: strategy balance {text(cents(record['balance']))}, table balance "
                     f"{text(played.table_balance)} {settings.currency}: they {verdict}")
        return lines


def run(args: argparse.Namespace, console: Console) -> int:
    check_settings(args)
    wheel, named_wheel = wheel_of(args)
    records, outbox, plots = prepared_output(args, console)
    screen = open_screen(console) if args.real_time and not args.no_plot else None
    following = chance_from_here(args, console)
    try:
        settings, desk = seated(args, wheel, screen, records, outbox, plots)
        console.saved = desk.saved_sessions
        graphs = live_window(args, desk, plots, screen, () if following is None else following.points)
        if not args.json:
            console.line(heading(settings, named_wheel))
        if following is not None:
            start = shown(following.now())
            if not args.json:
                console.line(f"Chance of the goal from the start: {start}")
        started = time.monotonic()
        with kordos_lines(args, console):
            played = played_or_failure(settings, desk, graphs, reporter(args, console, following))
    finally:
        if screen is not None:
            screen.close()
    chances = None if following is None else [chance for _, chance in following.points]
    console.answer(Outcome(played, settings, time.monotonic() - started, given_settings(args, wheel), chances),
                   args.json)
    done = f"the session went on to its end and was saved as session {played.session_id} in {played.database}"
    if not played.reconciled:
        done += "; the strategy's balance and the table's DO NOT AGREE"
    return settle(console, 0 if played.reconciled else 1, done)


def given_settings(args: argparse.Namespace, wheel: Wheel) -> PlaySettings:
    return {"casino": args.casino, "table": args.table, "currency": args.currency, "base_unit": args.base_unit,
            "balance": args.balance, "goal": args.goal, "max_loss": args.max_loss, "chips": list(args.chips),
            "table_limit": args.table_limit, "seed": wheel.get("seed"), "spins": args.spins, "to": args.to,
            "betting_seconds": args.betting_seconds, "spinning_seconds": args.spinning_seconds,
            "real_time": args.real_time}


def kordos_lines(args: argparse.Namespace, console: Console) -> AbstractContextManager[object]:
    # Nothing but the answer goes into a JSON one; the text's lines stay where they always went.
    return console.announcements(True) if args.json else nullcontext()


def check_settings(args: argparse.Namespace) -> None:
    check_money(args)
    check_names(args)
    # Four base units, which a position carries from level 4 on, or the base unit's check asks again.
    probe = table_for(args, least=units(4 * cents(args.base_unit)))
    check_base_unit(probe, args.base_unit)
    check_first_stake(args)
    check_window(probe, args)


def wheel_of(args: argparse.Namespace) -> tuple[Wheel, str]:
    """The table's wheel, as the table takes it and as the heading names it: the recorded spins, checked
    whole before anything is written, or a seed, drawn where none is given."""
    if args.spins is not None:
        numbers = recorded_spins(args.spins)
        named = "standard input" if args.spins == "-" else args.spins
        return {"recorded": numbers}, f"recorded spins from {named} ({len(numbers)} number{'s' * (len(numbers) != 1)})"
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1_000_000)
    return {"seed": seed}, f"wheel seed {seed}"


def chance_from_here(args: argparse.Namespace, console: Console) -> ChanceFromHere | None:
    if not args.chance:
        return None

    def unsolved(reason: str) -> None:
        console.note(f"no exact chance from here where it shows n/a: {reason}")

    return ChanceFromHere(args.base_unit, args.balance, args.goal, args.max_loss, args.table_limit, unsolved)


def reporter(args: argparse.Namespace, console: Console,
             following: ChanceFromHere | None) -> Callable[[Spin, int | None], None] | None:
    """What hears of each spin: its line, with the chance from here where it is followed; None for neither."""
    quiet = args.quiet or args.json
    if quiet and following is None:
        return None

    def report(spin: Spin, level: int | None) -> None:
        line = spin_line(spin, level)
        if following is not None:
            line += f"  chance {shown(following.after(spin)):>6}"
        if not quiet:
            console.line(line)

    return report


def prepared_output(args: argparse.Namespace, console: Console) -> tuple[Records, Outbox, NumberedFolder]:
    """Where the session is saved and drawn, checked and put right before it is played."""
    output = args.output
    records = Records(output / "records.sqlite3", lock_wait=args.lock_wait, on_wait=console.note)
    outbox = Outbox(output / "outbox")
    plots = NumberedFolder(output / "plots", "session-{:04d}.png")
    prepare_output(output, records, outbox, plots, drawn=not args.no_plot)
    return records, outbox, plots


def seated(args: argparse.Namespace, wheel: Wheel, screen: "Screen | None", records: Records,
           outbox: Outbox, plots: NumberedFolder) -> tuple[Settings, Desk]:
    """The player's settings, and the desk of a table set up for them."""
    clock = RealClock(screen) if args.real_time else VirtualClock()
    table = table_for(args, **wheel, clock=clock, betting_seconds=args.betting_seconds,
                      spinning_seconds=args.spinning_seconds)
    settings = Settings(casino=args.casino, table=args.table, currency=args.currency, base_unit=args.base_unit,
                        initial_balance=args.balance, goal=args.goal, max_loss=args.max_loss, to_addr=args.to,
                        live_stats=not args.no_plot)
    # The plots' numbers count too, so that no session is drawn over another's plot.
    return settings, Desk(table, records, outbox, numbered=(plots,))


def live_window(args: argparse.Namespace, desk: Desk, plots: NumberedFolder, screen: "Screen | None",
                chances: Sequence[Chance]) -> Graphs:
    # Named after the session, which is saved just before its plot is drawn.
    marks = (("goal", args.balance + args.goal), ("loss floor", args.balance - args.max_loss))
    return Graphs(lambda: plots.path(desk.saved_sessions[-1]), screen=screen, chances=chances, table=desk.table,
                  currency=args.currency, marks=marks)


def played_or_failure(settings: Settings, desk: Desk, graphs: Graphs,
                      report: Callable[[Spin, int | None], object] | None) -> Played:
    # Where a session was saved, the desk has records.
    records = cast(Records, desk.records)
    try:
        return play(settings, desk, graphs, report=report)
    except TableError as error:
        raise Failure(f"the table refused the strategy: {error}; nothing of the session was saved: "
                      f"check --betting-seconds and --table-limit") from None
    except SpinsRanOut:
        raise Failure(f"the recorded spins ran out after spin {len(desk.table.numbers)}, before the session "
                      f"ended; nothing of it was saved: record more spins, or play on a seeded wheel",
                      status=RAN_OUT) from None
    except SaveError as error:
        raise Failure(f"{error}; {remedy(error.cause)}, and play again") from None
    except PlotError as error:
        raise Failure(f"the session was saved as session {desk.saved_sessions[-1]} in {records.path}, "
                      f"but {error}; {remedy(error)}", status=NOT_DRAWN) from None
    except MailError as error:
        raise Failure(f"the session was saved as session {desk.saved_sessions[-1]} in {records.path}, "
                      f"but {error}", status=NOT_DRAWN) from None


def open_screen(console: Console) -> "Screen | None":
    from ..window import Screen

    screen = Screen.open()
    if screen is None:
        console.note("no display (or no matplotlib) to show the live window on; the plot is still drawn at the end")
    return screen


def heading(settings: Settings, wheel: str) -> str:
    return (f"Kordo at {settings.casino}, {settings.table}: base unit {settings.base_unit}, balance "
            f"{settings.initial_balance}, goal {settings.goal}, loss limit {settings.max_loss} {settings.currency}; "
            f"{wheel}")


def spin_line(spin: Spin, level: int | None) -> str:
    outcome = "won " if spin.returned else "lost"
    return (f"spin {spin.index + 1:4d}  number {spin.number:2d}  {outcome}  level {level or '?':>2}  "
            f"stake {text(spin.staked):>8}  balance {text(cast(int, spin.balance)):>9}")
