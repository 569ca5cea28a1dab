"""What the tree's checks share: each finds the offences in a tree; run() prints them, one a
line, and exits 1 when there is one."""
import pathlib
import sys


def run(offences):
    """Checks the tree given as the first argument (default: the tree this script is in)."""
    default = pathlib.Path(__file__).resolve().parent.parent
    found = offences(pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default)
    for line in found:
        print(line)
    sys.exit(1 if found else 0)
