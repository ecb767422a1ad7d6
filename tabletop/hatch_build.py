"""The table's version is the host's, read from the host's pyproject.toml beside this folder, so
that the version is written in one place and the table asks for exactly the modules it was
tested with."""

import tomllib
from pathlib import Path

from hatchling.metadata.plugin.interface import MetadataHookInterface


class HostVersion(MetadataHookInterface):
    def update(self, metadata):
        host = tomllib.loads((Path(self.root).parent / "pyproject.toml").read_text(encoding="utf-8"))["project"]
        metadata["version"] = host["version"]
        metadata["dependencies"] = [f"kordo=={host['version']}"]
