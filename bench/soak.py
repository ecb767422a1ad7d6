"""One live session of over 100,000 spins on the simulated table, on the virtual clock.

Run with `.venv/bin/python bench/soak.py` after `make install`. The session plays twice on the
same wheel: once for the time per spin, measured every 10,000 spins, and once under tracemalloc
for the memory held at the same marks, split by where it was allocated:

- the table, the desk and the rest of kordo_tabletop: the host, which should hold no more at the end
  than at the first mark;
- the strategy's own code, whose balance curve (two list items per pass, handed over at the
  end) is the only thing that should grow.
"""

import sys
import tempfile
import time
import tracemalloc
from pathlib import Path

from kordo_tabletop import Desk, Graphs, Outbox, Records, Table
from kordo_tabletop.session import Settings, play

# A goal far above the base unit and a loss limit no run of losses reaches: over 100,000 spins.
SETTINGS = Settings(base_unit=0.1, initial_balance=10_000_000, goal=180_000, max_loss=10_000_000, live_stats=False)
SEED = 2
MARK = 10_000
TABLETOP = str(Path(__import__("kordo_tabletop").__file__).parent)


def session(folder: Path, at_mark) -> tuple:
    # The table keeps only the spin in play: a long session's history is not the host's to keep.
    table = Table(SETTINGS.initial_balance, seed=SEED, position_limit=1_000_000, history=1)
    desk = Desk(table, Records(folder / "records.sqlite3"), Outbox(folder / "outbox"))

    def heard(spin, level):
        if (spin.index + 1) % MARK == 0:
            at_mark(spin.index + 1)

    played = play(SETTINGS, desk, Graphs(), report=heard)
    return played, table


def held() -> tuple[int, int]:
    """Bytes held by the host's code and by the strategy's, at this moment."""
    host = strategy = 0
    for stat in tracemalloc.take_snapshot().statistics("filename"):
        name = stat.traceback[0].filename
        if name.endswith("session.py"):
            # The frame that calls Kordo_Strategy: what the strategy allocates itself.
            strategy += stat.size
        elif name.startswith(TABLETOP):
            host += stat.size
    return host, strategy


def main() -> int:
    with tempfile.TemporaryDirectory() as folder:
        times = []
        started = time.perf_counter()
        played, table = session(Path(folder), lambda spins: times.append((spins, time.perf_counter())))
        took = time.perf_counter() - started
        memory = []
        tracemalloc.start()
        session(Path(folder), lambda spins: memory.append((spins, *held())))
        tracemalloc.stop()
    spins = table.spins[-1].index + 1
    print(f"{spins} spins in {took:.2f} s, outcome {played.record['result']}, balances "
          f"{'agree' if played.reconciled else 'DO NOT AGREE'}")
    print("| spins | µs per spin over the last 10,000 | host memory (KB) | strategy memory (KB) |")
    print("|---:|---:|---:|---:|")
    previous = (0, started)
    for (mark, moment), (_, host, strategy) in zip(times, memory):
        print(f"| {mark:,} | {(moment - previous[1]) / (mark - previous[0]) * 1e6:.2f} | {host / 1024:.1f} | "
              f"{strategy / 1024:.1f} |")
        previous = (mark, moment)
    hosts = [host for _, host, _ in memory]
    (first, _, strategy_first), (last, _, strategy_last) = memory[0], memory[-1]
    print(f"From spin {first:,} to {last:,}: the host holds {min(hosts) / 1024:.1f} to {max(hosts) / 1024:.1f} KB at "
          f"every mark; the strategy's curve grows "
          f"{(strategy_last - strategy_first) / (last - first):.1f} bytes a spin")
    return 0 if played.reconciled else 1


if __name__ == "__main__":
    sys.exit(main())
