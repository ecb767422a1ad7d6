"""Stand-ins for what Kordo needs where no host runs, which the tests and the benchmarks share: empty
host modules for its import, in this interpreter or in a new one, and a `random` that makes it play
on the interpreter's objects."""

import random
import sys
import types

from .hosting import HOST_NAMES

# For a new interpreter: empty modules under the host's names, which Kordo's import needs.
STAND_IN = f"""
import sys, types
for name in {HOST_NAMES!r}:
    sys.modules[name] = types.ModuleType(name)
"""


def import_kordo() -> types.ModuleType:
    """Kordo, on empty host modules unless modules are registered under the host's names already."""
    for name in HOST_NAMES:
        sys.modules.setdefault(name, types.ModuleType(name))
    import Kordo

    return Kordo


class ObjectRandom:
    """Stands in for the module random around the same generator, which forces the object path."""

    def randint(self, a: int, b: int) -> int:
        return random.randint(a, b)
