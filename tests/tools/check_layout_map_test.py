#!/usr/bin/env python3
"""tools/check_layout_map.py on a small git work tree: a map that matches passes; a named
path that is gone and a folder that is not named are each reported; ignored and hidden
folders and the folders inside tests/ need no line."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
import check_layout_map  # noqa: E402

MAP = """# Architecture

## Layout
```
platform/            our layer
devicelib/           the library in layers: base/ api/
devicelib/loggers/   one folder per type: type1/ type12/ (types 12 to 14), and
                     family134/; see also devicelib/base/
program/             the program
program/shell/ the application (one space after a long name)
tests/               mirrors the tree above
fuzz/  docs/  .ci/run
```

## Layers
```
base/    not part of the map
```
"""

FILES = [
    "platform/clock.cpp", "devicelib/base/check_sum.cpp", "devicelib/api/exports.cpp",
    "devicelib/loggers/type1/model.cpp", "devicelib/loggers/type12/model.cpp",
    "devicelib/loggers/family134/frame.cpp", "program/shell/main_frame.cpp",
    "tests/program/shell/start_up_test.cpp", "fuzz/corpus/registry_hive/seed", ".ci/run",
    "docs/architecture.md",
]


class CheckLayoutMapTest(unittest.TestCase):
    def setUp(self):
        self.new_tree()

    def new_tree(self):
        temp = tempfile.TemporaryDirectory()
        self.addCleanup(temp.cleanup)
        self.root = pathlib.Path(temp.name)
        subprocess.run(["git", "init", "-q", str(self.root)], check=True)
        for name in FILES:
            self.add(name)
        # An ignored build folder holds sources too.
        self.add(".gitignore", "/build/\n")
        self.add("build/test/moc_main_frame.cpp")
        self.write_map(MAP)

    def add(self, name, text=""):
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")

    def write_map(self, text):
        self.add("docs/architecture.md", text)

    def offences(self):
        return check_layout_map.offences(self.root)

    def test_matching_map_passes(self):
        self.assertEqual(self.offences(), [])
        # Committed or not, the tree is what the work tree holds.
        subprocess.run(["git", "-C", str(self.root), "add", "-A"], check=True)
        self.assertEqual(self.offences(), [])

    def test_differences_are_reported(self):
        cases = [
            # (file added to the tree, map line changed, what the report says)
            ("program/tasks/download_task.cpp", None, "program/tasks/: not named in the Layout"),
            ("devicelib/loggers/type2/model.cpp", None, "devicelib/loggers/type2/: not named"),
            ("extras/notes.txt", None, "extras/: not named"),
            (None, ("devicelib/           the library in layers: base/ api/",
                    "devicelib/           the library in layers: base/ api/\n"
                    "devicelib/core/      handles, errors"),
             "'devicelib/core/' is not in the tree"),
            (None, ("type1/ type12/", "type1/ type9/ type12/"), "'devicelib/loggers/type9/' is not in the tree"),
            (None, ("see also devicelib/base/", "see also devicelib/stream/"),
             "'devicelib/stream/' is not in the tree"),
            (None, ("fuzz/  docs/  .ci/run", "fuzz/  docs/  .ci/run  bench/"), "'bench/' is not in the tree"),
            (None, ("platform/            our layer", "platform/            our layer\nthe rest"),
             "the line names no path"),
        ]
        for added, change, report in cases:
            with self.subTest(added=added, change=change):
                self.new_tree()
                if added:
                    self.add(added)
                if change:
                    self.assertIn(change[0], MAP)
                    self.write_map(MAP.replace(change[0], change[1]))
                out = self.offences()
                self.assertEqual(len(out), 1, out)
                self.assertIn(report, out[0])

    def test_removed_folder_that_is_still_named_is_reported(self):
        subprocess.run(["git", "-C", str(self.root), "add", "-A"], check=True)
        (self.root / "devicelib/loggers/type12/model.cpp").unlink()
        out = self.offences()
        self.assertEqual(len(out), 1, out)
        self.assertIn("'devicelib/loggers/type12/' is not in the tree", out[0])


if __name__ == "__main__":
    unittest.main()
