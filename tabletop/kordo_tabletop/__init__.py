"""A simulated single-zero roulette table that stands in for the host of the Kordo strategy.

`Desk(...).module()` and `Graphs(...).module()` are the two host modules; `hosted()` puts
them in place for Kordo. `python -m kordo_tabletop` plays, estimates and searches from the shell.
"""

from .clock import REAL_TIME, RealClock, VirtualClock
from .desk import Desk, SaveError, format_time
from .graph import Graphs, LiveGraph, PlotError
from .hosting import hosted
from .money import cents, units
from .positions import Position, corner, street
from .records import Outbox, Records, RecordsError
from .table import DEFAULT_CHIPS, Spin, Table, TableError

__all__ = [
    "DEFAULT_CHIPS", "REAL_TIME", "Desk", "Graphs", "LiveGraph", "Outbox", "PlotError", "Position", "RealClock",
    "Records", "RecordsError", "SaveError", "Spin", "Table", "TableError", "VirtualClock", "cents", "corner",
    "format_time", "hosted", "street", "units",
]
