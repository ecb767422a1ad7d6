from typing import Any, Iterable, Literal, Sequence

def pick(corners: Sequence[Iterable[Any]], k: int) -> list[Any]: ...
def level_amount(level: Any, /) -> int | float | None: ...
def level_bet_amount(level: Any, /) -> int | float | None: ...
def Kordo_Strategy(
    casino: Any,
    table: Any,
    currency: Any,
    base_unit: Any,
    initial_balance: Any,
    goal: Any,
    max_loss: Any,
    number: Any,
    to_addr: Any,
    version: Any,
    liveStats: Any,
) -> None: ...
def Kordo_Simulator(base_unit: float, initial_balance: float, goal: float, max_loss: float) -> Literal["yes", "no"]: ...
def Kordo_Percentage(base_unit: float, initial_balance: float, goal: float, max_loss: float) -> float: ...
def Kordo_Optimal_Base_Unit(
    casino: Any, table: Any, currency: Any, initial_balance: float, goal: float, max_loss: float
) -> tuple[Any, float]: ...

test: Any
