"""The host's operations around the table: records, mail, the live graph, and the module views."""

import builtins
import contextlib
import email
import os
import email.policy
import sqlite3
import subprocess
import sys
import threading
from contextlib import closing

import pytest

from kordo_tabletop import (Desk, Graphs, Outbox, PlotError, Records, RecordsError, SaveError, Table, corner,
                            format_time, hosted, street)
from kordo_tabletop.desk import OPERATIONS
from kordo_tabletop.table import Spin
from platforms import EXISTS, NOT_A_FOLDER, needs_links

REPORT = ("Tabletop", "Table 1", "player@example.org", "Won", "EUR", 0.1, 100, 110.3, 10, "0:09:35", "Kordo")


@pytest.fixture
def desk(tmp_path):
    return Desk(Table(100, seed=3), Records(tmp_path / "records.sqlite3"), Outbox(tmp_path / "outbox"))


@pytest.mark.parametrize(("seconds", "shown"), [(0, "0:00:00"), (59, "0:00:59"), (3599, "0:59:59"),
                                                (3600, "1:00:00"), (36_000 + 61, "10:01:01")])
def test_format_time(seconds, shown):
    assert format_time(seconds) == shown


@pytest.mark.parametrize(("seconds", "error"), [(-1, ValueError), (1.5, TypeError), ("60", TypeError)])
def test_format_time_takes_whole_seconds(seconds, error):
    with pytest.raises(error):
        format_time(seconds)


def test_the_module_view_answers_every_operation_with_the_hosts_arguments(desk):
    gyrodesk = desk.module()
    assert gyrodesk.__name__ == "Gyrodesk"
    assert all(callable(getattr(gyrodesk, name)) for name in OPERATIONS)
    gyrodesk.click_at_base_unit("c", "t", "EUR", 0.5, 100, 100, "v")
    gyrodesk.click_on_square("c", "t", 1)
    gyrodesk.click_on_triple("c", "t", 2)
    gyrodesk.click_at_double("c", "t", 100, "v")
    assert desk.table.on_table == {corner(1): 100, street(2): 100}
    assert gyrodesk.find_best_combination("c", "t", "EUR", 0.3, "v") == {0.2: 1, 0.1: 1}
    assert gyrodesk.max_bets("c", "t")[2] == 100
    assert gyrodesk.bet_time_closed("c", "t") is True and gyrodesk.can_I_bet("c", "t") is True
    assert gyrodesk.result_check("c", "t", 1) == desk.table.numbers[-1]
    gyrodesk.click_at_repeat("c", "t", 100, "v")
    assert desk.table.on_table == {corner(1): 100, street(2): 100}
    assert gyrodesk.get_base_units("c", "t", "EUR") == [0.1, 0.2, 0.5, 1, 2, 5, 10, 25]


def test_is_light_answers_true_for_the_checks_asked_for(desk):
    desk.lit_checks = 2
    gyrodesk = desk.module()
    assert [gyrodesk.is_light("c", "t") for _ in range(4)] == [True, True, False, False]
    gyrodesk.mute("c", "t")
    gyrodesk.speak_message()
    assert desk.muted and desk.messages_spoken == 1


RECORD = ["22/12/2026", "Tabletop", "Kordo", 0.1, 100, 10, 110.0, "Won", "0:09:35"]


def hand_over(gyrodesk, record=RECORD):
    """What a session hands the host at its end, in the strategy's order."""
    gyrodesk.save_balance([0, 1, 2])
    gyrodesk.save_balance([100, 99.8, 100.7])
    gyrodesk.save_data(record)
    gyrodesk.send_email(*REPORT, from_addr="support@kordo.example")


def stored(tmp_path):
    """Every row of the database and every mail file, to compare before and after."""
    rows = []
    if (tmp_path / "records.sqlite3").exists():
        with closing(sqlite3.connect(tmp_path / "records.sqlite3")) as db:
            rows = [db.execute(f"SELECT * FROM {table}").fetchall()
                    for table in ("saved_list", "saved_item", "session")]
    return rows, sorted(path.name for path in (tmp_path / "outbox").glob("*"))


