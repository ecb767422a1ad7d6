"""The live statistics window on a screen, redrawn while the session plays."""

import tkinter
from typing import Self, Unpack

from .graph import LiveGraph, WindowOptions, draw


class Screen:
    """The display the live windows are shown on, through Tk.

    The windows are redrawn when `pump()` is called, which a RealClock does in its longer waits.
    """

    def __init__(self, root: tkinter.Tk) -> None:
        self.root = root
        self.windows: list[ShownGraph] = []

    @classmethod
    def open(cls) -> Self | None:
        """The display that the environment names, or None where there is none or nothing to draw with."""
        try:
            import matplotlib.backends.backend_tkagg  # noqa: F401
        except ImportError:
            return None
        try:
            root = tkinter.Tk()
        except tkinter.TclError:
            return None
        root.withdraw()
        return cls(root)

    def window(self, title: str, name: str, icon: str, initial_balance: float,
               **options: Unpack[WindowOptions]) -> "ShownGraph":
        window = ShownGraph(self.root, title, name, icon, initial_balance, **options)
        self.windows.append(window)
        return window

    def pump(self) -> None:
        for window in self.windows:
            window.redraw()
        self.root.update()

    def close(self) -> None:
        self.root.destroy()


class ShownGraph(LiveGraph):
    """A LiveGraph that is also a window: the curve as it grows, until `run()` writes the plot and closes it."""

    def __init__(self, root: tkinter.Misc, title: str, name: str, icon: str, initial_balance: float,
                 **options: Unpack[WindowOptions]) -> None:
        from matplotlib.backends.backend_tkagg import FigureCanvasTkAgg
        from matplotlib.figure import Figure

        super().__init__(title, name, icon, initial_balance, **options)
        self.toplevel: tkinter.Toplevel | None = tkinter.Toplevel(root)
        self.toplevel.title(title)
        # Closing the window only hides it: the session and its plot go on.
        self.toplevel.protocol("WM_DELETE_WINDOW", self.toplevel.withdraw)
        self.figure = Figure(figsize=(8, 5), layout="constrained")
        # matplotlib's Tk backend is not annotated.
        self.canvas = FigureCanvasTkAgg(self.figure, master=self.toplevel)  # type: ignore[no-untyped-call]
        self.canvas.get_tk_widget().pack(fill="both", expand=True)  # type: ignore[no-untyped-call]
        self.stale = True

    def update_graph(self, name: str, spins: list[int], balances: list[float], stake: float) -> None:
        super().update_graph(name, spins, balances, stake)
        self.stale = True

    def redraw(self) -> None:
        if self.stale and self.toplevel is not None:
            self.figure.clear()
            draw(self.figure, self)
            self.canvas.draw()  # type: ignore[no-untyped-call]
            self.stale = False

    def run(self) -> None:
        try:
            super().run()
        finally:
            if self.toplevel is not None:
                self.toplevel.destroy()
                self.toplevel = None
