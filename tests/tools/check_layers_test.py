#!/usr/bin/env python3
"""tools/check_layers.py on a small tree laid out as ours and judged by our own layer table:
a clean tree passes, and each planted include that breaks the table is reported."""
import pathlib
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
import check_layers  # noqa: E402

# One file per folder, each including what its folder may; program/panes/ stays absent.
CLEAN = {
    "platform/clock.h": [],
    "userdb/include/velmora_user_records.h": [],
    "userdb/user_database.cpp": ["velmora_user_records.h", "devicelib/base/check_sum.h"],
    "devicelib/include/vmapi.h": ["velmora_user_records.h", "platform/clock.h"],
    "devicelib/base/check_sum.h": ["vmapi.h"],
    "devicelib/loggers/type1/model.h": ["devicelib/base/check_sum.h"],
    "devicelib/api/exports.cpp": ["devicelib/loggers/type1/model.h", "vmapi.h"],
    "devicelib/vmapi32a.cpp": ["devicelib/api/exports.h"],
    "program/framework/document.h": ["platform/clock.h"],
    "program/binding/brenic.h": ["program/framework/document.h", "devicelib/include/vmapi.h"],
    "program/controls/combo_box.h": ["program/binding/brenic.h"],
    "program/document/logger.cpp": ["program/binding/brenic.h", "logger.h"],
    "program/document/logger.h": [],
    "program/tasks/download_task.h": ["program/document/logger.h"],
    "program/document_ui/logger_view.cpp": ["program/document/logger.h"],
    "program/reports/report.cpp": ["program/document_ui/logger_view.h", "program/controls/combo_box.h"],
    "program/graph/graph_view.h": ["program/document/logger.h"],
    "program/wizards/get_progress_page.cpp": ["program/tasks/download_task.h"],
    "program/options/options_sheet.cpp": ["program/wizards/download_wizard.h", "program/graph/graph_view.h"],
    "program/shell/brenic_app.h": ["program/controls/combo_box.h"],
    "program/main.cpp": ["program/shell/brenic_app.h", "program/options/options_sheet.h"],
}


def write(root, path, includes):
    file = root / path
    file.parent.mkdir(parents=True, exist_ok=True)
    file.write_text("".join(f'#include "{name}"\n' for name in includes) + "#include <vector>\n")


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        # The tree's own table, without the allowances that name the tree's own files.
        table = (ROOT / "cmake" / "layers.txt").read_text(encoding="utf-8")
        self.table = "".join(line for line in table.splitlines(keepends=True)
                             if not line.startswith("allow "))
        self.new_tree()

    def new_tree(self):
        temp = tempfile.TemporaryDirectory()
        self.addCleanup(temp.cleanup)
        self.root = pathlib.Path(temp.name)
        for path, includes in CLEAN.items():
            write(self.root, path, includes)
        self.write_table(self.table)

    def write_table(self, text):
        (self.root / "cmake").mkdir(exist_ok=True)
        (self.root / "cmake" / "layers.txt").write_text(text, encoding="utf-8")

    def plant(self, path, header):
        write(self.root, path, CLEAN.get(path, []) + [header])

    def offences(self):
        return check_layers.offences(self.root)

    def test_clean_tree_passes(self):
        self.assertEqual(self.offences(), [])

    def test_planted_includes_are_refused(self):
        cases = [
            # (file, include planted in it, what the report says)
            ("program/document/logger.cpp", "program/tasks/download_task.h",
             "'program/document' includes 'program/tasks', a layer above it"),
            ("program/options/options_sheet.cpp", "program/shell/brenic_app.h",
             "'program/options' includes 'program/shell', a layer above it"),
            ("program/wizards/get_progress_page.cpp", "program/options/options_sheet.h",
             "a layer above it"),
            ("program/reports/report.cpp", "program/graph/graph_view.h",
             "'program/reports' includes 'program/graph', a folder beside it on its level"),
            ("program/document/logger.h", "program/controls/combo_box.h",
             "'program/document' includes 'program/controls', a folder beside it on its level"),
            ("program/graph/graph_view.h", "program/panes/view_manager.h",
             "'program/graph' includes 'program/panes', a folder beside it on its level"),
            ("program/tasks/download_task.h", "program/controls/combo_box.h",
             "'program/tasks' includes 'program/controls', which cmake/layers.txt does not let it use"),
            ("program/graph/graph_view.h", "devicelib/base/check_sum.h",
             "'program/graph' includes 'devicelib/base' of another library"),
            ("platform/clock.h", "vmapi.h",
             "'platform' includes 'devicelib/include' of another library"),
            ("devicelib/base/check_sum.h", "devicelib/api/exports.h",
             "'devicelib/base' includes 'devicelib/api', a layer above it"),
            ("devicelib/loggers/type1/model.h", "program/document/logger.h",
             "'devicelib/loggers' includes 'program/document' of another library"),
            ("program/extras/helper.cpp", "program/document/logger.h",
             "program/extras/helper.cpp: its folder is not in cmake/layers.txt"),
            ("program/binding/brenic.h", "program/extras/helper.h",
             "includes 'program/extras/helper.h', whose folder is not in cmake/layers.txt"),
        ]
        for path, header, report in cases:
            with self.subTest(path=path, header=header):
                self.new_tree()
                self.plant(path, header)
                out = self.offences()
                self.assertEqual(len(out), 1, out)
                self.assertIn(report, out[0])

    def test_allowance_holds_only_while_the_include_is_there(self):
        self.write_table(self.table + "allow program/wizards/get_progress_page.cpp program/shell\n")
        self.plant("program/wizards/get_progress_page.cpp", "program/shell/brenic_app.h")
        self.assertEqual(self.offences(), [])
        # The allowance covers that one file, not its folder.
        self.plant("program/wizards/locate_page.cpp", "program/shell/brenic_app.h")
        self.assertIn("'program/wizards' includes 'program/shell'", "\n".join(self.offences()))
        (self.root / "program/wizards/locate_page.cpp").unlink()
        # Once the include is gone, the line must go too.
        write(self.root, "program/wizards/get_progress_page.cpp", CLEAN["program/wizards/get_progress_page.cpp"])
        out = self.offences()
        self.assertEqual(len(out), 1, out)
        self.assertIn("no longer includes 'program/shell': remove its 'allow' line", out[0])

    def test_table_is_refused_when_its_uses_break_the_order(self):
        cases = [
            ("program/document        3  program/binding\n",
             "program/document        3  program/binding program/controls\n",
             "'program/document' uses 'program/controls', which is not on a lower level"),
            ("program/graph           5  program/document_ui program/controls\n",
             "program/graph           5  program/document_ui program/controls program/options\n",
             "'program/graph' uses 'program/options', which is not on a lower level"),
            ("userdb/include          0\n",
             "userdb/include          0  devicelib/api\n",
             "the uses go round in a circle: userdb/include -> devicelib/api -> "),
        ]
        for line, changed, report in cases:
            with self.subTest(changed=changed):
                self.assertIn(line, self.table)
                self.write_table(self.table.replace(line, changed))
                self.assertIn(report, "\n".join(self.offences()))


if __name__ == "__main__":
    unittest.main()
