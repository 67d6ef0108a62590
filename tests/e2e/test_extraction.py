"""Start in the real stub under Wine, as a person uses it: what lands on
disk, what the program asks and reports on the way, and what it refuses.
Archives from Python's zipfile, Info-ZIP zip, 7-Zip and qelp-pack, stored
and deflated."""
import functools
import hashlib
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile

from harness import (CONFIRM_OVERWRITE, DONT_OVERWRITE, EXIT, IDS, OFFER_FILE_SELECTION, OVERWRITE, PACKER,
                     SCREENSHOT_DIR, SELECTION_LIST, START, STATUS_LINE, TARGET_EDIT, TEXT_CODEC, WINEPREFIX,
                     Throttle, WineTestCase, check_byte_passes, files_under, pack, package_header, process_of,
                     wine_path, write_package, zip_archive)
from real_files import real_files

CAPTION = "Entpacken"
READY = ("Ready", "Alle Files sind entpackt .")
FAILED = ("Fehler :", "Das selektierte File kann nicht entpackt werden .")
FAILED_STATUS = "The selected file(s) couldn't get extracted"
CANNOT_OPEN = "File kann nicht ge\u00f6ffnet werden ."

QUESTION = "File \u00fcberschreiben ..."
QUESTION_TEXT = "...existiert schon , \u00fcberschreiben ?"
QUESTION_EDIT, DONT_ASK_AGAIN = IDS["IDC_QUESTION"], IDS["IDC_DONTASKAGAIN"]
YES, NO = ("click", 1), ("click", 2)  # IDOK "Ja", IDCANCEL "Nein"
TICK = ("click", DONT_ASK_AGAIN)
PASSWORD = "Passwort eingeben ..."
PASSWORD_EDIT, PASSWORD_OK = IDS["IDC_PASSWORD"], 1
RADIOS = (OVERWRITE, DONT_OVERWRITE, CONFIRM_OVERWRITE)


