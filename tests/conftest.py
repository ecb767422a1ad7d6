"""Shared fixtures: recording stand-ins for the host's modules (registered before Kordo is
imported), for `time` and for the live window, all writing into one call log (see recording.py)."""

import contextlib
import io
import signal
import sys

import pytest

from recording import CallLog, FixedDatetime, LiveTable, RecordingHost, RecordingTime, typed

# Started with Ctrl+C ignored (a background job, a CI runner), the interpreter keeps it ignored, and
# the tests of Ctrl+C would wait for an interrupt that never comes: take it as a terminal's start does.
if signal.getsignal(signal.SIGINT) is signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)


@pytest.fixture(scope="session")
def Kordo():
    log = CallLog()
    sys.modules.setdefault("Gyrodesk", RecordingHost("Gyrodesk", log))
    sys.modules.setdefault("Live_Graph", RecordingHost("Live_Graph", log))
    import Kordo

    return Kordo


@pytest.fixture(scope="session")
def registration(tmp_path_factory):
    """Add_strategy_Kordo imported in this process over an empty folder, so its own edit finds no file."""
    sys._MEIPASS = str(tmp_path_factory.mktemp("bundle"))
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            import Add_strategy_Kordo
    finally:
        del sys._MEIPASS
    return Add_strategy_Kordo


@pytest.fixture
def host(Kordo, monkeypatch):
    """A fresh recording host bound as Kordo's Gyrodesk and Live_Graph; both share one log.

    `LiveGraph(...)` hands out `host.window`, a recording window on the same log.
    """
    log = CallLog()
    desk = RecordingHost("Gyrodesk", log)
    graphs = RecordingHost("Live_Graph", log)
    desk.graphs = graphs
    desk.window = RecordingHost("live_graph", log)
    graphs.answers["LiveGraph"] = lambda *args: desk.window
    monkeypatch.setattr(Kordo, "Gyrodesk", desk)
    monkeypatch.setattr(Kordo, "Live_Graph", graphs)
    return desk


@pytest.fixture
def clock(Kordo, host, monkeypatch):
    """A recorded `time` bound as Kordo.time, logging `time()` and `sleep()` into the host's log."""
    clock = RecordingTime(host.log)
    monkeypatch.setattr(Kordo, "time", clock)
    return clock


@pytest.fixture
def live(Kordo, host, clock, monkeypatch):
    monkeypatch.setattr(Kordo, "datetime", FixedDatetime)
    return LiveTable(Kordo, host)


@pytest.fixture
def dialog(live, Kordo, monkeypatch):
    """Test mode with a recorded Tk on the host's log; the dialog answers `dialog.answers["askstring"]`."""
    root = RecordingHost("root", live.host.log)
    tk = RecordingHost("tk", live.host.log)
    tk.answers["Tk"] = lambda: root
    simpledialog = RecordingHost("simpledialog", live.host.log)
    monkeypatch.setattr(Kordo, "tk", tk)
    monkeypatch.setattr(Kordo, "simpledialog", simpledialog)
    monkeypatch.setattr(Kordo, "test", 1)
    return simpledialog


@pytest.fixture(name="typed")
def typed_fixture():
    return typed
