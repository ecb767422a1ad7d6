"""One live Kordo session on the simulated table, and what it left behind."""

from collections.abc import Callable
from dataclasses import dataclass
from pathlib import Path
from typing import Any, cast

from .desk import Desk
from .graph import Graphs
from .hosting import hosted
from .money import cents
from .positions import Position
from .records import Records
from .table import Spin


@dataclass(frozen=True)
class Settings:
    """The player's choices, handed to Kordo_Strategy as they are."""

    casino: str = "Tabletop Casino"
    table: str = "Table 1"
    currency: str = "EUR"
    base_unit: int | float = 0.1
    initial_balance: int | float = 100
    goal: int | float = 10
    max_loss: int | float = 50
    number: object = 1
    to_addr: str = "player@example.org"
    version: str = "1"
    live_stats: bool = True


@dataclass(frozen=True)
class Played:
    """A finished session: the record as the database holds it, and the table's own count."""

    session_id: int
    record: dict[str, Any]
    table_balance: int
    spins: list[Spin]
    database: Path
    mail: Path
    plot: Path | None

    @property
    def reconciled(self) -> bool:
        return cents(self.record["balance"]) == self.table_balance


def play(settings: Settings, desk: Desk, graphs: Graphs,
         report: Callable[[Spin, int | None], object] | None = None) -> Played:
    """Play one session on `desk`'s table; `report(spin, level)` hears of every spin that carried bets."""
    table = desk.table
    unit = cents(settings.base_unit)
    with hosted(desk.module(), graphs.module(), table.clock) as kordo:
        if report is not None:

            def heard(spin: Spin) -> None:
                if spin.carried:
                    report(spin, level_of(kordo.level_amount, spin.carried, unit))

            table.on_spin = heard
        desk.begin(settings.max_loss)
        kordo.Kordo_Strategy(settings.casino, settings.table, settings.currency, settings.base_unit,
                             settings.initial_balance, settings.goal, settings.max_loss, settings.number,
                             settings.to_addr, settings.version, settings.live_stats)
    session_id = desk.saved_sessions[-1]
    # A session was saved: the desk has records.
    records = cast(Records, desk.records)
    return Played(session_id, records.session(session_id), table.balance,
                  [spin for spin in table.spins if spin.carried], records.path, desk.mail[-1],
                  graphs.windows[-1].plot if graphs.windows else None)


def level_of(level_amount: Callable[[int], float], carried: dict[Position, int], unit: int) -> int | None:
    """The level whose bets these are: min(L, 5) corners and as many streets, level_amount(L) units each."""
    stakes = set(carried.values())
    if len(stakes) != 1 or len(carried) % 2:
        return None
    (stake,) = stakes
    positions = len(carried) // 2
    # From level 5 on, five of each are in play and the stake doubles per level.
    candidates = [positions] if positions < 5 else range(5, stake.bit_length() + 4)
    return next((level for level in candidates if level_amount(level) * unit == stake), None)
