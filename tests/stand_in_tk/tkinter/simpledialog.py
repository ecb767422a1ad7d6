from tkinter import TclError


def askstring(title, prompt, **options):
    raise TclError("no display: this Python has a stand-in tkinter, without Tk")