def test_the_curve_and_the_record_are_stored_with_the_report_in_one_go(desk, tmp_path):
    gyrodesk = desk.module()
    gyrodesk.save_balance([0, 1, 2])
    gyrodesk.save_balance([100, 99.8, 100.7])
    gyrodesk.save_data(RECORD)
    assert stored(tmp_path) == ([], []) and desk.saved_lists == desk.saved_sessions == []
    gyrodesk.send_email(*REPORT, from_addr="support@kordo.example")
    records = desk.records
    assert [records.saved_list(i) for i in desk.saved_lists] == [[0, 1, 2], [100, 99.8, 100.7]]
    stored_record = list(records.session(desk.saved_sessions[0]).values())
    # Back as handed over: 100 an int, 110.0 a float.
    assert stored_record == RECORD and list(map(type, stored_record)) == list(map(type, RECORD))
    assert [path.name for path in desk.mail] == ["0001.eml"]


def hold_the_lock(desk, tmp_path):
    desk.records.lock_wait = 0.2
    holder = sqlite3.connect(tmp_path / "records.sqlite3", isolation_level=None)
    holder.execute("BEGIN EXCLUSIVE")
    return holder.close


def post_under_a_file(desk, tmp_path):
    outbox = desk.outbox
    desk.outbox = Outbox(tmp_path / "records.sqlite3" / "outbox")
    return lambda: setattr(desk, "outbox", outbox)


FAULTS = {
    "database locked": (hold_the_lock, RECORD, "is locked by another program and stayed locked for 0.2 s"),
    "value out of range": (None, RECORD[:6] + [2**70] + RECORD[7:], "too large"),
    "mail unwritable": (post_under_a_file, RECORD, NOT_A_FOLDER),
}


@pytest.mark.parametrize(("fault", "record", "message"), FAULTS.values(), ids=FAULTS)
def test_a_session_that_cannot_be_stored_leaves_the_records_as_they_were(desk, tmp_path, fault, record, message):
    hand_over(desk.module())
    before = stored(tmp_path)
    undo = fault(desk, tmp_path) if fault else None
    with pytest.raises(SaveError, match=message) as raised:
        hand_over(desk.module(), record)
    assert "the session was played but not saved" in str(raised.value)
    if undo:
        undo()
    assert stored(tmp_path) == before and len(desk.saved_sessions) == 1
    # Nothing of the failed hand-over is left over for the next one.
    hand_over(desk.module())
    assert len(desk.saved_sessions) == 2 and len(desk.saved_lists) == 4


def test_the_database_takes_hostile_text_as_data(desk):
    hostile = "x'); DROP TABLE session; --"
    with desk.records.transaction() as writer:
        session = writer.save_session(["d", hostile, "Kordo", 1, 2, 3, 4, "Lost", "0:00:01"])
    assert desk.records.session(session)["casino"] == hostile
    with closing(sqlite3.connect(desk.records.path)) as db:
        assert db.execute("SELECT count(*) FROM session").fetchone() == (1,)


def corrupt(path):
    path.write_bytes(bytes(range(256)) * 16)


def foreign(path):
    with closing(sqlite3.connect(path)) as db:
        db.execute("CREATE TABLE session (id INTEGER PRIMARY KEY, player TEXT)")


@pytest.mark.parametrize(("spoil", "message"), [
    (corrupt, "is not a session database \\(file is not a database\\)"),
    (foreign, "is not a session database: its table session has the columns id, player"),
])
def test_a_file_that_is_no_session_database_is_refused_and_left_alone(tmp_path, spoil, message):
    path = tmp_path / "records.sqlite3"
    spoil(path)
    before = path.read_bytes()
    records = Records(path)
    for attempt in (records.check, lambda: records.transaction().__enter__()):
        with pytest.raises(RecordsError, match=message) as raised:
            attempt()
        assert raised.value.kind == "foreign"
    assert path.read_bytes() == before


def test_a_locked_database_is_waited_for_with_a_word_then_refused(tmp_path):
    waits = []
    records = Records(tmp_path / "records.sqlite3", lock_wait=1.3, on_wait=waits.append)
    with records.transaction() as writer:
        writer.save_list([1])
    with closing(sqlite3.connect(records.path, isolation_level=None)) as holder:
        holder.execute("BEGIN EXCLUSIVE")
        with pytest.raises(RecordsError, match="stayed locked for 1.3 s") as raised:
            records.check()
    assert raised.value.kind == "locked"
    assert waits == [f"{records.path} is locked by another program; waiting up to 1.3 s"]
    records.check()


