#!/usr/bin/env python3
"""Checks the built stub image as Windows will see it: its size, PE32 i386
GUI form, the DLLs it imports (only kernel32 and msvcrt, which Windows
always takes from the system directory; every other library is loaded at
run time by full path, so a DLL planted beside a package is never looked
for), no local-header signature bytes, headers that tell the truth about
the sections (one after the other with no gap, the resource section last,
SizeOfImage, the resource directory, the checksum), and its resources: the
dialogs, the icon MNICON whose images are all there, and a manifest that
asks for no elevation with room left to ask for it.

ImageChecks holds what every stub must pass, the built one and those
qelp-pack rewrites with an author's icon, version information or
--elevate (tests/packer/resources_test.py runs them on those).

Usage: check_stub_image.py [STUB [STUB_SIZE]] [unittest options]
"""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "scripts"))
from qelp_format import local_header_signature, pe_checksum, stub_size  # noqa: E402

IMPORTED_DLLS = ["kernel32.dll", "msvcrt.dll"]
RESOURCE_DIRECTORY, DELAY_IMPORT_DIRECTORY = 2, 13
RT_ICON, RT_DIALOG, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 5, 14, 16, 24
LEVELS = ("asInvoker", "highestAvailable", "requireAdministrator")


def align(n, alignment):
    return (n + alignment - 1) // alignment * alignment


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        self.machine, nsections = struct.unpack_from("<HH", data, pe + 4)
        opt_size = struct.unpack_from("<H", data, pe + 20)[0]
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        self.section_alignment, self.file_alignment = struct.unpack_from("<II", data, opt + 32)
        self.size_of_image, self.size_of_headers = struct.unpack_from("<II", data, opt + 56)
        self.checksum_at = opt + 64
        self.checksum = struct.unpack_from("<I", data, self.checksum_at)[0]
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
        self.dirs = [struct.unpack_from("<II", data, opt + 96 + 8 * i) for i in range(16)]
        self.sections = []  # (name, virtual address, virtual size, raw size, raw offset)
        for i in range(nsections):
            s = opt + opt_size + 40 * i
            name = data[s:s + 8].rstrip(b"\0").decode("ascii")
            vsize, va, rawsize, raw = struct.unpack_from("<IIII", data, s + 8)
            self.sections.append((name, va, vsize, rawsize, raw))

    def offset(self, rva):
        for _, va, vsize, rawsize, raw in self.sections:
            if va <= rva < va + max(vsize, rawsize):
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
        """{(type, name): bytes}, with names as ints or upper-case strings.
        Every piece must lie inside the resource directory's extent."""
        base_rva, size = self.dirs[RESOURCE_DIRECTORY]
        base = self.offset(base_rva)
        out = {}

        def inside(offset, length):
            if offset + length > size:
                raise ValueError(f"resource bytes at {offset:#x}+{length} beyond the directory's {size} bytes")

        def name_of(entry_name):
            if entry_name & 0x80000000:
                at = entry_name & 0x7FFFFFFF
                n = struct.unpack_from("<H", self.data, base + at)[0]
                inside(at, 2 + 2 * n)
                return self.data[base + at + 2:base + at + 2 + 2 * n].decode("utf-16-le").upper()
            return entry_name

        def walk(offset, path):
            inside(offset, 16)
            named, ids = struct.unpack_from("<HH", self.data, base + offset + 12)
            inside(offset, 16 + 8 * (named + ids))
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, base + offset + 16 + 8 * i)
                key = path + [name_of(name)]
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF, key)
                else:
                    inside(target, 16)
                    rva, length = struct.unpack_from("<II", self.data, base + target)
                    inside(rva - base_rva, length)
                    out[(key[0], key[1])] = self.data[self.offset(rva):self.offset(rva) + length]

        walk(0, [])
        return out

    def manifest(self):
        manifests = [v for (t, _), v in self.resources().items() if t == RT_MANIFEST]
        if len(manifests) != 1:
            raise ValueError(f"{len(manifests)} manifests")
        return manifests[0].decode("utf-8")

    def icon_frames(self):
        """[(width, height, bits, bytes)] of the icon group MNICON, each
        checked against the RT_ICON it names."""
        res = self.resources()
        group = res[(RT_GROUP_ICON, "MNICON")]
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        if (reserved, kind) != (0, 1) or len(group) != 6 + 14 * count:
            raise ValueError("MNICON is no icon directory")
        frames = []
        for i in range(count):
            width, height, _, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            image = res[(RT_ICON, icon_id)]
            if len(image) != size:
                raise ValueError(f"icon {icon_id}: {len(image)} bytes, the group says {size}")
            frames.append((width or 256, height or 256, bits, image))
        return frames


