"""The live statistics window on a virtual X screen: it shows the curve and follows the session as it plays."""

import os
import shutil
import struct
import subprocess

import pytest
from test_live_result import x_display  # noqa: F401 (the virtual screen)

from kordo_tabletop import Desk, Graphs, Outbox, RealClock, Records, Table, VirtualClock
from kordo_tabletop.cli.chance import ChanceFromHere
from kordo_tabletop.session import Settings, play

BALANCE_BLUE = (0x1F, 0x77, 0xB4)
CHANCE_CYAN = (0x17, 0xBE, 0xCF)


def screenshot(display: str, window: int) -> list[tuple]:
    """The window's pixels as the X server shows them, row by row, as (red, green, blue)."""
    image = subprocess.run(["xwd", "-silent", "-id", str(window)], env={**os.environ, "DISPLAY": display},
                           capture_output=True, check=True, timeout=30).stdout
    fields = struct.unpack(">25I", image[:100])
    header, width, height, order, bits, line, colours = (fields[i] for i in (0, 4, 5, 7, 11, 12, 19))
    assert bits == 32 and fields[14:17] == (0xFF0000, 0xFF00, 0xFF)
    pixels = image[header + 12 * colours:]
    values = (int.from_bytes(pixels[row * line + 4 * x:row * line + 4 * x + 4], "little" if order == 0 else "big")
              for row in range(height) for x in range(width))
    return [(value >> 16 & 0xFF, value >> 8 & 0xFF, value & 0xFF) for value in values]


class PumpingClock(VirtualClock):
    """The virtual clock, drawing the screen in the waits where the real clock draws it."""

    def __init__(self, screen):
        super().__init__()
        self.screen = screen

    def sleep(self, seconds) -> None:
        if seconds >= RealClock.PUMP_FROM:
            self.screen.pump()
        super().sleep(seconds)


class CountingScreen:
    def __init__(self):
        self.pumps = 0

    def pump(self) -> None:
        self.pumps += 1


@pytest.mark.parametrize("seconds, pumped", [(RealClock.PUMP_FROM, True), (0.2, False)])
def test_the_real_clock_draws_the_screen_in_its_longer_waits_only(seconds, pumped):
    screen = CountingScreen()
    RealClock(screen).sleep(seconds)
    assert (screen.pumps > 0) is pumped


def test_the_window_shows_the_curve_and_the_chance_and_follows_the_spins(x_display, tmp_path,  # noqa: F811
                                                                         monkeypatch):
    if not shutil.which("xwd"):
        pytest.skip("needs xwd to read the screen (Debian package x11-apps)")
    pytest.importorskip("matplotlib")
    from kordo_tabletop.window import Screen

    monkeypatch.setenv("DISPLAY", x_display)
    screen = Screen.open()
    assert screen is not None
    shots = []
    try:
        # Two spins: the first loses, the second reaches the goal. On a clock that moves only when
        # waited on, so that drawing and reading the screen never make the strategy miss its spin.
        table = Table(100, seed=2, clock=PumpingClock(screen), betting_seconds=5, spinning_seconds=0.3)
        desk = Desk(table, Records(tmp_path / "records.sqlite3"), Outbox(tmp_path / "outbox"))
        # The chance from here, followed as `play --chance` follows it.
        following = ChanceFromHere(0.1, 100, 0.1, 50, 100)
        following.now()
        graphs = Graphs(tmp_path / "balance.png", screen=screen, chances=following.points)

        def seen(spin, level):
            shots.append(screenshot(x_display, graphs.windows[0].toplevel.winfo_id()))
            following.after(spin)

        played = play(Settings(goal=0.1), desk, graphs, report=seen)
    finally:
        screen.close()
    first, second = shots
    assert first.count(BALANCE_BLUE) > 20 and len(set(first)) > 20
    assert second != first and second.count(BALANCE_BLUE) > first.count(BALANCE_BLUE)
    assert 0 < first.count(CHANCE_CYAN) < second.count(CHANCE_CYAN)
    start, after_the_loss, at_the_goal = (chance for _, chance in following.points)
    assert 0 < start < 1 and 0 < after_the_loss < 1 and at_the_goal == 1.0
    assert played.plot == tmp_path / "balance.png" and played.plot.read_bytes()[:4] == b"\x89PNG"
    assert graphs.windows[0].toplevel is None
