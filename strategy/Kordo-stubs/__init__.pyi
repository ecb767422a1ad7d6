import datetime as _datetime
import itertools
from types import ModuleType
from typing import Any, Iterable, Literal, Protocol, Sequence

class _Random(Protocol):
    def randint(self, a: int, b: int, /) -> int: ...

class _Clock(Protocol):
    def time(self) -> float: ...
    def sleep(self, seconds: float, /) -> object: ...

# Bound at import; the module looks each up at every use, so a host may replace any of them.
Gyrodesk: Any
time: _Clock
random: _Random
Live_Graph: Any
tk: ModuleType
datetime: type[_datetime.datetime]
simpledialog: ModuleType
chain: type[itertools.chain[Any]]
# True: live play asks for each spin's number in a dialog instead of the host.
test: int

def pick(corners: Sequence[Iterable[Any]], k: int) -> list[Any]: ...
def level_amount(level: Any, /) -> int | float | None: ...
def level_bet_amount(level: Any, /) -> int | float | None: ...
def Kordo_Strategy(
    casino: object,
    table: object,
    currency: object,
    base_unit: float,
    initial_balance: float,
    goal: float,
    max_loss: float,
    number: object,
    to_addr: str,
    version: object,
    liveStats: bool,
) -> None: ...
def Kordo_Simulator(base_unit: float, initial_balance: float, goal: float, max_loss: float) -> Literal["yes", "no"]: ...
def Kordo_Percentage(base_unit: float, initial_balance: float, goal: float, max_loss: float) -> float: ...
def Kordo_Optimal_Base_Unit(
    casino: object, table: object, currency: object, initial_balance: float, goal: float, max_loss: float
) -> tuple[Any, float]: ...
