#!/usr/bin/env python3
"""Checks the built stub image as Windows will see it: its size, PE32 i386
GUI form, the DLLs it imports (only kernel32 and msvcrt, which Windows
always takes from the system directory; every other library is loaded at
run time by full path, so a DLL planted beside a package is never looked
for), no local-header signature bytes, and its resources: the manifest
asking for no elevation and the 32 x 32, 16-colour icon MNICON."""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "scripts"))
from qelp_format import local_header_signature, stub_size  # noqa: E402

STUB = sys.argv.pop(1) if len(sys.argv) > 1 else "build/stub/qelp32.exe"
STUB_SIZE = int(sys.argv.pop(1)) if len(sys.argv) > 1 else stub_size()
IMPORTED_DLLS = ["kernel32.dll", "msvcrt.dll"]
DELAY_IMPORT_DIRECTORY = 13
RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        self.machine, nsections = struct.unpack_from("<HH", data, pe + 4)
        opt_size = struct.unpack_from("<H", data, pe + 20)[0]
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
        self.dirs = [struct.unpack_from("<II", data, opt + 96 + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(nsections):
            s = opt + opt_size + 40 * i
            vsize, va, rawsize, raw = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((va, max(vsize, rawsize), raw))

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError(f"rva {rva:#x} outside every section")

    def cstring(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def imported_dlls(self):
        rva = self.dirs[1][0]
        names = []
        while True:
            entry = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            if entry[3] == 0:
                return names
            names.append(self.cstring(entry[3]).lower())
            rva += 20

    def resources(self):
        """{(type, name): bytes}, with names as ints or upper-case strings."""
        base_rva = self.dirs[2][0]
        base = self.offset(base_rva)
        out = {}

        def name_of(entry_name):
            if entry_name & 0x80000000:
                at = base + (entry_name & 0x7FFFFFFF)
                n = struct.unpack_from("<H", self.data, at)[0]
                return self.data[at + 2:at + 2 + 2 * n].decode("utf-16-le").upper()
            return entry_name

        def walk(offset, path):
            named, ids = struct.unpack_from("<HH", self.data, base + offset + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, base + offset + 16 + 8 * i)
                key = path + [name_of(name)]
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF, key)
                else:
                    rva, size = struct.unpack_from("<II", self.data, base + target)
                    at = self.offset(rva)
                    out[(key[0], key[1])] = self.data[at:at + size]

        walk(0, [])
        return out


class StubImageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.data = open(STUB, "rb").read()
        cls.image = Image(cls.data)

    def test_exact_size_and_form(self):
        self.assertEqual(len(self.data), STUB_SIZE)
        self.assertEqual(self.image.machine, 0x14C)  # i386
        self.assertEqual(self.image.magic, 0x10B)    # PE32
        self.assertEqual(self.image.subsystem, 2)    # GUI

    def test_no_local_header_signature(self):
        self.assertEqual(self.data.find(local_header_signature()), -1)

    def test_imports_only_kernel32_and_msvcrt(self):
        self.assertEqual(sorted(self.image.imported_dlls()), IMPORTED_DLLS)
        # Delay-loaded DLLs would be looked for by bare name.
        self.assertEqual(self.image.dirs[DELAY_IMPORT_DIRECTORY], (0, 0))

    def test_manifest_runs_as_invoker(self):
        manifests = [v for (t, _), v in self.image.resources().items() if t == RT_MANIFEST]
        self.assertEqual(len(manifests), 1)
        self.assertIn(b'level="asInvoker"', manifests[0])
        self.assertIn(b"supportedOS", manifests[0])

    def test_icon_is_32_by_32_with_16_colours(self):
        res = self.image.resources()
        group = res[(RT_GROUP_ICON, "MNICON")]
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((kind, count), (1, 1))
        width, height, colours, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6)
        self.assertEqual((width, height, colours, bits), (32, 32, 16, 4))
        self.assertEqual(len(res[(RT_ICON, icon_id)]), size)

    def test_every_dialog_is_present(self):
        for name in ("MAINDIALOG", "FILEEXIST", "PASSWD", "DLGSEL", "DLGNEW"):
            self.assertIn((5, name), self.image.resources())


if __name__ == "__main__":
    unittest.main()
