"""The package format and the dialogs' control ids for the Python side
(the image check, the interop and end-to-end tests), read from the one
place each is written: the stub size from CMakeLists.txt, the format's
constants from archive/package_format.h, the control ids from
dialogs/resource_ids.h; and the stub image's checksum, which the build
pads and the image check reads."""
import os
import re

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def _read(relative):
    with open(os.path.join(REPO, relative), encoding="utf-8") as f:
        return f.read()


def stub_size():
    """The stub's exact byte length. ctest passes it in QELP_STUB_SIZE;
    run by hand, it is read where the build takes it from."""
    if os.environ.get("QELP_STUB_SIZE"):
        return int(os.environ["QELP_STUB_SIZE"])
    return int(re.search(r"set\(QELP_STUB_SIZE (\d+)\)", _read("CMakeLists.txt")).group(1))


def format_constant(name):
    """A numeric constexpr of archive/package_format.h."""
    match = re.search(r"constexpr \w+ %s = (0x[0-9A-Fa-f]+|\d+);" % re.escape(name), _read("archive/package_format.h"))
    if not match:
        raise KeyError("no numeric constant %s in archive/package_format.h" % name)
    return int(match.group(1), 0)


def local_header_signature():
    """The four bytes that only a package's archive may hold."""
    return format_constant("LocalHeaderSignature").to_bytes(4, "little")


def pe_checksum(data, checksum_at):
    """The PE checksum of an image whose CheckSum field is at checksum_at:
    its 16-bit words added with the carries folded back in, that field
    left out, plus the image's length."""
    total = 0
    for i in range(0, len(data), 2):
        if i in (checksum_at, checksum_at + 2):
            continue
        total += data[i] | (data[i + 1] << 8 if i + 1 < len(data) else 0)
        total = (total & 0xFFFF) + (total >> 16)
    return ((total & 0xFFFF) + (total >> 16)) + len(data)


def control_ids():
    """{"IDC_START": 1, ...} from dialogs/resource_ids.h."""
    return {m.group(1): int(m.group(2)) for m in re.finditer(r"#define (IDC_\w+) (\d+)", _read("dialogs/resource_ids.h"))}


if __name__ == "__main__":
    # For shell scripts: `python3 scripts/qelp_format.py stub-size`.
    import sys
    if sys.argv[1:] == ["stub-size"]:
        print(stub_size())
    else:
        sys.exit("usage: qelp_format.py stub-size")
