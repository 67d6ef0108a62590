"""Real files of this machine to pack: package documentation (text, and
changelogs already gzipped), headers, programs. Only names that the stub
and Windows take as files of their own are chosen: printable ASCII without
the characters Windows refuses, no part ending in a dot or a space, no
device name, and no two names that Windows, which ignores case, would take
for one file or for a file and a folder.

Used by the end-to-end tests and the benchmarks; the choice is the same on
every run on one machine (sorted walks, fixed budgets)."""
import os
import re
import shutil

_DEVICE = re.compile(r"(con|prn|aux|nul|com[1-9]|lpt[1-9]|conin\$|conout\$)$", re.IGNORECASE)
_REFUSED = set('<>:"|?*\\')


class NameSet:
    """Names taken so far, folded to lower case as Windows compares them."""

    def __init__(self):
        self.files, self.folders = set(), set()

    def take(self, name, longest=120):
        """Whether `name` (relative, with "/") is a file Windows can hold
        beside the names taken so far; if so it is taken."""
        parts = name.split("/")
        if len(name) > longest or any(not 0x20 <= ord(c) < 0x7F or c in _REFUSED for c in name):
            return False
        if any(not part or part[-1] in ". " or _DEVICE.match(part.split(".")[0].rstrip(" ")) for part in parts):
            return False
        folded = name.lower().split("/")
        folders = ["/".join(folded[:i]) for i in range(1, len(folded))]
        file = "/".join(folded)
        if file in self.files or file in self.folders or any(folder in self.files for folder in folders):
            return False
        self.folders.update(folders)
        self.files.add(file)
        return True


def real_files(sources, programs=(), largest_program=2 << 20):
    """{name in the archive: path on this machine} for each (root, prefix,
    budget in bytes) of `sources`: the regular files below root (links are
    not followed), in sorted order, until their sizes reach the budget,
    named prefix + their path below root; then those of `programs` found
    on PATH and no larger than largest_program, named "bin/" + name."""
    chosen, names = {}, NameSet()
    for root, prefix, budget in sources:
        total = 0
        for folder, subfolders, files in os.walk(root):
            subfolders.sort()
            for file in sorted(files):
                path = os.path.join(folder, file)
                name = prefix + os.path.relpath(path, root).replace(os.sep, "/")
                if total >= budget:
                    break
                if os.path.islink(path) or not os.path.isfile(path) or not names.take(name):
                    continue
                chosen[name] = path
                total += os.path.getsize(path)
            if total >= budget:
                break
    for program in programs:
        path = shutil.which(program)
        if path and os.path.getsize(path) <= largest_program and names.take("bin/" + program):
            chosen["bin/" + program] = os.path.realpath(path)
    return chosen


def copy_tree(files, destination):
    """Copies {name: path} below destination; returns the bytes copied."""
    total = 0
    for name, path in files.items():
        target = os.path.join(destination, *name.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(path, target)
        total += os.path.getsize(target)
    return total
