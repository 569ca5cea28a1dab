#!/usr/bin/env python3
"""The committed thermistor tables are exactly what their generator writes where the library's
public header keeps them, so that the script stays the one source of the tables."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
GENERATOR = pathlib.Path("tools") / "gen_thermistor_tables.py"
TABLES = pathlib.Path("devicelib") / "include" / "vmapi_thermistor_tables.h"


class ThermistorTablesTest(unittest.TestCase):
    def test_generator_writes_the_committed_tables_in_their_place(self):
        with tempfile.TemporaryDirectory() as temp:
            # A copy of the script in an empty tree writes to its default place there.
            copy = pathlib.Path(temp)
            (copy / GENERATOR).parent.mkdir(parents=True)
            (copy / TABLES).parent.mkdir(parents=True)
            shutil.copy(ROOT / GENERATOR, copy / GENERATOR)
            subprocess.run([sys.executable, str(copy / GENERATOR)], check=True)
            written = (copy / TABLES).read_bytes()
            committed = (ROOT / TABLES).read_bytes()
            self.assertEqual(written.decode("utf-8").splitlines(), committed.decode("utf-8").splitlines())
            self.assertEqual(written, committed)


if __name__ == "__main__":
    unittest.main()
