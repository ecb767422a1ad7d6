"""The parts of a Windows PE file that the Windows build needs, read with the standard library.

    python pe.py def python312.dll > python312.def     the DLL's exports as a module-definition file
    python pe.py imports MODULE.pyd ...                    the DLLs each file imports, one per line
    python pe.py check ALLOWED MODULE.pyd ...              fails naming each import not in ALLOWED

ALLOWED is a comma-separated list of DLL names; "api-ms-win-crt-*" matches the prefix.
"""

import struct
import sys


class Image:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        self.path = path
        if self.data[:2] != b"MZ":
            raise SystemExit(f"{path}: not a PE file")
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise SystemExit(f"{path}: not a PE file")
        machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", self.data, pe + 4)
        self.machine = machine
        optional = pe + 24
        magic = struct.unpack_from("<H", self.data, optional)[0]
        if magic != 0x20B:
            raise SystemExit(f"{path}: not a 64-bit PE file")
        self.directories = [struct.unpack_from("<II", self.data, optional + 112 + 8 * i) for i in range(16)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            entry = struct.unpack_from("<8sIIIIIIHHI", self.data, table + 40 * i)
            _, vsize, vaddr, rsize, raddr, _, _, _, _, flags = entry
            self.sections.append((vaddr, max(vsize, rsize), raddr, bool(flags & 0x20000000)))

    def offset(self, rva):
        for vaddr, size, raddr, _ in self.sections:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + raddr
        raise SystemExit(f"{self.path}: address {rva:#x} is in no section")

    def string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def exports(self):
        """The DLL's name and its exported names, each with whether it is data (in no code section)."""
        rva, size = self.directories[0]
        if not size:
            return "", []
        at = self.offset(rva)
        name, _, _, count, functions, names, ordinals = struct.unpack_from("<IIIIIII", self.data, at + 12)
        found = []
        for i in range(count):
            export = self.string(struct.unpack_from("<I", self.data, self.offset(names) + 4 * i)[0])
            ordinal = struct.unpack_from("<H", self.data, self.offset(ordinals) + 2 * i)[0]
            target = struct.unpack_from("<I", self.data, self.offset(functions) + 4 * ordinal)[0]
            found.append((export, not any(code and vaddr <= target < vaddr + size
                                          for vaddr, size, _, code in self.sections)))
        return self.string(name), found

    def imports(self):
        rva, size = self.directories[1]
        found = []
        at = self.offset(rva) if size else None
        while at is not None:
            entry = struct.unpack_from("<IIIII", self.data, at)
            if not any(entry):
                break
            found.append(self.string(entry[3]))
            at += 20
        return found


def main(argv):
    if len(argv) == 2 and argv[0] == "def":
        image = Image(argv[1])
        name, exports = image.exports()
        print(f"LIBRARY {name}\nEXPORTS")
        for export, data in exports:
            print(f"{export} DATA" if data else export)
    elif len(argv) >= 2 and argv[0] == "imports":
        for path in argv[1:]:
            for dll in Image(path).imports():
                print(f"{path}: {dll}")
    elif len(argv) >= 3 and argv[0] == "check":
        allowed = [name.lower() for name in argv[1].split(",")]

        def fits(dll):
            dll = dll.lower()
            return any(dll.startswith(name[:-1]) if name.endswith("*") else dll == name for name in allowed)

        refused = [(path, dll) for path in argv[2:] for dll in Image(path).imports() if not fits(dll)]
        for path, dll in refused:
            print(f"{path} imports {dll}, which is neither the interpreter's nor the system's", file=sys.stderr)
        return 1 if refused else 0
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
