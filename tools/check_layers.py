#!/usr/bin/env python3
"""Checks that the communications library's folders are layers: no source of a folder
includes a header of a folder above it. Prints every offending include and exits 1."""
import pathlib
import re
import sys

# Bottom to top; a folder may include its own headers and those of the folders before it.
LAYERS = [
    "base", "locale", "context", "channels", "stream", "memory", "transport", "product",
    "device", "loggers", "readers", "files", "templates", "api",
]
INCLUDE = re.compile(r'^\s*#\s*include\s+"devicelib/([a-z0-9_]+)/')


def main(root: pathlib.Path) -> int:
    rank = {name: i for i, name in enumerate(LAYERS)}
    bad = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        parts = path.relative_to(root).parts
        if len(parts) < 2 or parts[0] == "include":
            continue
        own = parts[0]
        if own not in rank:
            bad.append(f"{path}: folder '{own}' is not a known layer")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            if target not in rank:
                bad.append(f"{path}:{number}: includes unknown folder '{target}'")
            elif rank[target] > rank[own]:
                bad.append(f"{path}:{number}: '{own}' includes '{target}', a layer above it")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "devicelib")))
