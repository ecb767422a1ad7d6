"""A simulated single-zero roulette table that stands in for the host of the Kordo strategy.

`Desk(...).module()` and `Graphs(...).module()` are the two host modules; `hosted()` puts
them in place for Kordo. `python -m kordo_tabletop` plays, estimates and searches from the shell.
"""

import importlib

# typing.TYPE_CHECKING, without importing typing before the program can take a Ctrl+C.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from .clock import *
    from .desk import *
    from .graph import *
    from .hosting import *
    from .money import *
    from .positions import *
    from .records import *
    from .table import *

# The modules whose `__all__` the package exports, each imported at the first use of a name: `python -m
# kordo_tabletop` imports this package before its own code runs, which must see Ctrl+C during every import
# of the program.
_MODULES = ("clock", "desk", "graph", "hosting", "money", "positions", "records", "table")


def _exports() -> dict[str, object]:
    names: dict[str, object] = {}
    for home in _MODULES:
        module = importlib.import_module(f".{home}", __name__)
        names.update((name, getattr(module, name)) for name in module.__all__)
    return names


# Hidden from type checkers, which would take any name for one of these.
if not TYPE_CHECKING:

    def __getattr__(name: str) -> object:
        exports = _exports()
        if name == "__all__":
            value = sorted(exports)
        elif name in exports:
            value = exports[name]
        else:
            raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
        globals()[name] = value
        return value


def __dir__() -> list[str]:
    return sorted({*globals(), *_exports()})
