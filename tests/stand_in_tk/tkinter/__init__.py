"""A stand-in tkinter for a test Python that has no Tk (the embeddable Windows CPython): enough for
Kordo's import and for the table's window to find no display, as Tk without one does."""


class TclError(Exception):
    pass


class Misc:
    pass


class Tk(Misc):
    def __init__(self, *args, **kwargs):
        raise TclError("no display: this Python has a stand-in tkinter, without Tk")


class Toplevel(Misc):
    def __init__(self, *args, **kwargs):
        raise TclError("no display: this Python has a stand-in tkinter, without Tk")
