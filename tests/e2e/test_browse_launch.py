"""The run command and "..." in the real stub under Wine, as a person uses
them: what a package starts after a complete run (and what it does not),
the directory dialog's listing and the long path it hands back, new
directories, Cancel, and pictures of both dialogs.

The started program is e2e-launched.exe, packed into the archive: it
writes what it was started with to received.txt beside itself. Entries are
stored, which every build of the stub extracts."""
import os
import time
import unittest
import zipfile

from harness import (IDS, OFFER_FILE_SELECTION, RUN_CHECKBOX, SCREENSHOT_DIR, SHOW_RUN_CHECKBOX, START, STUB_DIR,
                     TARGET_EDIT, WineTestCase, package_header, wine_path, zip_archive)

CAPTION = "Starten"
READY = ("Ready", "Alle Files sind entpackt .")
BROWSE = IDS["IDC_BROWSE"]
SELECT = "Select extract directory"
DIR_PATH, DIR_LIST, NETWORK, NEW_DIR = IDS["IDC_DIRPATH"], IDS["IDC_DIRLIST"], IDS["IDC_NETWORK"], IDS["IDC_NEWDIR"]
NEW = "Unterverzeichnis erzeugen ..."
NEW_PARENT, NEW_NAME = IDS["IDC_NEWDIRPARENT"], IDS["IDC_NEWDIRNAME"]
CANNOT_CREATE = ("Fehler :", "Verzeichnis kann nicht erstellt werden ")
OK, CANCEL = 1, 2


def launched_program():
    with open(os.path.join(STUB_DIR, "e2e-launched.exe"), "rb") as f:
        return f.read()


