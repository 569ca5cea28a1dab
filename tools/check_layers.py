#!/usr/bin/env python3
"""Checks the tree against its layer table (cmake/layers.txt): the table itself (every use
points to a lower level of its library, no cycle between libraries) and every include of the
libraries' and the program's sources (a folder includes only its own headers and those of the
folders it uses). Prints every offence and exits 1 if there is one.

Usage: tools/check_layers.py [root]   (the top of the tree; default: this script's tree)
"""
import pathlib
import re
import tree_check

TABLE = pathlib.Path("cmake") / "layers.txt"
SOURCES = (".h", ".hpp", ".c", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class Table:
    def __init__(self, text):
        self.level = {}
        self.uses = {}
        self.allow = {}  # (file, folder) -> line number
        self.errors = []
        for number, line in enumerate(text.splitlines(), 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] == "allow":
                if len(words) != 3:
                    self.errors.append(f"{TABLE}:{number}: 'allow' takes a file and a folder")
                else:
                    self.allow[(words[1], words[2])] = number
                continue
            if len(words) < 2 or not words[1].isdigit():
                self.errors.append(f"{TABLE}:{number}: expected '<folder> <level> <uses>...'")
                continue
            if words[0] in self.level:
                self.errors.append(f"{TABLE}:{number}: '{words[0]}' is named twice")
            self.level[words[0]] = int(words[1])
            self.uses[words[0]] = words[2:]
        self.libraries = {library(folder) for folder in self.level}
        self._check()
        self.reach = {folder: self._reach(folder) for folder in self.level}

    def _check(self):
        for folder, used in self.uses.items():
            for other in used:
                if other not in self.level:
                    self.errors.append(f"{TABLE}: '{folder}' uses '{other}', which is not in the table")
                elif library(other) == library(folder) and self.level[other] >= self.level[folder]:
                    self.errors.append(f"{TABLE}: '{folder}' uses '{other}', which is not on a lower level")
        for (path, folder) in self.allow:
            if folder not in self.level:
                self.errors.append(f"{TABLE}: 'allow {path} {folder}' names a folder not in the table")
        # Between libraries only the uses order the folders, so a cycle must be looked for.
        state = {}

        def visit(folder, trail):
            if state.get(folder) == "done":
                return
            if state.get(folder) == "open":
                cycle = trail[trail.index(folder):] + [folder]
                self.errors.append(f"{TABLE}: the uses go round in a circle: {' -> '.join(cycle)}")
                return
            state[folder] = "open"
            for other in self.uses[folder]:
                if other in self.level:
                    visit(other, trail + [folder])
            state[folder] = "done"

        for folder in self.level:
            visit(folder, [])

    def _reach(self, folder):
        seen, todo = set(), list(self.uses[folder])
        while todo:
            other = todo.pop()
            if other in seen or other not in self.uses:
                continue
            seen.add(other)
            todo.extend(self.uses[other])
        return seen

    def folder_of(self, path):
        """The table's folder that covers a path from the top of the tree, or None."""
        parts = pathlib.PurePosixPath(path).parts
        for length in range(len(parts) - 1, 0, -1):
            folder = "/".join(parts[:length])
            if folder in self.level:
                # A library's own line covers only the files directly in it.
                if length == 1 and len(parts) > 2:
                    return None
                return folder
        return None


def library(folder):
    return folder.split("/", 1)[0]


def resolve(root, table, source, name):
    """The path from the top of the tree of the header an include names, or None when it
    is none of ours (a generated file, say)."""
    if library(name) in table.libraries and "/" in name:
        return name
    beside = (root / source).parent / name
    if beside.is_file():
        return beside.resolve().relative_to(root.resolve()).as_posix()
    # The public headers are found on the include path by their bare names.
    for folder in sorted(table.level):
        if folder.endswith("/include") and (root / folder / name).is_file():
            return f"{folder}/{name}"
    return None


def offence(table, own, target):
    if library(own) != library(target):
        return f"'{own}' includes '{target}' of another library, which {TABLE} does not let it use"
    if table.level[target] > table.level[own]:
        return f"'{own}' includes '{target}', a layer above it"
    if table.level[target] == table.level[own]:
        return f"'{own}' includes '{target}', a folder beside it on its level"
    return f"'{own}' includes '{target}', which {TABLE} does not let it use"


def offences(root):
    table_path = root / TABLE
    table = Table(table_path.read_text(encoding="utf-8"))
    bad = list(table.errors)
    used_allowances = set()
    for top in sorted(table.libraries):
        for path in sorted((root / top).rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            source = path.relative_to(root).as_posix()
            own = table.folder_of(source)
            if own is None:
                bad.append(f"{source}: its folder is not in {TABLE}")
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                header = resolve(root, table, source, m.group(1))
                if header is None:
                    continue
                target = table.folder_of(header)
                if target is None:
                    bad.append(f"{source}:{number}: includes '{header}', whose folder is not in {TABLE}")
                elif target == own or target in table.reach[own]:
                    continue
                elif (source, target) in table.allow:
                    used_allowances.add((source, target))
                else:
                    bad.append(f"{source}:{number}: {offence(table, own, target)}")
    for key, number in sorted(table.allow.items(), key=lambda item: item[1]):
        if key not in used_allowances and key[1] in table.level:
            bad.append(f"{TABLE}:{number}: '{key[0]}' no longer includes '{key[1]}': "
                       "remove its 'allow' line")
    return bad


if __name__ == "__main__":
    tree_check.run(offences)