def pseudo_random(size, seed):
    out = b"".join(hashlib.sha256(b"%s %d" % (seed, i)).digest() for i in range(size // 32 + 1))
    return out[:size]


# More than one 32 KiB copy chunk, an empty file, nested folders, case kept.
ASCII_TREE = {
    "readme.txt": b"Bitte lesen.\r\n" * 30,
    "sub/deeper/data.bin": pseudo_random(40000, b"data"),
    "empty.txt": b"",
    "Docs/Notes.TXT": b"notes\r\n",
}
# A Windows-1252 name (an ANSI tool's; zip and 7z on Linux write UTF-8).
TREE = dict(ASCII_TREE, **{"\u00fcber.txt": b"\xfc" * 3})


def write_tree(root, tree, mtime=1600000000):
    """The files on disk, all with one modification time (Info-ZIP takes the
    check byte of an encrypted entry from it)."""
    for name, data in tree.items():
        path = os.path.join(root, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (mtime, mtime))


# Writers: (source folder, names in archive order, output, password) write
# the output: a ZIP archive, or for qelp-pack (makes_package) the whole
# package, whose path it returns.
def python_zipfile(source, names, output, password=None):
    assert password is None, "zipfile does not encrypt"
    entries = []
    for name in names:
        with open(os.path.join(source, *name.split("/")), "rb") as f:
            entries.append((name if name.isascii() else name.encode(TEXT_CODEC), f.read()))
    with open(output, "wb") as f:
        f.write(zip_archive(entries, zipfile.ZIP_STORED))


def infozip(source, names, output, password=None, level=0):
    # -D: no folder entries; -X: no extra attributes.
    subprocess.run(["zip", "-q", "-%d" % level, "-D", "-X"] + (["-P", password] if password else []) + [output] +
                   names, cwd=source, check=True)


def sevenzip(source, names, output, password=None, level=0):
    # Given the files alone, 7-Zip writes no folder entries.
    subprocess.run(["7z", "a", "-bd", "-bso0", "-tzip", "-mx=%d" % level] + (["-mm=Deflate"] if level else []) +
                   (["-mem=ZipCrypto", "-p" + password] if password else []) + [output] + names,
                   cwd=source, check=True, stdout=subprocess.DEVNULL)


def qelp_pack(source, names, output, password=None, level=0):
    del names  # the whole folder, as a user packs it
    return pack(output, [source + "/."], "--level", str(level), "--caption", CAPTION,
                *(["-P", password] if password else []))


qelp_pack.makes_package = True


def deflating(writer, level=9):
    """The writer at a deflating level."""
    at_level = functools.partial(writer, level=level)
    at_level.makes_package = getattr(writer, "makes_package", False)
    return at_level


def real_tree():
    """About 3 MB of this machine's package documentation and five of its
    programs: {name: contents}."""
    files = real_files([("/usr/share/doc", "doc/", 3 << 20)], programs=("zip", "unzip", "gzip", "sed", "tar"))
    tree = {}
    for name, path in files.items():
        with open(path, "rb") as f:
            tree[name] = f.read()
    return tree


def archive_names(package):
    """Entry names in archive order, as the stub reads them (Windows-1252
    unless the writer marked them UTF-8)."""
    with zipfile.ZipFile(package) as z:
        return [i.filename if i.flag_bits & 0x800 else i.orig_filename.encode("cp437").decode(TEXT_CODEC)
                for i in z.infolist()]


class ExtractionTest(WineTestCase):

    def setUp(self):
        super().setUp()
        self.target = os.path.join(self.work, "Ziel \u00e4")

    def windows_target(self, name=""):
        return wine_path(self.target) + ("\\" + name.replace("/", "\\") if name else "")

    def targeted_package(self, archive):
        """The stub with a header that offers the selection and names the
        target, and the archive."""
        return self.package(header=package_header(OFFER_FILE_SELECTION, CAPTION, self.windows_target()),
                            archive=archive)

    def stored_package(self, entries):
        """A package of a stored ZIP of (name, data)."""
        return self.targeted_package(zip_archive(entries, zipfile.ZIP_STORED))

    def written_package(self, writer, tree, password=None):
        """A package of tree made by writer, in a folder of its own; its
        target is typed, not given."""
        folder = tempfile.mkdtemp(dir=self.work)
        source = os.path.join(folder, "src")
        write_tree(source, tree)
        package = os.path.join(folder, "package.exe")
        if getattr(writer, "makes_package", False):
            return writer(source, sorted(tree), package, password)
        archive = os.path.join(folder, "archive.zip")
        writer(source, sorted(tree), archive, password)
        with open(archive, "rb") as f:
            return write_package(package, header=package_header(OFFER_FILE_SELECTION, CAPTION), archive=f.read())

    def fresh_target(self):
        shutil.rmtree(self.target, ignore_errors=True)

    def open_and_type_target(self, app, text=None):
        app.window(CAPTION)
        app.step("set-text", TARGET_EDIT, self.windows_target() if text is None else text)

    def extracted(self):
        return files_under(self.target)

    def answer(self, app, expected):
        """The message box (caption, text) that has to come next, answered OK."""
        box = app.msgbox()
        self.assertEqual((box["caption"], box["text"]), expected)
        app.click(1)
        app.step("wait-gone")

    def failure_report(self, app, still_selected):
        """The end of a run that left entries selected: the report, then the
        status line; the entries not extracted stay selected."""
        self.answer(app, FAILED)
        app.window(CAPTION)
        app.step("wait-text", STATUS_LINE, FAILED_STATUS)
        app.wait_handled()
        self.assertEqual(self.selected(app), still_selected)

    def exit_program(self, app):
        app.click(EXIT)
        self.assertEqual(app.wait_exit(), 0)

    def checked_radio(self, app):
        checked = [button for button in RADIOS if app.control(button)["check"]]
        self.assertEqual(len(checked), 1, checked)
        return checked[0]

    def selected(self, app):
        return {text for text, selected in app.items(SELECTION_LIST)[0] if selected}

    def test_extract_all_from_each_writer(self):
        cases = [
            ("zipfile, with a Windows-1252 name", python_zipfile, TREE),
            ("Info-ZIP zip -0", infozip, ASCII_TREE),
            ("7-Zip -mx=0", sevenzip, ASCII_TREE),
            ("qelp-pack --level 0", qelp_pack, TREE),
        ]
        for name, writer, tree in cases:
            with self.subTest(name):
                self.fresh_target()
                package = self.written_package(writer, tree)
                last = archive_names(package)[-1]
                with self.run_program(package) as app:
                    self.open_and_type_target(app)
                    self.assertEqual(app.click(START)["caption"], "Ready")
                    box = app.msgbox()
                    self.assertEqual((box["caption"], box["text"]), READY)
                    # Behind the report the status line still names the
                    # last file written, in its backslash form.
                    app.window(CAPTION)
                    self.assertEqual(app.text(STATUS_LINE), "Extracting: " + self.windows_target(last))
                    self.assertEqual(self.selected(app), set())
                    self.answer(app, READY)
                    self.assertEqual(app.wait_exit(), 0, "the dialog closes after a complete run")
                files, _ = self.extracted()
                self.assertEqual(files, tree)

    def test_real_files_deflated_by_each_writer(self):
        """A few MB of real files, text and programs, deflated: what the
        stub writes is byte for byte what was packed, and qelp-pack test,
        which runs the stub's decoder on Linux, passes the same package."""
        tree = real_tree()
        self.assertGreater(sum(map(len, tree.values())), 3 << 20)
        self.assertIn("bin/zip", tree)
        cases = [
            ("Info-ZIP zip -9", deflating(infozip)),
            ("7-Zip -mx=9 (Deflate)", deflating(sevenzip)),
            ("qelp-pack --level 9 (its default)", deflating(qelp_pack)),
        ]
        for name, writer in cases:
            with self.subTest(name):
                self.fresh_target()
                package = self.written_package(writer, tree)
                with zipfile.ZipFile(package) as z:
                    methods = {i.compress_type for i in z.infolist()}
                    self.assertEqual(len(z.infolist()), len(tree))
                self.assertIn(zipfile.ZIP_DEFLATED, methods)
                tested = subprocess.run([PACKER, "test", package], capture_output=True, text=True)
                self.assertEqual(tested.returncode, 0, tested.stdout + tested.stderr)
                with self.run_program(package) as app:
                    self.open_and_type_target(app)
                    self.assertEqual(app.click(START)["caption"], "Ready")
                    self.answer(app, READY)
                    self.assertEqual(app.wait_exit(), 0)
                files, _ = self.extracted()
                self.assertEqual(sorted(files), sorted(tree))
                for file, data in tree.items():
                    self.assertTrue(files[file] == data, file + " differs")

    def test_only_selected_entries_are_extracted(self):
        package = self.stored_package(sorted(ASCII_TREE.items()))
        with self.run_program(package) as app:
            app.window(CAPTION)
            # Nothing selected: nothing happens, nothing is said.
            app.step("deselect", SELECTION_LIST, "all")
            app.click(START)
            app.wait_handled()
            self.assertEqual(app.step("windows")["count"], 1)
            self.assertFalse(os.path.exists(self.target))
            items, _ = app.items(SELECTION_LIST)
            for index, (text, _) in enumerate(items):
                if text != "sub/deeper/data.bin":
                    app.step("select", SELECTION_LIST, index)
            self.assertEqual(app.click(START)["caption"], "Ready")
            self.answer(app, READY)
            self.assertEqual(app.wait_exit(), 0)
        files, directories = self.extracted()
        self.assertEqual(files, {k: v for k, v in ASCII_TREE.items() if k != "sub/deeper/data.bin"})
        self.assertEqual(directories, ["Docs"], "no folder for the entry left out")

    def test_existing_files(self):
        existing = ["a.txt", "b.txt", "sub/c.txt"]
        entries = {name: b"new " + name.encode() + b"\r\n" for name in existing + ["d.txt"]}
        main = lambda button: ("main", button)  # noqa: E731
        # name, radio button clicked before Start, [(file asked about, what
        # the user does)], files overwritten, radio button checked afterwards
        cases = [
            ("Ja and Nein, asked for each file", None,
             [("a.txt", [YES]), ("b.txt", [NO]), ("c.txt", [YES])], {"a.txt", "sub/c.txt"}, CONFIRM_OVERWRITE),
            ("Escape and the close box say Nein", None,
             [("a.txt", [("key", "escape")]), ("b.txt", [("close",)]), ("c.txt", [YES])], {"sub/c.txt"},
             CONFIRM_OVERWRITE),
            ("Ja for all from the first question", None, [("a.txt", [TICK, YES])], set(existing), OVERWRITE),
            ("Ja, then Nein for all", None, [("a.txt", [YES]), ("b.txt", [TICK, NO])], {"a.txt"}, DONT_OVERWRITE),
            ("Don't overwrite picked while asked, then Ja", None, [("a.txt", [main(DONT_OVERWRITE), YES])],
             {"a.txt"}, DONT_OVERWRITE),
            ("Overwrite", OVERWRITE, [], set(existing), OVERWRITE),
            ("Don't overwrite", DONT_OVERWRITE, [], set(), DONT_OVERWRITE),
        ]
        package = self.stored_package(list(entries.items()))
        for number, (name, mode, questions, overwritten, radio) in enumerate(cases):
            with self.subTest(name):
                self.fresh_target()
                write_tree(self.target, {file: b"old\r\n" for file in existing})
                with self.run_program(package) as app:
                    app.window(CAPTION)
                    if mode:
                        app.click(mode)
                    app.click(START)
                    for asked, actions in questions:
                        question = app.window(QUESTION)
                        self.assertEqual(app.text(QUESTION_EDIT), asked + QUESTION_TEXT)
                        if number == 0 and asked == "a.txt":
                            self.screenshot("overwrite-question.png")
                        for action in actions:
                            if action[0] == "main":
                                app.window(CAPTION)
                                app.click(action[1])
                                self.assertEqual(app.window(QUESTION)["hwnd"], question["hwnd"])
                            else:
                                app.step(*action)
                        app.step("wait-gone")
                    box = app.msgbox()
                    self.assertEqual((box["caption"], box["text"]), READY, "no further question")
                    app.window(CAPTION)
                    self.assertEqual(self.checked_radio(app), radio)
                    self.answer(app, READY)
                    self.assertEqual(app.wait_exit(), 0)
                files, _ = self.extracted()
                self.assertEqual(files, {file: data if file in overwritten or file == "d.txt" else b"old\r\n"
                                         for file, data in entries.items()})

    def wrong_passwords(self, package, count=3):
        """Passwords that fail the check byte of the first entry; a wrong
        one that passes it would end as a CRC failure instead."""
        first = archive_names(package)[0]
        candidates = ("falsch%d" % n for n in range(1000))
        return [p for p in candidates if not check_byte_passes(package, first, p)][:count]

    def test_three_wrong_passwords_then_the_right_one(self):
        tree = {"geheim.txt": b"Streng geheim.\r\n" * 4, "sub/plan.bin": pseudo_random(40000, b"plan")}
        right = "Sesam 42"
        cases = [
            ("Info-ZIP zip -P (check byte from the time)", infozip),
            ("7-Zip ZipCrypto", sevenzip),
            ("qelp-pack -P", qelp_pack),
        ]
        for number, (name, writer) in enumerate(cases):
            with self.subTest(name):
                self.fresh_target()
                package = self.written_package(writer, tree, right)
                with self.run_program(package) as app:
                    self.open_and_type_target(app)
                    self.assertEqual(app.click(START)["caption"], PASSWORD)
                    asked = app.window(PASSWORD)
                    self.assertEqual(app.step("focus")["id"], PASSWORD_EDIT, "the password can be typed at once")
                    app.step("key", "escape")
                    self.assertEqual(app.window(PASSWORD)["hwnd"], asked["hwnd"], "Escape does not close it")
                    # Ok, Enter in the edit, Ok: three tries on the first entry.
                    for attempt, wrong in enumerate(self.wrong_passwords(package)):
                        app.window(PASSWORD)
                        app.step("set-text", PASSWORD_EDIT, wrong)
                        if number == 0 and attempt == 0:
                            self.screenshot("password-question.png")
                        if attempt == 1:
                            app.step("key", "enter")
                        else:
                            app.click(PASSWORD_OK)
                        app.step("wait-gone")
                    # No fourth question: the run ends and says it failed.
                    self.failure_report(app, set(tree))
                    self.assertFalse(os.path.exists(self.target), "nothing is written, no folder made")
                    # The next Start asks again (the last wrong password is
                    # kept and fails); the right one then serves every entry.
                    self.assertEqual(app.click(START)["caption"], PASSWORD)
                    app.window(PASSWORD)
                    app.step("set-text", PASSWORD_EDIT, right)
                    app.click(PASSWORD_OK)
                    self.answer(app, READY)
                    self.assertEqual(app.wait_exit(), 0)
                files, _ = self.extracted()
                self.assertEqual(files, tree)

    def test_wrong_password_that_passes_the_check_byte_fails_the_crc(self):
        tree = {"los.txt": b"Gewinnzahlen\r\n" * 8}
        package = self.written_package(infozip, tree, "richtig")
        lucky = next(p for p in ("gl\u00fcck%d" % n for n in range(20000))
                     if check_byte_passes(package, "los.txt", p))
        with self.run_program(package) as app:
            self.open_and_type_target(app)
            app.click(START)
            app.window(PASSWORD)
            app.step("set-text", PASSWORD_EDIT, lucky)
            app.click(PASSWORD_OK)
            self.failure_report(app, {"los.txt"})
            self.exit_program(app)
        self.assertEqual(self.extracted(), ({}, []), "the noise it decrypted to is not left under the name")

    def test_crc_failure_then_a_second_start(self):
        entries = [("gut1.txt", b"good one\r\n"), ("kaputt.txt", b"damaged on the way\r\n"),
                   ("gut2.txt", b"good two\r\n")]
        package = self.stored_package(entries)
        with open(package, "r+b") as f:
            image = f.read()
            at = image.index(b"damaged on the way")
            f.seek(at)
            f.write(b"D")
        damaged = b"Damaged on the way\r\n"
        with self.run_program(package) as app:
            app.window(CAPTION)
            self.assertEqual(app.click(START)["caption"], FAILED[0])
            self.failure_report(app, {"kaputt.txt"})
            files, _ = self.extracted()
            self.assertEqual(files, {"gut1.txt": b"good one\r\n", "gut2.txt": b"good two\r\n"},
                             "the damaged entry leaves nothing behind")
            # The second Start takes only what is still selected: the good
            # files are neither asked about nor written again.
            with open(os.path.join(self.target, "gut1.txt"), "wb") as f:
                f.write(b"edited\r\n")
            self.assertEqual(app.click(START)["caption"], FAILED[0])
            self.failure_report(app, {"kaputt.txt"})
            self.exit_program(app)
        files, _ = self.extracted()
        self.assertEqual(files, {"gut1.txt": b"edited\r\n", "gut2.txt": b"good two\r\n"})
        self.assertNotIn(damaged, files.values())

    def test_unsafe_names_are_refused(self):
        # Each would name a place outside the target, a device, a wildcard
        # or a path longer than Windows takes; the last one selected is
        # refused too and the run still ends with the report.
        unsafe = [b"../evil.txt", b"sub/../../evil2.txt", b"C:evil.txt", b"nul.txt", b"data?.txt",
                  b"lang/" + b"x" * 230 + b".txt", b"ok.txt:stream"]
        package = self.stored_package([("harmlos.txt", b"fine\r\n")] + [(n, b"evil\r\n") for n in unsafe])
        with self.run_program(package) as app:
            # A typed target with a trailing backslash means the same folder.
            self.open_and_type_target(app, self.windows_target() + "\\")
            self.assertEqual(app.click(START)["caption"], FAILED[0])
            self.failure_report(app, {n.decode(TEXT_CODEC) for n in unsafe})
            self.exit_program(app)
        self.assertEqual(self.extracted(), ({"harmlos.txt": b"fine\r\n"}, []))
        self.assertEqual(sorted(os.listdir(self.work)), ["Ziel \u00e4", "package.exe"], "nothing beside the target")
        drive_c = os.path.join(WINEPREFIX, "drive_c")
        self.assertEqual([n for n in os.listdir(drive_c) if n.startswith("evil")], [], "nothing in C:\\")

    def test_streamed_entries_are_not_taken_for_empty_files(self):
        # Written to a pipe, an entry's local header says 0 for its sizes and
        # CRC-32; its data cannot be found from there, and the walk (listing
        # too) ends at it.
        package = self.targeted_package(zip_archive([("eins.txt", b"erstens\r\n"), ("zwei.txt", b"zweitens\r\n")],
                                                    zipfile.ZIP_STORED, streamed=True))
        with self.run_program(package) as app:
            app.window(CAPTION)
            self.assertEqual(app.click(START)["caption"], FAILED[0])
            self.failure_report(app, {"eins.txt"})
            self.exit_program(app)
        self.assertFalse(os.path.exists(self.target), "no empty file passes for the entry")

    def test_unknown_method_touches_no_file(self):
        # zipfile's bzip2 is method 12; the run stops at it without a report.
        package = self.targeted_package(zip_archive([("alt.txt", b"bzip2 data\r\n" * 10), ("neu.txt", b"never\r\n")],
                                                    zipfile.ZIP_BZIP2))
        write_tree(self.target, {"alt.txt": b"old\r\n"})
        with self.run_program(package) as app:
            app.window(CAPTION)
            app.click(OVERWRITE)
            self.assertEqual(app.click(START)["caption"], "Fehler :")
            self.answer(app, ("Fehler :", "Unbekannter Kompressionstyp ."))
            app.wait_handled()
            app.window(CAPTION)
            self.assertEqual(app.step("windows")["count"], 1, "no end report")
            self.assertEqual(self.selected(app), {"alt.txt", "neu.txt"})
            self.exit_program(app)
        self.assertEqual(self.extracted(), ({"alt.txt": b"old\r\n"}, []), "the existing file is kept whole")

    def test_target_that_cannot_be_made(self):
        package = self.stored_package([("a.txt", b"a\r\n")])
        with self.run_program(package) as app:
            # No drive Q: in the Wine prefix.
            self.open_and_type_target(app, "Q:\\Ziel")
            self.assertEqual(app.click(START)["caption"], "Fehler im Verzeichnis .")
            self.answer(app, ("Fehler im Verzeichnis .", "Q:\\Ziel"))
            self.failure_report(app, {"a.txt"})
            self.exit_program(app)

    def test_folder_entries_make_their_folders(self):
        # zip -r writes the folder entries "docs/" and "docs/leer/" beside
        # the file; each makes its folder, and the run ends in Ready.
        source = os.path.join(self.work, "src")
        write_tree(source, {"docs/liesmich.txt": b"lies mich\r\n"})
        os.mkdir(os.path.join(source, "docs", "leer"))
        archive = os.path.join(self.work, "archive.zip")
        subprocess.run(["zip", "-q", "-r", "-X", archive, "docs"], cwd=source, check=True)
        self.assertEqual(sorted(archive_names(archive)), ["docs/", "docs/leer/", "docs/liesmich.txt"])
        with open(archive, "rb") as f:
            package = self.targeted_package(f.read())
        with self.run_program(package) as app:
            app.window(CAPTION)
            self.assertEqual(app.click(START)["caption"], "Ready")
            self.answer(app, READY)
            self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(self.extracted(), ({"docs/liesmich.txt": b"lies mich\r\n"}, ["docs", "docs/leer"]))

    def test_damaged_entries_leave_the_files_they_would_replace_intact(self):
        # An existing file, overwrite confirmed, and an entry that turns out
        # damaged: a wrong CRC-32 (stored), deflate data cut midway, and one
        # whose data ends with the file.
        text = b"Die neue Fassung.\r\n" * 100 + pseudo_random(20000, b"neu")
        stored = zip_archive([("crc.txt", text)], zipfile.ZIP_STORED)
        stored = stored.replace(text[:12], b"X" + text[1:12], 1)
        deflated = zip_archive([("deflate.txt", text)], zipfile.ZIP_DEFLATED)
        local = deflated[:deflated.index(b"PK\x01\x02")]
        cut = local[:30 + len("deflate.txt") + 20] + bytes(len(local) - 30 - len("deflate.txt") - 20)
        cases = [("a CRC-32 that differs", stored, "crc.txt"),
                 ("deflate data broken midway", cut + deflated[len(local):], "deflate.txt"),
                 ("data cut by the end of the file", local[:-100], "deflate.txt")]
        for name, archive, entry in cases:
            with self.subTest(name):
                self.fresh_target()
                write_tree(self.target, {entry: b"Meine eigene Fassung.\r\n"})
                package = self.targeted_package(archive)
                with self.run_program(package) as app:
                    app.window(CAPTION)
                    app.click(START)
                    app.window(QUESTION)
                    app.click(1)  # Ja
                    self.failure_report(app, {entry})
                    self.exit_program(app)
                self.assertEqual(self.extracted(), ({entry: b"Meine eigene Fassung.\r\n"}, []),
                                 "byte for byte as it was, and nothing beside it")

    def test_utf8_names_and_case_only_twins(self):
        # zipfile marks non-ASCII names as UTF-8; the list shows them in
        # Windows-1252 and the files get those names. Of two names that
        # differ only in case, the one selected brings its own data.
        archive = zip_archive([("\u00dcbersicht.txt", b"overview\r\n"), ("readme.txt", b"lower\r\n"),
                               ("README.TXT", b"UPPER\r\n")], zipfile.ZIP_DEFLATED)
        package = self.targeted_package(archive)
        with self.run_program(package) as app:
            app.window(CAPTION)
            items, _ = app.items(SELECTION_LIST)
            texts = [text for text, _ in items]
            self.assertEqual(sorted(texts), sorted(["\u00dcbersicht.txt", "readme.txt", "README.TXT"]))
            app.step("deselect", SELECTION_LIST, texts.index("readme.txt"))
            self.assertEqual(app.click(START)["caption"], "Ready")
            self.answer(app, READY)
            self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(self.extracted(), ({"\u00dcbersicht.txt": b"overview\r\n", "README.TXT": b"UPPER\r\n"}, []))

    def test_a_password_zip_took_in_utf8(self):
        # zip -P on Linux encrypts with the UTF-8 bytes of "Schl\u00fcssel";
        # the user types it in Windows-1252 and it opens the entry.
        source = os.path.join(self.work, "src")
        write_tree(source, {"geheim.txt": b"Streng geheim.\r\n" * 5})
        archive = os.path.join(self.work, "archive.zip")
        subprocess.run([b"zip", b"-q", b"-P", "Schl\u00fcssel".encode("utf-8"), archive.encode(), b"geheim.txt"],
                       cwd=source, check=True)
        with open(archive, "rb") as f:
            package = self.targeted_package(f.read())
        with self.run_program(package) as app:
            app.window(CAPTION)
            app.click(START)
            app.window(PASSWORD)
            app.step("set-text", PASSWORD_EDIT, "Schl\u00fcssel")
            app.click(PASSWORD_OK)
            self.answer(app, READY)
            self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(self.extracted(), ({"geheim.txt": b"Streng geheim.\r\n" * 5}, []))

    def test_the_window_answers_during_one_long_entry(self):
        # 1.5 GiB of zeros, deflated to 1.5 MiB. Here they are written in under a
        # second; paced to a tenth of the time (as a slow disk would pace
        # it) they take several. Meanwhile the main window takes messages
        # within the 2 s after which Windows calls it not responding, shows
        # what it extracts, and takes Exit, which waits for the run; the run
        # then fails (its last entry is damaged), so only the Exit pressed
        # during it ends the program.
        archive = os.path.join(self.work, "big.zip")
        chunk = bytes(1 << 20)
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
            with z.open("gross.bin", "w") as entry:
                for _ in range(1536):
                    entry.write(chunk)
        with open(archive, "rb") as f:
            big = f.read()
        os.remove(archive)
        local = big[:big.index(b"PK\x01\x02")]
        damaged = zip_archive([("kaputt.txt", b"damaged on the way\r\n")], zipfile.ZIP_STORED).replace(b"damaged", b"Damaged")
        package = self.targeted_package(local + damaged)
        with self.run_program(package) as app:
            app.window(CAPTION)
            with Throttle(process_of(package)):
                app.step("key", "enter")  # Start, posted: the step does not wait for the run
                app.step("wait-text", STATUS_LINE, "Extracting: " + self.windows_target("gross.bin"))
                answers = [app.step("ping", 2000) for _ in range(4)]
                self.assertEqual(app.text(STATUS_LINE), "Extracting: " + self.windows_target("gross.bin"),
                                 "still inside the long entry")
                self.assertEqual(app.click(EXIT)["done"], 1, "Exit is taken during the run")
                self.assertEqual(app.step("status")["running"], 1, "and waits for it")
            self.assertEqual([a["answered"] for a in answers], [1] * 4, answers)
            self.answer(app, FAILED)
            self.assertEqual(app.wait_exit(), 0, "the Exit pressed during the run ends the program after it")
        files, _ = self.extracted()
        self.assertEqual(sorted(files), ["gross.bin"])
        self.assertEqual(os.path.getsize(os.path.join(self.target, "gross.bin")), 1536 << 20)
        os.remove(os.path.join(self.target, "gross.bin"))

    def test_start_and_exit_during_a_run(self):
        package = self.stored_package([("alt.txt", b"new\r\n"), ("neu.txt", b"fresh\r\n")])
        write_tree(self.target, {"alt.txt": b"old\r\n"})
        elsewhere = os.path.join(self.work, "anderswo")
        os.mkdir(elsewhere)
        with self.run_program(package) as app:
            app.window(CAPTION)
            app.click(START)
            app.window(QUESTION)
            # The question has no owner: the main dialog takes input meanwhile.
            # A second Start is ignored (no second walk asks again); Exit
            # waits for the run, whose entries keep their target.
            app.window(CAPTION)
            self.assertEqual(app.click(START)["done"], 1, "no second question")
            app.step("set-text", TARGET_EDIT, wine_path(elsewhere))
            self.assertEqual(app.click(EXIT)["done"], 1)
            self.assertEqual(app.step("status")["running"], 1)
            app.window(QUESTION)
            app.click(1)
            self.answer(app, READY)
            self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(self.extracted()[0], {"alt.txt": b"new\r\n", "neu.txt": b"fresh\r\n"})
        self.assertEqual(os.listdir(elsewhere), [])

    def screenshot(self, name):
        time.sleep(0.5)  # a window that just opened is still painting
        path = self.session.screenshot(os.path.join(SCREENSHOT_DIR, name), trim=True)
        self.assertIsNotNone(path, "screenshot " + name)


if __name__ == "__main__":
    unittest.main()
