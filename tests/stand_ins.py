"""Stand-ins that the tests and the benchmarks share."""

import random
import sys
import types

HOST_MODULES = ("Gyrodesk", "Live_Graph")

# For a new interpreter: empty modules under the host's names, which Kordo's import needs.
STAND_IN = f"""
import sys, types
for name in {HOST_MODULES!r}:
    sys.modules[name] = types.ModuleType(name)
"""


def import_kordo():
    """Kordo, on empty host modules unless modules are registered under the host's names already."""
    for name in HOST_MODULES:
        sys.modules.setdefault(name, types.ModuleType(name))
    import Kordo

    return Kordo


class ObjectRandom:
    """Stands in for the module random around the same generator, which forces the object path."""

    def randint(self, a, b):
        return random.randint(a, b)