def test_a_record_must_have_nine_items(desk):
    with pytest.raises(ValueError, match="has 9 items, not 2"):
        desk.save_data(["a", "b"])


def read_mail(path):
    return email.message_from_bytes(path.read_bytes(), policy=email.policy.default)


def test_the_report_is_a_mail_file_in_the_outbox(desk, tmp_path):
    desk.module().send_email(*REPORT, from_addr="support@kordo.example")
    desk.send_email(*REPORT, from_addr="support@kordo.example")
    first, second = desk.mail
    assert (first.parent, first.name, second.name) == (tmp_path / "outbox", "0001.eml", "0002.eml")
    message = read_mail(first)
    assert message["From"] == "support@kordo.example" and message["To"] == "player@example.org"
    assert message["Subject"] == "Kordo session at Tabletop, Table 1: Won"
    body = message.get_content()
    for line in ("Result: Won", "Currency: EUR", "Base unit: 0.1", "Initial balance: 100", "Final balance: 110.3",
                 "Goal: 10", "Total time: 0:09:35"):
        assert line in body.splitlines()


def test_a_report_cannot_smuggle_headers(desk):
    with pytest.raises(ValueError):
        desk.send_email(*REPORT, from_addr="support@kordo.example\nBcc: someone@example.org")
    assert desk.mail == []


def feed(window):
    spins, balances = [], []
    for x, balance, stake in [(0, 100, 0.2), (1, 99.8, 0.4), (2, 100.7, 0.2), (3, 101.6, 0)]:
        spins.append(x)
        balances.append(balance)
        window.update_graph("Kordo", spins, balances, stake)
        window.keep_alive()


def test_the_live_graph_keeps_the_curve_and_draws_it_at_run(tmp_path):
    pytest.importorskip("matplotlib")
    graphs = Graphs(tmp_path / "plot" / "balance.png")
    window = graphs.module().LiveGraph("Live Stats", "Kordo", "assets/Gyrodesk_logo.ico", 100)
    feed(window)
    assert (window.spins, window.balances) == ([0, 1, 2, 3], [100, 99.8, 100.7, 101.6])
    assert window.run() is None
    assert graphs.windows == [window] and window.plot == tmp_path / "plot" / "balance.png"
    assert window.plot.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


class Carried:
    """A table's spins as the window reads them: what each carried, in cents, and a number drawn."""

    def __init__(self, *cents):
        self.spins = []
        self.play(*cents)

    def play(self, *cents):
        self.spins += [Spin(len(self.spins), {corner(1): amount} if amount else {}, number=17) for amount in cents]


@pytest.mark.parametrize(("table", "first"), [(Carried(500), 0.2), (None, 0.4)])
def test_the_plot_draws_every_stake_the_table_carried_and_cents_beside_tens(table, first):
    matplotlib_figure = pytest.importorskip("matplotlib.figure")
    from kordo_tabletop.graph import LiveGraph, draw

    graph = LiveGraph("Live Stats", "Kordo", "icon", 100, table=table, currency="USD")
    if table is not None:
        # A spin before the session's, and one with no bets, are none of its stakes.
        table.play(20, 40, 1600, 0, 20)
    spins, balances = [0], [100]
    graph.update_graph("Kordo", spins, balances, 0)
    for stake, balance in ((0.4, 99.8), (16, 99.4), (0.2, 115.4), (0, 116)):
        spins.append(len(spins))
        balances.append(balance)
        graph.update_graph("Kordo", spins, balances, stake)
    figure = matplotlib_figure.Figure(figsize=(8, 5), layout="constrained")
    draw(figure, graph)
    balance_axes, stake_axes = figure.axes
    assert (balance_axes.get_ylabel(), stake_axes.get_ylabel()) == ("balance (USD)", "stake (USD)")
    bars, = stake_axes.collections
    figure.draw_without_rendering()
    shown = sorted((path.get_extents(stake_axes.transData).x0, path.get_extents(stake_axes.transData).height)
                   for path in bars.get_paths())
    heights = {round(stake_axes.transData.inverted().transform((x, 0))[0] + 0.4): height for x, height in shown}
    assert min(heights) == (1 if table is not None else 2)
    # The least stake stands at least a tenth as high as the greatest.
    assert min(heights.values()) >= 0.1 * max(heights.values()) > 0
    tops = sorted(path.vertices[:, 1].max() for path in bars.get_paths())
    assert tops[0] == pytest.approx(0.2) and tops[-1] == 16 and first in tops


