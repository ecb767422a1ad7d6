from _typeshed import structseq
from collections.abc import Iterable
from typing import Any, Final, Literal, final

@final
class Odds(structseq[Any], tuple[float, float, float, float, float, int, float]):
    __match_args__: Final = (
        "p_goal",
        "p_loss_floor",
        "p_table_limit",
        "expected_balance",
        "expected_spins",
        "states",
        "error_bound",
    )
    @property
    def p_goal(self) -> float: ...
    @property
    def p_loss_floor(self) -> float: ...
    @property
    def p_table_limit(self) -> float: ...
    @property
    def expected_balance(self) -> float: ...
    @property
    def expected_spins(self) -> float: ...
    @property
    def states(self) -> int: ...
    @property
    def error_bound(self) -> float: ...

@final
class Choice(structseq[Any], tuple[Any, float, list[float | None], list[Odds | None]]):
    __match_args__: Final = ("base_unit", "p_goal", "p_goals", "odds")
    @property
    def base_unit(self) -> Any: ...
    @property
    def p_goal(self) -> float: ...
    @property
    def p_goals(self) -> list[float | None]: ...
    @property
    def odds(self) -> list[Odds | None]: ...
    # not an item of the tuple: a Choice unpacks into the four above
    @property
    def unsolved(self) -> list[str | None]: ...

@final
class Grid(
    structseq[Any], tuple[list[float], list[float], list[list[Odds | None]], list[list[str | None]]]
):
    __match_args__: Final = ("goals", "max_losses", "odds", "unsolved")
    @property
    def goals(self) -> list[float]: ...
    @property
    def max_losses(self) -> list[float]: ...
    @property
    def odds(self) -> list[list[Odds | None]]: ...
    @property
    def unsolved(self) -> list[list[str | None]]: ...

MAX_AXIS: Final[int]
MAX_CELLS: Final[int]

def exact(
    base_unit: float,
    initial_balance: float,
    goal: float,
    max_loss: float,
    *,
    rules: Literal["simulator", "live"] = "simulator",
    table_limit: float | None = None,
    solver: Literal["auto", "general"] = "auto",
    start: tuple[float, float, int] | None = None,
) -> Odds: ...
def final_balances(
    base_unit: float,
    initial_balance: float,
    goal: float,
    max_loss: float,
    *,
    rules: Literal["simulator", "live"] = "simulator",
    table_limit: float | None = None,
    solver: Literal["auto", "general"] = "auto",
    start: tuple[float, float, int] | None = None,
) -> list[tuple[float, float]]: ...
def best_base_unit(
    candidates: Iterable[Any],
    initial_balance: float,
    goal: float,
    max_loss: float,
    *,
    rules: Literal["simulator", "live"] = "simulator",
    table_limit: float | None = None,
    solver: Literal["auto", "general"] = "auto",
    threads: int | None = None,
) -> Choice: ...
def grid(
    base_unit: float,
    initial_balance: float,
    goals: Iterable[float],
    max_losses: Iterable[float],
    *,
    rules: Literal["simulator", "live"] = "simulator",
    table_limit: float | None = None,
    solver: Literal["auto", "general"] = "auto",
    threads: int | None = None,
) -> Grid: ...

@final
class SystemOdds(structseq[Any], tuple[float, float, float, float, int]):
    __match_args__: Final = ("p_goal", "p_loss", "expected_balance", "expected_spins", "states")
    @property
    def p_goal(self) -> float: ...
    @property
    def p_loss(self) -> float: ...
    @property
    def expected_balance(self) -> float: ...
    @property
    def expected_spins(self) -> float: ...
    @property
    def states(self) -> int: ...

@final
class Systems(structseq[Any], tuple[SystemOdds, SystemOdds, SystemOdds, SystemOdds]):
    __match_args__: Final = ("flat", "martingale", "dalembert", "bold")
    @property
    def flat(self) -> SystemOdds: ...
    @property
    def martingale(self) -> SystemOdds: ...
    @property
    def dalembert(self) -> SystemOdds: ...
    @property
    def bold(self) -> SystemOdds: ...

def systems(base_unit: float, initial_balance: float, goal: float, max_loss: float) -> Systems: ...
