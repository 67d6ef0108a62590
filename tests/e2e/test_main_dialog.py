"""The main dialog of the real stub under Wine, as a person sees it: what a
package shows when it opens, which controls its header removes or hides,
the reports for an archive that cannot be read, and the ways out."""
import os
import shutil
import unittest

from harness import (CONFIRM_OVERWRITE, DISPLAY_LIST, DONT_OVERWRITE, EXIT, HIDE_OVERWRITE_CHOICE,
                     OFFER_FILE_SELECTION, OVERWRITE, OVERWRITE_FRAME, RUN_CHECKBOX, SELECTION_LIST,
                     SHOW_RUN_CHECKBOX, START_DONT_OVERWRITE, START_OVERWRITE, TARGET_EDIT, WineTestCase,
                     package_header, stub_path, wine_path, zip_archive)

DEFAULT_CAPTION = "Qelp32"
UNREADABLE = ("Fehler :", "Archiv kann nicht gelesen werden .")

# Archive order differs from the sorted order, case differs, a directory
# entry is listed as stored, and one name is a Windows-1252 byte string.
ENTRIES = [
    ("zeta.txt", b"z" * 100),
    ("Mitte.txt", b"m" * 10),
    ("docs/", b""),
    ("docs/readme.txt", b"read me\r\n" * 20),
    (b"\xfcber.txt", b"\xfc"),
    ("Alpha.txt", b"a"),
]
SORTED = ["Alpha.txt", "docs/", "docs/readme.txt", "Mitte.txt", "\u00fcber.txt", "zeta.txt"]

RADIO_GROUP = (OVERWRITE, DONT_OVERWRITE, CONFIRM_OVERWRITE, OVERWRITE_FRAME)