@pytest.mark.parametrize("name", ["balance.txt", "balance", "balance.jpg"])
def test_a_plot_named_in_no_format_it_draws_is_refused_before_the_session(tmp_path, name):
    with pytest.raises(ValueError, match=rf"{name} names no format that it draws: give a file name ending in "
                                         r"\.png, \.svg or \.pdf"):
        Graphs(tmp_path / name)
    window = Graphs(lambda: tmp_path / name).LiveGraph("Live Stats", "Kordo", "icon", 100)
    feed(window)
    with pytest.raises(PlotError, match="names no format"):
        window.run()
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize(("name", "start"), [("b.PNG", b"\x89PNG\r\n\x1a\n"), ("b.svg", b"<?xml"), ("b.Pdf", b"%PDF-")])
def test_the_plot_is_drawn_in_the_format_its_suffix_names(tmp_path, name, start):
    pytest.importorskip("matplotlib")
    window = Graphs(tmp_path / name).LiveGraph("Live Stats", "Kordo", "icon", 100)
    feed(window)
    window.run()
    assert window.plot.read_bytes().startswith(start)


def planted_link(path):
    (path.parent / "target").write_text("someone's file")
    path.symlink_to("target")


def earlier_plot(path):
    path.write_text("an earlier plot")


@pytest.mark.parametrize("planted", [pytest.param(planted_link, marks=needs_links), earlier_plot])
def test_the_plot_never_goes_over_a_file_or_through_a_link(tmp_path, planted):
    pytest.importorskip("matplotlib")
    planted(tmp_path / "balance.png")
    before = {path.name: (path.is_symlink(), path.read_text()) for path in tmp_path.iterdir()}
    window = Graphs(tmp_path / "balance.png").LiveGraph("Live Stats", "Kordo", "icon", 100)
    feed(window)
    with pytest.raises(PlotError, match=f"cannot write the plot .*balance.png: {EXISTS}"):
        window.run()
    assert {path.name: (path.is_symlink(), path.read_text()) for path in tmp_path.iterdir()} == before


def test_a_plot_stopped_while_it_is_written_leaves_nothing(tmp_path, monkeypatch):
    matplotlib_figure = pytest.importorskip("matplotlib.figure")

    def half_then_ctrl_c(figure, target, **options):
        with open(target, "wb") if isinstance(target, (str, os.PathLike)) else contextlib.nullcontext(target) as file:
            file.write(b"\x89PNG\r\n\x1a\n")
        raise KeyboardInterrupt

    monkeypatch.setattr(matplotlib_figure.Figure, "savefig", half_then_ctrl_c)
    window = Graphs(tmp_path / "balance.png").LiveGraph("Live Stats", "Kordo", "icon", 100)
    feed(window)
    with pytest.raises(KeyboardInterrupt):
        window.run()
    assert list(tmp_path.iterdir()) == [] and window.plot is None


def test_without_matplotlib_run_says_so_and_draws_nothing(tmp_path, monkeypatch, capsys):
    monkeypatch.setitem(sys.modules, "matplotlib", None)
    monkeypatch.setitem(sys.modules, "matplotlib.figure", None)
    window = Graphs(tmp_path / "balance.png").LiveGraph("Live Stats", "Kordo", "icon", 100)
    feed(window)
    window.run()
    assert "matplotlib is not installed" in capsys.readouterr().err
    assert window.plot is None and not (tmp_path / "balance.png").exists()


