"""DLLs planted beside a package, under names that Windows or Wine looks
for in a program's folder, with Wine told to prefer such native copies:
the stub loads none of them through start-up, its dialog and Exit, nor
through browsing, a new directory, the network button, extraction and the
launch of the run command. A control program that loads them by bare name
must load them all, or the test could not see planting at all. A planted DLL leaves NAME.dll.loaded
beside itself when a process maps it.

Without user32 the stub can show nothing: it ends at once with exit code 1."""
import glob
import os
import shutil
import subprocess
import time
import unittest
import zipfile

from harness import (EXIT, IDS, OFFER_FILE_SELECTION, SELECTION_LIST, SHOW_RUN_CHECKBOX, START, STUB_DIR,
                     TARGET_EDIT, WineTestCase, package_header, wine_path, zip_archive)

PLANTED_DIR = os.path.join(STUB_DIR, "planted")
PLANTED = ["version", "uxtheme", "mpr", "comctl32", "cryptbase", "dwmapi", "winmm"]
PREFER_NATIVE = ",".join(PLANTED) + "=n,b"


class PlantedDllTest(WineTestCase):
    needs = ("qelp32.exe", "e2e-launched.exe", "planted/planted-control.exe") + tuple(
        "planted/%s.dll" % name for name in PLANTED)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Wine starts its own services with the first program of a session,
        # in that program's environment: start them before any case changes it.
        cls.wine(["cmd", "/c", "exit"])
        cls.session.env["WINEDLLOVERRIDES"] += ";" + PREFER_NATIVE

    @classmethod
    def wine(cls, command, overrides="", **options):
        env = dict(cls.session.env)
        env["WINEDLLOVERRIDES"] += overrides
        return subprocess.run(["wine"] + command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=60, **options).returncode

    def plant(self):
        for name in PLANTED:
            shutil.copy(os.path.join(PLANTED_DIR, name + ".dll"), self.work)

    def markers(self):
        return sorted(os.path.basename(path) for path in glob.glob(os.path.join(self.work, "*.loaded")))

    def test_control_program_loads_every_planted_dll(self):
        self.plant()
        control = shutil.copy(os.path.join(PLANTED_DIR, "planted-control.exe"), self.work)
        names = [name + ".dll" for name in PLANTED]
        loaded = self.wine([control] + names, cwd=self.work)
        self.assertEqual(self.markers(), sorted(name + ".loaded" for name in names))
        self.assertEqual(loaded, len(names))

    def test_stub_loads_none_through_dialog_and_exit(self):
        self.plant()
        package = self.package(header=package_header(OFFER_FILE_SELECTION, "Gepflanzt"),
                               archive=zip_archive([("a.txt", b"a"), ("b.txt", b"b")]))
        with self.run_program(package) as app:
            app.window("Gepflanzt")
            self.assertEqual([name for name, _ in app.items(SELECTION_LIST)[0]], ["a.txt", "b.txt"])
            app.click(EXIT)
            self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(self.markers(), [])

    def test_stub_loads_none_through_browsing_extraction_and_launch(self):
        self.plant()
        with open(os.path.join(STUB_DIR, "e2e-launched.exe"), "rb") as f:
            program = f.read()
        target = os.path.join(self.work, "Ziel")
        package = self.package(header=package_header(SHOW_RUN_CHECKBOX | OFFER_FILE_SELECTION, "Gepflanzt",
                                                     wine_path(target), "><launched.exe"),
                               archive=zip_archive([("launched.exe", program)], zipfile.ZIP_STORED))
        with self.run_program(package) as app:
            app.window("Gepflanzt")
            app.click(IDS["IDC_BROWSE"])
            app.window("Select extract directory")
            app.click(IDS["IDC_NETWORK"])
            app.window("Select extract directory")
            app.click(IDS["IDC_NEWDIR"])
            app.window("Unterverzeichnis erzeugen ...")
            app.step("set-text", IDS["IDC_NEWDIRNAME"], "Ziel")
            app.click(1)
            app.window("Select extract directory")
            app.click(1)
            app.window("Gepflanzt")
            self.assertEqual(app.text(TARGET_EDIT).lower(), wine_path(target).lower() + "\\")
            app.click(START)
            app.msgbox("Ready")
            app.click(1)
            self.assertEqual(app.wait_exit(), 0)
        report = os.path.join(target, "received.txt")
        deadline = time.monotonic() + 15
        while not os.path.exists(report) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertTrue(os.path.exists(report), "the run command was started")
        self.assertEqual(self.markers(), [])

    def test_stub_without_user32_ends_with_exit_code_1(self):
        package = self.package(header=package_header(OFFER_FILE_SELECTION, "Ohne user32"),
                               archive=zip_archive([("a.txt", b"a")]))
        self.assertEqual(self.wine([package], overrides=";user32=d", cwd=self.work), 1)


if __name__ == "__main__":
    unittest.main()
