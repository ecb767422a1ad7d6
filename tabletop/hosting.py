"""Putting a stand-in host in place for Kordo, which finds the host's modules by name."""

import importlib
import sys
import types
from contextlib import contextmanager

HOST_NAMES = ("Gyrodesk", "Live_Graph")


def as_module(name: str, doc: str, source, operations) -> types.ModuleType:
    """A module whose attributes are the named operations of `source`."""
    module = types.ModuleType(name, doc)
    for operation in operations:
        setattr(module, operation, getattr(source, operation))
    return module


@contextmanager
def hosted(gyrodesk, live_graph, clock):
    """Kordo, playing on these host modules and this clock until the block ends.

    The modules are registered under the host's names for the first import of Kordo,
    and rebound in Kordo's namespace for every later one; all is put back afterwards.
    """
    hosts = dict(zip(HOST_NAMES, (gyrodesk, live_graph)))
    registered = {name: sys.modules.get(name) for name in hosts}
    sys.modules.update(hosts)
    try:
        kordo = importlib.import_module("Kordo")
        bound = {name: getattr(kordo, name) for name in (*HOST_NAMES, "time")}
        try:
            kordo.Gyrodesk, kordo.Live_Graph, kordo.time = gyrodesk, live_graph, clock
            yield kordo
        finally:
            for name, value in bound.items():
                setattr(kordo, name, value)
    finally:
        for name, module in registered.items():
            if module is None:
                sys.modules.pop(name, None)
            else:
                sys.modules[name] = module
