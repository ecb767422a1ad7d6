from typing import Any, Iterable, Sequence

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

test: Any