class MainDialogTest(WineTestCase):

    def test_package_shows_caption_directory_and_sorted_entries(self):
        caption = "Demo-Paket \u00e4\u00f6\u00fc"
        directory = "C:\\Programme\\Demo \u00df"
        package = self.package(header=package_header(SHOW_RUN_CHECKBOX | OFFER_FILE_SELECTION, caption,
                                                     directory, "readme.txt"),
                               archive=zip_archive(ENTRIES))
        with self.run_program(package) as app:
            app.window(caption)
            self.assertEqual(app.text(TARGET_EDIT), directory)
            # The focus is in the target field with all of it selected, so
            # that typing replaces it.
            self.assertEqual(app.step("focus")["id"], TARGET_EDIT)
            self.assertEqual(app.control(TARGET_EDIT)["sel"], "0,%d" % len(directory.encode("cp1252")))
            items, visible = app.items(SELECTION_LIST)
            self.assertTrue(visible)
            self.assertEqual(items, [(name, True) for name in SORTED])
            self.assertFalse(app.items(DISPLAY_LIST)[1])

    def test_header_settings_shape_the_dialog(self):
        # flags, run command -> list shown, checked overwrite button (None:
        # the group is gone), run check box (visible, checked)
        cases = [
            (OFFER_FILE_SELECTION | SHOW_RUN_CHECKBOX, "setup.exe", SELECTION_LIST, CONFIRM_OVERWRITE, (1, 1)),
            (0, "setup.exe", DISPLAY_LIST, CONFIRM_OVERWRITE, (0, 1)),
            (SHOW_RUN_CHECKBOX, "", DISPLAY_LIST, CONFIRM_OVERWRITE, (0, 0)),
            (OFFER_FILE_SELECTION | START_OVERWRITE, "", SELECTION_LIST, OVERWRITE, (0, 0)),
            (OFFER_FILE_SELECTION | START_DONT_OVERWRITE, "", SELECTION_LIST, DONT_OVERWRITE, (0, 0)),
            (OFFER_FILE_SELECTION | START_OVERWRITE | START_DONT_OVERWRITE, "", SELECTION_LIST,
             CONFIRM_OVERWRITE, (0, 0)),
            (OFFER_FILE_SELECTION | HIDE_OVERWRITE_CHOICE | START_OVERWRITE, "", SELECTION_LIST, None, (0, 0)),
        ]
        for flags, command, shown_list, checked, run_box in cases:
            with self.subTest(flags=hex(flags), command=command):
                package = self.package(header=package_header(flags, "Einstellungen", "C:\\Ziel", command),
                                       archive=zip_archive(ENTRIES))
                with self.run_program(package) as app:
                    app.window("Einstellungen")
                    hidden_list = DISPLAY_LIST if shown_list == SELECTION_LIST else SELECTION_LIST
                    shown_items, shown = app.items(shown_list)
                    hidden_items, hidden = app.items(hidden_list)
                    self.assertEqual((shown, hidden), (True, False))
                    self.assertEqual([name for name, _ in shown_items], SORTED)
                    # The selection list starts with every entry selected,
                    # shown or not; the display list's selection means nothing.
                    selection = shown_items if shown_list == SELECTION_LIST else hidden_items
                    self.assertTrue(all(selected for _, selected in selection))
                    for control in RADIO_GROUP:
                        state = app.control(control)
                        if checked is None:
                            self.assertEqual(state["exists"], 0, control)
                            continue
                        self.assertEqual(state["visible"], 1, control)
                        if control != OVERWRITE_FRAME:
                            self.assertEqual(state["check"], int(control == checked), control)
                    box = app.control(RUN_CHECKBOX)
                    self.assertEqual((box["visible"], box["check"]), run_box)
                    app.click(EXIT)
                    self.assertEqual(app.wait_exit(), 0)

    def test_no_header_uses_defaults_and_the_working_directory(self):
        package = self.package(archive=zip_archive(ENTRIES))
        start_dir = os.path.join(self.work, "Start Ordner")
        os.mkdir(start_dir)
        with self.run_program(package, start_dir) as app:
            app.window(DEFAULT_CAPTION)
            self.assertEqual(app.text(TARGET_EDIT), wine_path(start_dir))
            items, visible = app.items(SELECTION_LIST)
            self.assertEqual((visible, [name for name, _ in items]), (True, SORTED))
            self.assertEqual(app.control(CONFIRM_OVERWRITE)["check"], 1)
            self.assertEqual(app.control(RUN_CHECKBOX)["visible"], 0)

    def test_unreadable_archive_is_reported_then_the_dialog_opens(self):
        # The archive is walked once, also without a selection list.
        cases = [
            ("bare stub", None, b"", DEFAULT_CAPTION, 1),
            ("header, no archive", package_header(0, "Leer"), b"", "Leer", 1),
            ("header, foreign data", package_header(OFFER_FILE_SELECTION, "Fremd"), b"MZ not a zip" * 4,
             "Fremd", 1),
            ("only an end record", package_header(OFFER_FILE_SELECTION, "Ende"), zip_archive([]), "Ende", 1),
        ]
        for name, header, archive, caption, reports in cases:
            with self.subTest(name):
                if header is None:
                    package = os.path.join(self.work, "bare.exe")
                    shutil.copyfile(stub_path(), package)
                else:
                    package = self.package(header=header, archive=archive)
                with self.run_program(package) as app:
                    for _ in range(reports):
                        box = app.msgbox()
                        self.assertEqual((box["caption"], box["text"]), UNREADABLE)
                        self.assertEqual(box["buttons"], "1")
                        app.click(1)
                        app.step("wait-gone")
                    app.window(caption)
                    self.assertEqual(app.step("windows")["count"], 1, "no further message box")
                    self.assertEqual(app.items(SELECTION_LIST)[0], [])
                    self.assertEqual(app.items(DISPLAY_LIST)[0], [])
                    app.click(EXIT)
                    self.assertEqual(app.wait_exit(), 0)

    def test_exit_escape_and_close_box_end_with_code_0(self):
        cases = [
            ("Exit", ("click", EXIT)),
            ("Escape", ("key", "escape")),
            ("close box", ("close",)),
        ]
        package = self.package(header=package_header(OFFER_FILE_SELECTION, "Ende gut"),
                               archive=zip_archive(ENTRIES))
        for name, step in cases:
            with self.subTest(name), self.run_program(package) as app:
                app.window("Ende gut")
                app.step(*step)
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(os.listdir(self.work), ["package.exe"], "Exit extracts nothing")


if __name__ == "__main__":
    unittest.main()