class ImageChecks:
    """What every stub must be; a test class sets `data` to its bytes and
    `image` to Image(data); and, for a signed package, `checksummed` to the
    whole package, whose checksum the signer sets."""
    data = b""
    image = None
    checksummed = None

    def test_exact_size_and_form(self):
        self.assertEqual(len(self.data), stub_size())
        self.assertEqual(self.image.machine, 0x14C)  # i386
        self.assertEqual(self.image.magic, 0x10B)    # PE32
        self.assertEqual(self.image.subsystem, 2)    # GUI

    def test_no_local_header_signature(self):
        self.assertEqual(self.data.find(local_header_signature()), -1)

    def test_imports_only_kernel32_and_msvcrt(self):
        self.assertEqual(sorted(self.image.imported_dlls()), IMPORTED_DLLS)
        # Delay-loaded DLLs would be looked for by bare name.
        self.assertEqual(self.image.dirs[DELAY_IMPORT_DIRECTORY], (0, 0))

    def test_sections_follow_one_another_and_resources_come_last(self):
        """Authenticode hashes the sections in file order and then what
        follows the last: a gap between them would go unhashed."""
        image = self.image
        file_end, memory_end = image.size_of_headers, align(image.size_of_headers, image.section_alignment)
        for name, va, vsize, rawsize, raw in image.sections:
            with self.subTest(section=name):
                self.assertEqual(va, memory_end, "starts where the previous one ends in memory")
                memory_end = align(va + vsize, image.section_alignment)
                if rawsize:
                    self.assertEqual(raw, file_end, "starts where the previous one ends in the file")
                    self.assertEqual(rawsize, align(min(vsize, rawsize), image.file_alignment))
                    file_end = raw + rawsize
        self.assertEqual(image.size_of_image, memory_end)
        self.assertLessEqual(file_end, len(self.data))
        self.assertEqual(self.data[file_end:], bytes(len(self.data) - file_end), "zeros behind the last section")
        name, va, vsize, _, _ = image.sections[-1]
        self.assertEqual((name, image.dirs[RESOURCE_DIRECTORY]), (".rsrc", (va, vsize)))

    def test_checksum_is_true(self):
        whole = self.checksummed or self.data
        self.assertEqual(self.image.checksum, pe_checksum(whole, self.image.checksum_at))

    def test_every_dialog_is_present(self):
        for name in ("MAINDIALOG", "FILEEXIST", "PASSWD", "DLGSEL", "DLGNEW"):
            self.assertIn((RT_DIALOG, name), self.image.resources())

    def test_manifest_names_one_level_and_the_supported_systems(self):
        manifest = self.image.manifest()
        self.assertEqual(sum(manifest.count('level="%s"' % level) for level in LEVELS), 1)
        self.assertIn("supportedOS", manifest)

    def test_icon_images_are_all_there(self):
        self.assertGreater(len(self.image.icon_frames()), 0)


class StubImageTest(ImageChecks, unittest.TestCase):
    """The stub as the build made it."""
    path = "build/stub/qelp32.exe"

    @classmethod
    def setUpClass(cls):
        cls.data = open(cls.path, "rb").read()
        cls.image = Image(cls.data)

    def test_manifest_runs_as_invoker_with_room_to_ask_for_more(self):
        manifest = self.image.manifest()
        self.assertIn('level="asInvoker"' + " " * (1 + len("requireAdministrator") - len("asInvoker")), manifest)

    def test_icon_is_32_by_32_with_16_colours(self):
        (width, height, bits, image), = self.image.icon_frames()
        self.assertEqual((width, height, bits), (32, 32, 4))

    def test_no_version_information(self):
        self.assertNotIn(RT_VERSION, [t for t, _ in self.image.resources()])


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        StubImageTest.path = sys.argv.pop(1)
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        os.environ["QELP_STUB_SIZE"] = sys.argv.pop(1)
    unittest.main()
