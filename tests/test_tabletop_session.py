"""Kordo playing live on the simulated table: what the table carries, and that the money agrees."""

import email
import email.policy
import sqlite3
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor
from contextlib import closing
from pathlib import Path

import pytest
from hypothesis import given, settings, strategies as st

from kordo_tabletop import Desk, Graphs, Outbox, Records, Table, cents, corner, street
from kordo_tabletop.session import Settings, level_of, play
from reference import CORNERS_1, CORNERS_2, STREETS_1, STREETS_2

# The working layouts: corners and streets, position by position.
LAYOUTS = ((CORNERS_1, STREETS_1), (CORNERS_2, STREETS_2))


def expected_bets(level_amount, level, layout, unit):
    """In cents: level_amount(L) units on each of the first min(L, 5) corners and streets, nothing else."""
    stake = level_amount(level) * unit
    corners, streets = LAYOUTS[layout]
    k = min(level, 5)
    return {**{corner(c): stake for c in corners[:k]}, **{street(s): stake for s in streets[:k]}}


def check_placements(level_amount, spins, unit, initial_balance):
    """Replay the progression on the table's own results and check what each spin carried when betting closed."""
    level, layout, mark = 1, 0, initial_balance
    for spin in spins:
        assert spin.carried == expected_bets(level_amount, level, layout, unit), f"spin {spin.index}, level {level}"
        if not spin.returned:
            level += 1
        elif spin.balance >= mark:
            level, mark, layout = 1, spin.balance, layout ^ 1


def session(tmp, *, seed, base_unit, initial_balance, goal, max_loss, live_stats=True, casino="Tabletop",
            position_limit=100, lit_checks=0, report=None):
    table = Table(initial_balance, seed=seed, position_limit=position_limit)
    desk = Desk(table, Records(tmp / "records.sqlite3"), Outbox(tmp / "outbox"), lit_checks=lit_checks)
    graphs = Graphs(tmp / "balance.png")
    chosen = Settings(casino=casino, base_unit=base_unit, initial_balance=initial_balance, goal=goal,
                      max_loss=max_loss, live_stats=live_stats)
    return play(chosen, desk, graphs, report=report), desk, graphs


def check_money(Kordo, played, desk, base_unit, initial_balance):
    check_placements(Kordo.level_amount, played.spins, cents(base_unit), cents(initial_balance))
    spins_saved, balances_saved = (desk.records.saved_list(i) for i in desk.saved_lists)
    # One point per result read, and every point is the table's balance at that moment.
    assert spins_saved == list(range(len(played.spins) + 1))
    assert [cents(b) for b in balances_saved] == [cents(initial_balance)] + [s.balance for s in played.spins]
    assert played.reconciled and cents(played.record["balance"]) == desk.table.balance
    assert desk.table.on_table == {}


CASES = {
    "small unit": dict(seed=1, base_unit=0.1, initial_balance=100, goal=10, max_loss=50),
    "two chip values": dict(seed=2, base_unit=0.3, initial_balance=100, goal=20, max_loss=80),
    "odd balance": dict(seed=3, base_unit=0.7, initial_balance=250.5, goal=30, max_loss=200, live_stats=False),
    "Stake_us, int unit": dict(seed=4, base_unit=5, initial_balance=1000, goal=100, max_loss=900, casino="Stake_us"),
    "table limit": dict(seed=0, base_unit=1, initial_balance=1000, goal=500, max_loss=1000, position_limit=20),
    "table lit at first": dict(seed=5, base_unit=0.2, initial_balance=60, goal=5, max_loss=30, lit_checks=2),
}


@pytest.mark.parametrize("case", CASES.values(), ids=CASES)
def test_a_session_lays_kordos_bets_and_its_balance_is_the_tables(Kordo, tmp_path, case):
    played, desk, graphs = session(tmp_path, **case)
    assert played.spins
    check_money(Kordo, played, desk, case["base_unit"], case["initial_balance"])
    if case.get("position_limit") == 20:
        assert played.record["result"] == "Table Limit"
    assert desk.muted is bool(case.get("lit_checks")) and desk.messages_spoken == 2 * bool(case.get("lit_checks"))


@settings(max_examples=30, deadline=None)
@given(seed=st.integers(0, 2**32), base_unit=st.sampled_from([0.1, 0.2, 0.3, 0.5, 0.7, 1, 2.5]),
       goal=st.sampled_from([1, 5, 20, 40]))
