"""A simulated single-zero roulette table that stands in for the host of the Kordo strategy.

`Desk(...).module()` and `Graphs(...).module()` are the two host modules; `hosted()` puts
them in place for Kordo. `python -m kordo_tabletop` plays, estimates and searches from the shell.
"""

import importlib

# typing.TYPE_CHECKING, without importing typing before the program can take a Ctrl+C.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from .clock import REAL_TIME as REAL_TIME, RealClock as RealClock, VirtualClock as VirtualClock
    from .desk import Desk as Desk, SaveError as SaveError, format_time as format_time
    from .graph import Graphs as Graphs, LiveGraph as LiveGraph, PlotError as PlotError
    from .hosting import hosted as hosted
    from .money import cents as cents, units as units
    from .positions import Position as Position, corner as corner, street as street
    from .records import Outbox as Outbox, Records as Records, RecordsError as RecordsError
    from .table import DEFAULT_CHIPS as DEFAULT_CHIPS, Spin as Spin, Table as Table, TableError as TableError

# The module of each name, imported at the name's first use: `python -m kordo_tabletop` imports this
# package before its own code runs, which must see Ctrl+C during every import of the program.
_HOMES = {
    "DEFAULT_CHIPS": "table", "REAL_TIME": "clock", "Desk": "desk", "Graphs": "graph", "LiveGraph": "graph",
    "Outbox": "records", "PlotError": "graph", "Position": "positions", "RealClock": "clock", "Records": "records",
    "RecordsError": "records", "SaveError": "desk", "Spin": "table", "SpinsRanOut": "table", "Table": "table",
    "TableError": "table", "VirtualClock": "clock", "cents": "money", "corner": "positions", "format_time": "desk",
    "hosted": "hosting", "street": "positions", "units": "money",
}

__all__ = list(_HOMES)


# Hidden from type checkers, which would take any name for one of these.
if not TYPE_CHECKING:

    def __getattr__(name: str) -> object:
        if name not in _HOMES:
            raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
        value = getattr(importlib.import_module(f".{_HOMES[name]}", __name__), name)
        globals()[name] = value
        return value


def __dir__() -> list[str]:
    return sorted({*globals(), *__all__})
