"""What `play --chance` adds to each spin: one kordo_odds.exact(..., start=...) from the state the spin leaves.

Run with `.venv/bin/python bench/bench_chance.py` after `make install`. Each setting plays seeded sessions on
the simulated table's virtual clock, as `play` plays them, and times the solve after every result: the median
and the slowest solve of all the spins, the solve from the session's start for comparison, and the session's
own time per spin without them (its set-up and save included).
"""

import statistics
import tempfile
import time
from pathlib import Path

from kordo_tabletop import DEFAULT_CHIPS, Desk, Graphs, Outbox, Records, Table, cents
from kordo_tabletop.cli.chance import ChanceFromHere
from kordo_tabletop.session import Settings, play

# (base unit, balance, goal, loss limit, table limit): `play`'s defaults first.
SETTINGS = [
    (0.1, 100, 10, 50, 100),
    (1, 100, 10, 50, 100),
    (0.1, 100, 20, 50, 100),
    (0.05, 500, 100, 250, 100),
]
SEEDS = range(1, 4)


def timed_session(folder, seed: int, setting) -> tuple[list[float], float, float]:
    base_unit, balance, goal, max_loss, table_limit = setting
    following = ChanceFromHere(base_unit, balance, goal, max_loss, table_limit)
    started = time.perf_counter()
    following.now()
    from_start = time.perf_counter() - started
    solves: list[float] = []

    def timed(spin, level) -> None:
        started = time.perf_counter()
        following.after(spin)
        solves.append(time.perf_counter() - started)

    # A chip of every base unit here, and a window that holds the clicks of every stake.
    table = Table(balance, chips=(0.05, *DEFAULT_CHIPS), seed=seed, position_limit=table_limit, betting_seconds=60)
    desk = Desk(table, Records(folder / "records.sqlite3"), Outbox(folder / "outbox"))
    settings = Settings(base_unit=base_unit, initial_balance=balance, goal=goal, max_loss=max_loss,
                        live_stats=False)
    started = time.perf_counter()
    played = play(settings, desk, Graphs(), report=timed)
    session = time.perf_counter() - started - sum(solves)
    assert cents(played.record["balance"]) == table.balance
    return solves, from_start, session


def main() -> None:
    print("| base unit, balance, goal, loss limit, table limit | spins | median solve per spin | slowest | from the "
          "start | the session's own time per spin |")
    print("|---|---:|---:|---:|---:|---:|")
    for setting in SETTINGS:
        solves, starts, sessions = [], [], 0.0
        with tempfile.TemporaryDirectory() as folder:
            for seed in SEEDS:
                spins, from_start, session = timed_session(Path(folder) / str(seed), seed, setting)
                solves += spins
                starts.append(from_start)
                sessions += session
        print(f"| {setting} | {len(solves)} | {1000 * statistics.median(solves):.2f} ms | {1000 * max(solves):.2f} ms "
              f"| {1000 * min(starts):.2f} ms | {1000 * sessions / len(solves):.2f} ms |")


if __name__ == "__main__":
    main()
