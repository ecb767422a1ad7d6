"""Shared fixtures: a recording stand-in for the host's modules, registered before Kordo is imported."""

import sys
import types

import pytest


class RecordingHost(types.ModuleType):
    """A host module whose every operation is recorded and answered from a script.

    `answers[name]` is a value, a callable taking the call's arguments, or an iterator
    of values; an operation without an answer returns None.
    """

    def __init__(self, name, log):
        super().__init__(name)
        self.log = log
        self.answers = {}

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)

        def operation(*args, **kwargs):
            self.log.append((name, args, kwargs) if kwargs else (name, args))
            answer = self.answers.get(name)
            if callable(answer):
                return answer(*args, **kwargs)
            if isinstance(answer, types.GeneratorType) or hasattr(answer, "__next__"):
                return next(answer)
            return answer

        operation.__name__ = name
        return operation

    def names(self):
        return [entry[0] for entry in self.log]


@pytest.fixture(scope="session")
def Kordo():
    log = []
    sys.modules.setdefault("Gyrodesk", RecordingHost("Gyrodesk", log))
    sys.modules.setdefault("Live_Graph", RecordingHost("Live_Graph", log))
    import Kordo

    return Kordo


@pytest.fixture
def host(Kordo, monkeypatch):
    """A fresh recording host bound as Kordo's Gyrodesk and Live_Graph; both share one log."""
    log = []
    desk = RecordingHost("Gyrodesk", log)
    graphs = RecordingHost("Live_Graph", log)
    desk.graphs = graphs
    monkeypatch.setattr(Kordo, "Gyrodesk", desk)
    monkeypatch.setattr(Kordo, "Live_Graph", graphs)
    return desk
