#!/usr/bin/env python3
"""qelp-pack installed like any tool: `cmake --install` into a temporary
prefix, and the Debian package that CPack makes installed by dpkg into a
root of the test's own (this system's package database copied, so its
dependencies are checked against what is installed here, and nothing
outside the root is touched). Either way the installed qelp-pack finds the
installed stub beside itself (also after the prefix is moved), names it in
--help, packs with it, and `man qelp-pack` renders its manual.

Usage: install_test.py BUILD_DIR [unittest options]   (the host build tree)
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.path.abspath(sys.argv.pop(1))
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
CPACK = os.environ.get("CPACK_COMMAND", "cpack")
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILT_STUB = os.path.join(os.environ.get("QELP_STUB_DIR", os.path.join(REPO, "build", "stub")), "qelp32.exe")
STUB_SIZE = os.path.getsize(BUILT_STUB) if os.path.exists(BUILT_STUB) else 0
INSTALLED = ["bin/qelp-pack", "share/man/man1/qelp-pack.1.gz", "share/qelp32/qelp32.exe"]


def run(*args, env=None, ok=True):
    result = subprocess.run(args, env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if ok and result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), result.returncode, result.stdout,
                                                          result.stderr))
    return result


def files_below(root):
    return sorted(os.path.relpath(os.path.join(folder, name), root)
                  for folder, _, names in os.walk(root) for name in names)


class Installed(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(BUILT_STUB):
            self.skipTest(BUILT_STUB + " is missing: run scripts/build.sh")
        self.dir = tempfile.mkdtemp(prefix="qelp-install-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.src = os.path.join(self.dir, "src")
        os.makedirs(self.src)
        with open(os.path.join(self.src, "readme.txt"), "w") as f:
            f.write("installed\n")

    def assertWorksInstalled(self, prefix):
        """The qelp-pack under `prefix` uses the stub under it, and its
        manual renders from there."""
        tool, stub = os.path.join(prefix, "bin", "qelp-pack"), os.path.join(prefix, "share", "qelp32", "qelp32.exe")
        with open(stub, "rb") as f, open(BUILT_STUB, "rb") as built:
            self.assertEqual(f.read(), built.read(), "the stub the build made")
        self.assertIn("(default: %s)" % os.path.realpath(stub), run(tool, "--help").stdout)
        package = os.path.join(self.dir, "package.exe")
        run(tool, "-q", "-f", "-o", package, self.src + "/.")
        with open(package, "rb") as f, open(stub, "rb") as installed:
            self.assertEqual(f.read(STUB_SIZE), installed.read())
        self.assertIn("the stub can extract every entry", run(tool, "check", package).stdout)
        env = dict(os.environ, MANPATH=os.path.join(prefix, "share", "man"), MANWIDTH="80", MANPAGER="cat",
                   LC_ALL="C.UTF-8")
        manual = " ".join(run("man", "qelp-pack", env=env).stdout.split())  # as one line, blanks single
        self.assertTrue(manual.startswith("QELP-PACK(1) User Commands QELP-PACK(1) NAME qelp-pack - make, list, "
                                          "check and test self-extracting packages"), manual[:200])
        self.assertIn("--elevate The package asks for administrator rights", manual)

    def test_cmake_install_into_a_prefix_then_moved(self):
        prefix = os.path.join(self.dir, "prefix")
        run(CMAKE, "--install", BUILD, "--prefix", prefix)
        self.assertEqual(files_below(prefix), INSTALLED)
        self.assertWorksInstalled(prefix)
        moved = os.path.join(self.dir, "elsewhere", "tools")
        shutil.move(prefix, moved)
        self.assertWorksInstalled(moved)

    def test_debian_package_installs_with_dpkg_into_a_root_of_its_own(self):
        run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", os.path.join(self.dir, "deb"))
        deb, = glob.glob(os.path.join(self.dir, "deb", "*.deb"))
        fields = dict(line.split(": ", 1) for line in run("dpkg-deb", "-f", deb, "Package", "Depends", "Recommends")
                      .stdout.splitlines())
        self.assertEqual(fields["Package"], "qelp32")
        for library in ("libdeflate0", "libssl3", "zlib1g", "libc6"):
            self.assertIn(library, fields["Depends"])
        self.assertEqual(fields["Recommends"], "osslsigncode")
        listed = [line.split()[-1] for line in run("dpkg-deb", "-c", deb).stdout.splitlines()
                  if not line.startswith("d")]
        self.assertEqual(sorted(listed), ["./usr/" + path for path in INSTALLED])

        root = os.path.join(self.dir, "root")
        admin = os.path.join(root, "var", "lib", "dpkg")
        for folder in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(admin, folder))
        shutil.copy("/var/lib/dpkg/status", os.path.join(admin, "status"))
        installed = run("dpkg", "--instdir=" + root, "--admindir=" + admin, "--force-not-root", "-i", deb, ok=False)
        self.assertEqual(installed.returncode, 0, "\n".join(
            line for line in (installed.stdout + installed.stderr).splitlines() if "files list file" not in line))
        state = run("dpkg-query", "--admindir=" + admin, "-W", "-f=${Status} ${Version}", "qelp32").stdout
        self.assertEqual(state, "install ok installed 0.1")
        self.assertWorksInstalled(os.path.join(root, "usr"))

    def test_the_manual_names_every_option_of_help(self):
        help_text = run(os.path.join(BUILD, "qelp-pack"), "--help").stdout
        manual = open(os.path.join(REPO, "tools", "qelp-pack", "qelp-pack.1"), encoding="utf-8").read()
        manual = manual.replace("\\-", "-")
        options = set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*|-[a-zA-Z])\b", help_text))
        self.assertGreater(len(options), 30)
        self.assertEqual(sorted(o for o in options if o not in manual), [])


if __name__ == "__main__":
    unittest.main()
