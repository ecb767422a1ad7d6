"""Putting a stand-in host in place for Kordo, which finds the host's modules by name."""

import importlib
import sys
import threading
import types
from collections.abc import Iterable, Iterator
from contextlib import contextmanager
from typing import Any, cast

from .clock import Clock

__all__ = ["hosted"]

HOST_NAMES = ("Gyrodesk", "Live_Graph")
# Kordo looks these up in its own namespace at every use, and every thread shares that namespace.
ROUTED = (*HOST_NAMES, "time")
_ABSENT = object()


def as_module(name: str, doc: str, source: object, operations: Iterable[str]) -> types.ModuleType:
    """A module whose attributes are the named operations of `source`."""
    module = types.ModuleType(name, doc)
    for operation in operations:
        setattr(module, operation, getattr(source, operation))
    return module


class _Route(types.ModuleType):
    """One of Kordo's names while hosted blocks run: every attribute comes from the module that the
    calling thread's innermost block gave, or, in a thread without a block, from what was bound before."""

    def __init__(self, name: str, before: object) -> None:
        super().__init__(name)
        self._before = before
        self._local = threading.local()

    def stack(self) -> list[object]:
        if not hasattr(self._local, "stack"):
            self._local.stack = []
        stack: list[object] = self._local.stack
        return stack

    def __getattr__(self, attribute: str) -> Any:
        stack = self.stack()
        target = stack[-1] if stack else self._before
        if target is _ABSENT:
            raise AttributeError(f"no {self.__name__} is hosted in this thread")
        return getattr(target, attribute)


class _Hosting:
    """The routes in Kordo's namespace, there from the first open block to the last."""

    def __init__(self) -> None:
        self.lock = threading.Lock()
        self.blocks = 0
        self.routes: dict[str, _Route] = {}
        self.before: dict[str, object] = {}

    def enter(self) -> tuple[types.ModuleType, dict[str, _Route]]:
        with self.lock:
            kordo = sys.modules.get("Kordo")
            if self.blocks == 0:
                kordo, self.before = _import_with_routes() if kordo is None else (kordo, _bound(kordo))
                self.routes = {name: _Route(name, self.before[name]) for name in ROUTED}
                for name, route in self.routes.items():
                    setattr(kordo, name, route)
            self.blocks += 1
            # Kordo stays imported while a block is open.
            return cast(types.ModuleType, kordo), self.routes

    def leave(self, kordo: types.ModuleType) -> None:
        with self.lock:
            self.blocks -= 1
            if self.blocks == 0:
                for name, value in self.before.items():
                    if value is _ABSENT:
                        vars(kordo).pop(name, None)
                    else:
                        setattr(kordo, name, value)
                self.routes, self.before = {}, {}


def _bound(kordo: types.ModuleType) -> dict[str, object]:
    return {name: vars(kordo).get(name, _ABSENT) for name in ROUTED}


def _import_with_routes() -> tuple[types.ModuleType, dict[str, object]]:
    """Kordo imported for the first time, and what a plain import would have bound in it."""
    registered = {name: sys.modules.get(name, _ABSENT) for name in HOST_NAMES}
    # The import binds whatever `import Gyrodesk` finds: let it find a route, never a block's own desk.
    sys.modules.update({name: _Route(name, _ABSENT) for name in HOST_NAMES})
    try:
        kordo = importlib.import_module("Kordo")
    finally:
        for name, module in registered.items():
            if module is _ABSENT:
                sys.modules.pop(name, None)
            else:
                sys.modules[name] = cast(types.ModuleType, module)
    return kordo, {**registered, "time": kordo.time}


_hosting = _Hosting()


@contextmanager
def hosted(gyrodesk: object, live_graph: object, clock: Clock) -> Iterator[types.ModuleType]:
    """Kordo, playing on these host modules and this clock in the calling thread until the block ends.

    Blocks may run in several threads at once, each thread's calls going to its own block's
    host, and may nest. When the last block ends, Kordo's names are bound exactly as before
    the first; after the import that the first block made, that is what the import would
    have found (nothing, where no host module was registered).
    """
    kordo, routes = _hosting.enter()
    for name, module in zip(ROUTED, (gyrodesk, live_graph, clock)):
        routes[name].stack().append(module)
    try:
        yield kordo
    finally:
        for name in ROUTED:
            routes[name].stack().pop()
        _hosting.leave(kordo)