def test_across_seeds_the_bets_and_the_money_agree(Kordo, seed, base_unit, goal):
    with tempfile.TemporaryDirectory() as folder:
        played, desk, _ = session(Path(folder), seed=seed, base_unit=base_unit, initial_balance=200, goal=goal,
                                  max_loss=150, live_stats=False)
        check_money(Kordo, played, desk, base_unit, 200)


def test_sessions_in_threads_at_once_each_play_on_their_own_table(Kordo, tmp_path):
    cases = [case for name, case in CASES.items() if name != "table lit at first"]
    # At its first spin each session waits for the others, so they all play inside the strategy at once.
    together = threading.Barrier(len(cases), timeout=60)

    def first_spin_together(spin, level):
        if spin.index == 0:
            together.wait()

    def one(i):
        (tmp_path / str(i)).mkdir()
        return session(tmp_path / str(i), **{**cases[i], "live_stats": False}, report=first_spin_together)

    with ThreadPoolExecutor(len(cases)) as pool:
        results = list(pool.map(one, range(len(cases))))
    for case, (played, desk, _) in zip(cases, results):
        check_money(Kordo, played, desk, case["base_unit"], case["initial_balance"])


def test_the_database_and_the_mail_hold_the_record_and_the_report(Kordo, tmp_path):
    played, desk, graphs = session(tmp_path, **CASES["small unit"])
    with closing(sqlite3.connect(tmp_path / "records.sqlite3")) as db:
        rows = db.execute("SELECT date, casino, strategy, base_unit, initial_balance, goal, balance, result, "
                          "total_time FROM session").fetchall()
    (date, casino, strategy, base_unit, initial, goal, balance, result, total_time), = rows
    assert (casino, strategy, base_unit, initial, goal) == ("Tabletop", "Kordo", 0.1, 100, 10)
    assert result in ("Won", "Lost", "Tied", "Table Limit") and played.record["result"] == result
    assert cents(balance) == desk.table.balance
    day, month, year = date.split("/")
    assert (len(day), len(month), len(year)) == (2, 2, 4)
    # The virtual clock: 25 s a spin, far longer than the test takes.
    hours, minutes, seconds = map(int, total_time.split(":"))
    assert 3600 * hours + 60 * minutes + seconds >= 25 * len(played.spins)

    message = email.message_from_bytes(played.mail.read_bytes(), policy=email.policy.default)
    assert message["To"] == "player@example.org" and message["From"]
    assert message["Subject"] == f"Kordo session at Tabletop, Table 1: {result}"
    body = message.get_content().splitlines()
    for line in (f"Result: {result}", "Base unit: 0.1", "Initial balance: 100", f"Final balance: {balance}",
                 "Goal: 10", f"Total time: {total_time}", "Currency: EUR"):
        assert line in body


def test_the_live_graph_gets_the_whole_curve(Kordo, tmp_path):
    pytest.importorskip("matplotlib")
    played, desk, graphs = session(tmp_path, **CASES["small unit"])
    window, = graphs.windows
    assert (window.title, window.name, window.icon) == ("Live Stats", "Kordo", "assets/Gyrodesk_logo.ico")
    assert window.spins == desk.records.saved_list(desk.saved_lists[0])
    assert window.balances == desk.records.saved_list(desk.saved_lists[1])
    assert played.plot == tmp_path / "balance.png" and played.plot.stat().st_size > 0


def test_without_live_stats_there_is_no_window_and_no_plot(Kordo, tmp_path):
    played, _, graphs = session(tmp_path, **CASES["odd balance"])
    assert graphs.windows == [] and played.plot is None and not (tmp_path / "balance.png").exists()


@pytest.mark.parametrize("level", range(1, 12))
@pytest.mark.parametrize("layout", [0, 1])
def test_the_level_is_read_back_from_the_bets(Kordo, level, layout):
    carried = expected_bets(Kordo.level_amount, level, layout, 20)
    assert level_of(Kordo.level_amount, carried, 20) == level


@pytest.mark.parametrize("carried", [
    {corner(1): 20, street(2): 40},                  # two stakes
    {corner(1): 20},                                 # a corner without its street
    {corner(1): 30, street(2): 30},                  # not a whole number of units
    {corner(1): 60, street(2): 60},                  # three units: no level stakes that
])
def test_bets_of_no_level_have_none(Kordo, carried):
    assert level_of(Kordo.level_amount, carried, 20) is None
