"""The driver itself, against its sample dialog (e2e-sample.exe): if these
fail, the stub's end-to-end results mean nothing."""
import os
import unittest

from harness import STUB_DIR, WineTestCase, wine_path

SAMPLE = os.path.join(STUB_DIR, "e2e-sample.exe")
CAPTION = "E2E sample"


class DriverTest(WineTestCase):
    needs = ("e2e-sample.exe",)

    def test_reads_texts_and_lists_byte_for_byte(self):
        with self.run_program(SAMPLE) as app:
            self.assertEqual(app.window(CAPTION)["class"], "#32770")
            # The sample lists its working directory: the one given at start.
            self.assertEqual(app.text(101), wine_path(self.work))
            items, visible = app.items(301)
            self.assertTrue(visible)
            self.assertEqual(items, [("a.txt", False), ("b.txt", False), ("\u00fcber.txt", False)])
            app.step("set-text", 101, "C:\\Ziel \u00e4\u00f6\u00fc\\")
            self.assertEqual(app.text(101), "C:\\Ziel \u00e4\u00f6\u00fc\\")

    def test_clicks_and_selections_reach_the_program(self):
        # The sample's exit code: 100 for the check box, 10 per overwrite
        # choice (0 overwrite, 1 keep, 2 confirm), 1 per selected entry.
        with self.run_program(SAMPLE) as app:
            app.window(CAPTION)
            app.click(502)
            self.assertEqual(app.control(502)["check"], 1)
            self.assertEqual(app.control(503)["check"], 0)
            app.click(1007)
            app.step("select", 301, "all")
            app.step("deselect", 301, 1)
            items, _ = app.items(301)
            self.assertEqual([selected for _, selected in items], [True, False, True])
            app.click(2)
            self.assertEqual(app.wait_exit(), 100 + 10 + 2)

    def test_message_box_caption_text_and_button(self):
        with self.run_program(SAMPLE) as app:
            app.window(CAPTION)
            app.step("set-text", 101, "Z:\\nirgendwo")
            clicked = app.click(1)
            self.assertEqual(clicked["done"], 0, "the click is still inside its message box")
            box = app.msgbox()
            self.assertEqual((box["caption"], box["text"], box["buttons"]),
                             ("Sample \u00fcber", "Z:\\nirgendwo", "1"))
            # Start's handler is still inside its message box.
            app.step("timeout", 500)
            busy = app.step("wait-handled", check=False)
            self.assertFalse(busy.ok)
            self.assertEqual(busy["reason"], "program still busy after 500 ms")
            app.click(1)
            app.step("wait-handled")
            app.step("wait-gone")
            app.window(CAPTION)
            self.assertEqual(app.text(601), "started")

    def test_ways_to_end_a_dialog(self):
        cases = [
            ("Exit button", [("click", 2)]),
            ("Escape", [("key", "escape")]),
            ("close box", [("close",)]),
        ]
        for name, steps in cases:
            with self.subTest(name), self.run_program(SAMPLE) as app:
                app.window(CAPTION)
                for step in steps:
                    app.step(*step)
                self.assertEqual(app.wait_exit(), 20)

    def test_refuses_what_a_person_could_not_do_and_says_why(self):
        with self.run_program(SAMPLE) as app:
            app.step("timeout", 500)
            missing = app.step("window", "No such window", check=False)
            self.assertFalse(missing.ok)
            self.assertIn("no window with this caption", missing["reason"])
            app.window(CAPTION)
            cases = [
                (("select", 302, 0), "list is hidden or disabled"),
                (("set-text", 601, "x"), "edit is read-only"),
                (("click", 4711), "no such control"),
                (("click", 101), "not a button"),
                (("wait-text", 601, "never"), "text did not appear within 500 ms"),
            ]
            for step, reason in cases:
                with self.subTest(step=step):
                    reply = app.step(*step, check=False)
                    self.assertFalse(reply.ok)
                    self.assertEqual(reply["reason"], reason)
            self.assertEqual(app.control(4711), {"id": 4711, "exists": 0})
            app.step("dblclick", 301, 1)
            self.assertEqual(app.text(601), "double-click")
            self.assertTrue(app.items(302)[1], "the double-click showed the other list")


if __name__ == "__main__":
    unittest.main()
