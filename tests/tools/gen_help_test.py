#!/usr/bin/env python3
"""The help generator: every help id of a program's source must have a written topic with
a title, links are checked, and the contents list every topic. The real help covers the
real program with pages of their own and is large enough to be used."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
GENERATOR = ROOT / "tools" / "gen_help.py"


def run(*args):
    return subprocess.run([sys.executable, str(GENERATOR), *map(str, args)], capture_output=True, text=True)


def topics(path):
    found = {}
    current = None
    for line in path.read_text(encoding="utf-8").splitlines()[1:]:
        if line.startswith("@topic "):
            number, _, title = line[7:].partition(" ")
            current = int(number)
            found[current] = [title, ""]
        elif current is not None:
            found[current][1] += line + "\n"
    return found


class GenHelpTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self.temp.name)
        program = self.dir / "program" / "wizards"
        program.mkdir(parents=True)
        (program / "page.h").write_text(
            "struct A { static constexpr uint32_t kTemplate = 6120; };\n"
            "struct B { static constexpr uint32_t kTemplateId = 6140; };\n"
            "inline constexpr uint32_t kHelpIdSearch = 0x1395;\n")
        (program / "app.cpp").write_text("const Info X::kTemplates[2] = {\n  {112, 0x101}, {114, 0x201},\n};\n")
        self.out = self.dir / "out.hlp"

    def tearDown(self):
        self.temp.cleanup()

    def source(self, text):
        path = self.dir / "help.txt"
        path.write_text(text)
        return path

    WRITTEN = ("# comment\n== 0 Help\nIntro.\n%% Wizards\n== 6120 Finding\nTick **each** logger; see [[112]].\n"
               "- one\n- two\n== 6140 Reading\nDo not unplug.\n%% Views\n== 112 List\nRows.\n== 114 Graph\n"
               "Lines.\n== 5013 Search\nAgain.\n")

    def test_every_help_id_has_its_topic_and_the_contents_list_them(self):
        result = run(self.source(self.WRITTEN), self.dir / "program", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(self.out.read_text().startswith("VELMORA HELP 1\n"))
        found = topics(self.out)
        self.assertEqual(sorted(found), [0, 112, 114, 5013, 6120, 6140])
        self.assertIn('<b>each</b>', found[6120][1])
        self.assertIn('<a href="topic:112">List</a>', found[6120][1])
        self.assertIn("<ul><li>one</li><li>two</li></ul>", found[6120][1])
        self.assertEqual(found[6140][0], "Reading")
        for topic in (112, 114, 5013, 6120, 6140):
            self.assertIn(f'href="topic:{topic}"', found[0][1])

    def test_a_broken_source_is_refused(self):
        cases = {
            "a link to no topic": (self.WRITTEN + "See [[999]].\n", "999"),
            "a topic twice": (self.WRITTEN + "== 112 Again\n", "112"),
            "text outside a topic": ("Stray text.\n" + self.WRITTEN, "outside"),
            # A window of the program whose help would be a page without its own text.
            "a help id without its topic": (self.WRITTEN.replace("== 6140 Reading\nDo not unplug.\n", ""), "6140"),
            "a topic without a title": (self.WRITTEN.replace("== 6140 Reading", "== 6140"), "6140"),
        }
        for name, (text, named) in cases.items():
            with self.subTest(name):
                self.out.unlink(missing_ok=True)
                result = run(self.source(text), self.dir / "program", self.out)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(named, result.stderr)
                self.assertFalse(self.out.exists())

    def test_the_real_help_covers_the_program(self):
        out = self.dir / "real.hlp"
        result = run(ROOT / "program/resources/help/en.txt", ROOT / "program", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        ids = {int(line) for line in run("--ids", ROOT / "program").stdout.split()}
        found = topics(out)
        self.assertTrue(ids <= set(found), sorted(ids - set(found)))
        # Every window's page is written for it, under a title that names it.
        for topic_id in sorted(ids):
            with self.subTest(topic=topic_id):
                title = found[topic_id][0]
                self.assertTrue(title and not title.startswith("Window "), title)
        # The program takes a help file from 30,000 bytes on.
        self.assertGreaterEqual(out.stat().st_size, 30000)
        written = {
            int(line.split()[1], 0)
            for line in (ROOT / "program/resources/help/en.txt").read_text(encoding="utf-8").splitlines()
            if line.startswith("== ")}
        self.assertEqual(sorted(written - ids - {0}), [], "pages of windows the program no longer has")


if __name__ == "__main__":
    unittest.main()