def test_a_ctrl_c_while_matplotlib_is_imported_is_no_missing_matplotlib(tmp_path, monkeypatch, capsys):
    imported = builtins.__import__

    def interrupted(name, *args, **kwargs):
        if name == "matplotlib.figure":
            raise ImportError("initialization failed") from KeyboardInterrupt()
        return imported(name, *args, **kwargs)

    monkeypatch.setattr(builtins, "__import__", interrupted)
    window = Graphs(tmp_path / "balance.png").LiveGraph("Live Stats", "Kordo", "icon", 100)
    with pytest.raises(KeyboardInterrupt):
        window.run()
    assert capsys.readouterr().err == ""


def host_of(seed):
    table = Table(100, seed=seed)
    return Desk(table).module(), Graphs().module(), table.clock


def routed_to(kordo, host) -> bool:
    gyrodesk, live_graph, clock = host
    return (kordo.Gyrodesk.max_bets is gyrodesk.max_bets and kordo.Live_Graph.LiveGraph is live_graph.LiveGraph
            and kordo.time.sleep == clock.sleep)


@pytest.mark.parametrize("leaving", ["at the end", "by an exception", "by an interrupt"])
def test_hosted_puts_back_exactly_what_was_bound(Kordo, monkeypatch, leaving):
    before = {name: object() for name in ("Gyrodesk", "Live_Graph", "time")}
    for name, value in before.items():
        monkeypatch.setattr(Kordo, name, value)
    registered = {name: sys.modules.get(name) for name in ("Gyrodesk", "Live_Graph")}
    outer, inner = host_of(1), host_of(2)
    fault = {"at the end": None, "by an exception": ValueError, "by an interrupt": KeyboardInterrupt}[leaving]
    with pytest.raises(fault) if fault else contextlib.nullcontext():
        with hosted(*outer) as kordo:
            assert kordo is Kordo and routed_to(kordo, outer)
            with hosted(*inner):
                assert routed_to(kordo, inner)
            assert routed_to(kordo, outer)
            if fault:
                with hosted(*inner):
                    raise fault
    assert {name: getattr(Kordo, name) for name in before} == before
    assert {name: sys.modules.get(name) for name in registered} == registered


def test_blocks_in_threads_at_once_each_play_on_their_own_host(Kordo, monkeypatch):
    hosts = [host_of(seed) for seed in range(4)]
    bound = host_of(9)[0]
    monkeypatch.setattr(Kordo, "Gyrodesk", bound)
    inside = threading.Barrier(len(hosts) + 1, timeout=60)
    seen = {}

    def block(i):
        with hosted(*hosts[i]) as kordo:
            inside.wait()
            inside.wait()
            seen[i] = routed_to(kordo, hosts[i])

    threads = [threading.Thread(target=block, args=(i,)) for i in range(len(hosts))]
    for thread in threads:
        thread.start()
    inside.wait()
    # All four blocks are open; this thread has none, so it sees what was bound before.
    assert Kordo.Gyrodesk.max_bets is bound.max_bets
    inside.wait()
    for thread in threads:
        thread.join()
    assert seen == {i: True for i in range(len(hosts))} and Kordo.Gyrodesk is bound


FIRST_IMPORT = """
import sys, time, types
from kordo_tabletop import Desk, Graphs, Table, hosted
if {registered}:
    sys.modules["Gyrodesk"] = sys.modules["Live_Graph"] = types.ModuleType("host")
before = {{name: sys.modules.get(name) for name in ("Gyrodesk", "Live_Graph")}}
table = Table(100)
try:
    with hosted(Desk(table).module(), Graphs().module(), table.clock) as kordo:
        assert kordo.Gyrodesk.max_bets("c", "t") == (0.1, 100, 100)
        raise RuntimeError
except RuntimeError:
    pass
assert {{name: sys.modules.get(name) for name in before}} == before
# What a plain import would have bound: the registered host, or nothing at all.
print(all(vars(kordo).get(name) is before[name] for name in before) and kordo.time is time)
"""


@pytest.mark.parametrize("registered", [False, True])
def test_the_first_import_keeps_no_desk_bound_after_its_block(registered):
    # In a new interpreter, where Kordo has not been imported yet.
    run = subprocess.run([sys.executable, "-c", FIRST_IMPORT.format(registered=registered)], capture_output=True,
                         text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "True\n"
