"""Four live sessions on four simulated tables, in four threads at once, saved into one database.

Run with `.venv/bin/python bench/threads.py` after `make install`. Each thread plays its own
table on its own virtual clock through `hosted()`, which routes the strategy's calls to the
calling thread's table. The sessions wait for each other at their first spin, so all four
play inside the strategy together; each must end with the strategy's balance equal to its
table's, to the cent, and with its own row in the shared database.
"""

import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from kordo_tabletop import Desk, Graphs, Outbox, Records, Table
from kordo_tabletop.money import text
from kordo_tabletop.session import Settings, play

SESSIONS = [
    (11, Settings(base_unit=0.1, initial_balance=100_000, goal=2_000, max_loss=100_000, live_stats=False)),
    (12, Settings(base_unit=0.5, initial_balance=50_000, goal=5_000, max_loss=40_000, live_stats=False)),
    (13, Settings(base_unit=1, initial_balance=200_000, goal=10_000, max_loss=150_000, live_stats=False,
                  casino="Stake_us")),
    (14, Settings(base_unit=0.2, initial_balance=30_000.5, goal=600, max_loss=30_000, live_stats=False)),
]


def main() -> int:
    together = threading.Barrier(len(SESSIONS), timeout=60)
    spans = {}

    def one(seed: int, settings: Settings, folder: Path):
        table = Table(settings.initial_balance, seed=seed, position_limit=1_000_000)
        desk = Desk(table, Records(folder / "records.sqlite3"), Outbox(folder / "outbox"))

        def heard(spin, level):
            if spin.index == 0:
                together.wait()

        started = time.perf_counter()
        played = play(settings, desk, Graphs(), report=heard)
        spans[seed] = (started, time.perf_counter())
        return played

    with tempfile.TemporaryDirectory() as folder, ThreadPoolExecutor(len(SESSIONS)) as pool:
        futures = [pool.submit(one, seed, settings, Path(folder)) for seed, settings in SESSIONS]
        results = [future.result() for future in futures]
        rows = {played.session_id: Records(Path(folder) / "records.sqlite3").session(played.session_id)
                for played in results}
    print("| table (wheel seed) | spins | outcome | strategy balance | table balance | session row | agree |")
    print("|---|---:|---|---:|---:|---:|---|")
    for (seed, settings), played in zip(SESSIONS, results):
        row = rows[played.session_id]
        agree = played.reconciled and row == played.record
        print(f"| {settings.casino}, base unit {settings.base_unit} ({seed}) | {len(played.spins):,} | "
              f"{played.record['result']} | {played.record['balance']} | {text(played.table_balance)} | "
              f"{played.session_id} | {'yes' if agree else 'NO'} |")
    first_end = min(end for _, end in spans.values())
    last_start = max(start for start, _ in spans.values())
    print(f"All four were playing at once from {last_start - min(s for s, _ in spans.values()):.3f} s to "
          f"{first_end - min(s for s, _ in spans.values()):.3f} s after the first started")
    return 0 if all(played.reconciled for played in results) and len(rows) == len(SESSIONS) else 1


if __name__ == "__main__":
    sys.exit(main())