def read_report(path, seconds=15):
    """received.txt as {key: value}, waiting for the started program; None
    when none came."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path):
            time.sleep(0.3)  # let it finish writing
            with open(path, "rb") as f:
                lines = f.read().decode("cp1252").splitlines()
            return dict(line.split("=", 1) for line in lines if "=" in line)
        time.sleep(0.2)
    return None


def windows_lower(path):
    return path.lower().replace("/", "\\")


class LaunchTest(WineTestCase):
    needs = ("qelp32.exe", "e2e-launched.exe")

    def setUp(self):
        super().setUp()
        # A blank in the target gives it a short form that differs.
        self.target = os.path.join(self.work, "Ziel Ordner")

    def launching_package(self, command):
        archive = zip_archive([("launched.exe", launched_program()), ("readme.txt", b"lies mich")], zipfile.ZIP_STORED)
        return self.package(header=package_header(SHOW_RUN_CHECKBOX | OFFER_FILE_SELECTION, CAPTION,
                                                  wine_path(self.target), command), archive=archive)

    def extract(self, app, untick=False):
        app.window(CAPTION)
        if untick:
            app.click(RUN_CHECKBOX)
            self.assertEqual(app.control(RUN_CHECKBOX)["check"], 0)
        app.click(START)
        box = app.msgbox()
        self.assertEqual((box["caption"], box["text"]), READY)
        app.click(OK)
        self.assertEqual(app.wait_exit(), 0)

    def test_a_complete_run_starts_the_command_with_the_target_put_in(self):
        package = self.launching_package('><launched.exe|eins "><readme.txt" /s')
        with self.run_program(package) as app:
            self.extract(app)
        report = read_report(os.path.join(self.target, "received.txt"))
        self.assertIsNotNone(report, "the program was not started")
        target = wine_path(self.target)
        # The program in the target is started by its short form; the
        # parameters are no path and stay as written.
        self.assertEqual(windows_lower(report["module"]), windows_lower(target + "\\launched.exe"))
        self.assertTrue(report["arg0"].endswith("\\launched.exe"), report["arg0"])
        # Its short form where Wine gives one: now and then, on a loaded
        # machine, Wine's GetShortPathNameA fails and the path stays long.
        if " " in report["arg0"]:
            self.assertEqual(windows_lower(report["arg0"]), windows_lower(target + "\\launched.exe"))
        self.assertEqual([report.get("arg%d" % i) for i in (1, 2, 3, 4)],
                         ["eins", target + "\\readme.txt", "/s", None])
        # It runs in the extractor's current directory, not in the target.
        self.assertEqual(windows_lower(report["directory"]), windows_lower(wine_path(self.work)))

    def test_a_quoted_target_reaches_the_program_as_one_argument(self):
        # "><" puts the target in with its trailing backslash; before a
        # quote that backslash is doubled, or the C runtime would take it
        # as an escaped quote and run the next argument into this one.
        package = self.launching_package('><launched.exe|"><" second')
        with self.run_program(package) as app:
            self.extract(app)
        report = read_report(os.path.join(self.target, "received.txt"))
        self.assertIsNotNone(report, "the program was not started")
        self.assertEqual([report.get("arg%d" % i) for i in (1, 2, 3)], [wine_path(self.target) + "\\", "second", None])

    def test_a_batch_file_given_a_target_cmd_would_run_is_not_started(self):
        self.target = os.path.join(self.work, "a&echo x")
        archive = zip_archive([("setup.bat", b"@echo off\r\necho started> \"%~dp0started.txt\"\r\n")],
                              zipfile.ZIP_STORED)
        package = self.package(header=package_header(SHOW_RUN_CHECKBOX | OFFER_FILE_SELECTION, CAPTION,
                                                     wine_path(self.target), "><setup.bat"), archive=archive)
        with self.run_program(package) as app:
            app.window(CAPTION)
            app.click(START)
            box = app.msgbox()
            self.assertEqual((box["caption"], box["text"]), READY)
            app.click(OK)
            # The program as it would have been started: its short form
            # where Wine gives one.
            box = app.msgbox()
            self.assertEqual(box["caption"], "Programm kann nicht gestartet werden .")
            self.assertTrue(box["text"].lower().endswith("\\setup.bat"), box["text"])
            app.click(OK)
            self.assertEqual(app.wait_exit(), 0)
        time.sleep(2)
        self.assertEqual(os.listdir(self.target), ["setup.bat"], "nothing was started")

    def test_a_program_that_is_not_there_is_not_reported(self):
        package = self.launching_package("><missing.exe|/s")
        with self.run_program(package) as app:
            self.extract(app)
        self.assertTrue(os.path.exists(os.path.join(self.target, "launched.exe")), "the run was complete")

    def test_an_unchecked_box_starts_nothing(self):
        package = self.launching_package("><launched.exe")
        with self.run_program(package) as app:
            self.extract(app, untick=True)
        self.assertTrue(os.path.exists(os.path.join(self.target, "launched.exe")), "the run was complete")
        self.assertIsNone(read_report(os.path.join(self.target, "received.txt"), seconds=3))


class BrowseTest(WineTestCase):

    def setUp(self):
        super().setUp()
        self.start = os.path.join(self.work, "Ziel")
        for name in ("Langer Ordnername/Innen", "!vorne"):
            os.makedirs(os.path.join(self.start, name))
        with open(os.path.join(self.start, "datei.txt"), "wb") as f:
            f.write(b"x")
        self.typed = wine_path(self.start)
        self.package_path = self.package(header=package_header(OFFER_FILE_SELECTION, CAPTION, self.typed),
                                         archive=zip_archive([("a.txt", b"a")], zipfile.ZIP_STORED))

    def listed(self, path):
        """How the dialog shows a directory: the drive as the listing gives
        it, every name as it is on disk, a backslash at the end."""
        return "z:" + wine_path(path)[2:] + "\\"

    def open_browser(self, app):
        app.window(CAPTION)
        app.click(BROWSE)
        app.window(SELECT)

    def entries(self, app):
        items, visible = app.items(DIR_LIST)
        self.assertTrue(visible)
        return items

    def enter(self, app, entry):
        texts = [text for text, _ in self.entries(app)]
        self.assertIn(entry, texts)
        app.step("dblclick", DIR_LIST, texts.index(entry))

    def test_double_click_and_ok_put_the_long_path_into_the_target(self):
        with self.run_program(self.package_path) as app:
            self.open_browser(app)
            self.assertEqual(app.text(DIR_PATH), self.listed(self.start))
            entries = self.entries(app)
            self.assertEqual(entries[0], ("[..]", True), "the parent first, selected")
            self.assertIn(("[Langer Ordnername]", False), entries)
            self.assertNotIn("[datei.txt]", [text for text, _ in entries], "no files")
            self.assertEqual(app.step("focus")["id"], DIR_LIST)
            self.enter(app, "[Langer Ordnername]")
            inner = os.path.join(self.start, "Langer Ordnername")
            app.step("wait-text", DIR_PATH, self.listed(inner))
            self.assertEqual(self.entries(app)[0], ("[..]", True))
            app.click(OK)
            app.window(CAPTION)
            self.assertEqual(app.text(TARGET_EDIT), self.listed(inner))

    def test_parent_and_cancel_leave_the_target_alone(self):
        with self.run_program(self.package_path) as app:
            self.open_browser(app)
            self.enter(app, "[..]")
            app.step("wait-text", DIR_PATH, self.listed(self.work))
            app.click(CANCEL)
            app.window(CAPTION)
            self.assertEqual(app.text(TARGET_EDIT), self.typed)

    def test_new_makes_nested_directories_and_lists_the_innermost(self):
        with self.run_program(self.package_path) as app:
            self.open_browser(app)
            app.click(NEW_DIR)
            app.window(NEW)
            self.assertEqual(app.text(NEW_PARENT), self.listed(self.start))
            self.assertEqual(app.step("focus")["id"], NEW_NAME)
            # A name the directory cannot have: an existing file's.
            app.step("set-text", NEW_NAME, "datei.txt")
            app.click(OK)
            box = app.msgbox()
            self.assertEqual((box["caption"], box["text"]), CANNOT_CREATE)
            app.click(OK)
            app.window(NEW)
            app.step("set-text", NEW_NAME, "eins\\zwei\\drei")
            app.click(OK)
            app.window(SELECT)
            innermost = os.path.join(self.start, "eins", "zwei", "drei")
            self.assertTrue(os.path.isdir(innermost))
            app.step("wait-text", DIR_PATH, self.listed(innermost))
            self.assertEqual(self.entries(app)[0], ("[..]", True))
            app.click(OK)
            app.window(CAPTION)
            self.assertEqual(app.text(TARGET_EDIT), self.listed(innermost))

    def test_the_network_button_leaves_the_listing_where_it_was(self):
        # Wine has no network to connect: the dialog answers with an error.
        with self.run_program(self.package_path) as app:
            self.open_browser(app)
            before = self.entries(app)
            app.click(NETWORK)
            app.window(SELECT)
            self.assertEqual(app.text(DIR_PATH), self.listed(self.start))
            self.assertEqual([text for text, _ in self.entries(app)], [text for text, _ in before])
            app.click(CANCEL)
            app.window(CAPTION)

    def test_pictures_of_both_dialogs(self):
        """Saved for a person to look at: the list with its icons and the
        highlight on the focused entry, and the new-directory dialog."""
        with self.run_program(self.package_path) as app:
            self.open_browser(app)
            self.enter(app, "[Langer Ordnername]")
            app.step("wait-text", DIR_PATH, self.listed(os.path.join(self.start, "Langer Ordnername")))
            time.sleep(0.5)
            self.assertIsNotNone(self.session.screenshot(os.path.join(SCREENSHOT_DIR, "browse-select.png"), window=SELECT))
            app.click(NEW_DIR)
            app.window(NEW)
            app.step("set-text", NEW_NAME, "Neuer Ordner")
            time.sleep(0.5)
            self.assertIsNotNone(self.session.screenshot(os.path.join(SCREENSHOT_DIR, "browse-new.png"), window=NEW))
            app.click(CANCEL)
            app.window(SELECT)
            app.click(CANCEL)


if __name__ == "__main__":
    unittest.main()
