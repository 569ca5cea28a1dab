#!/usr/bin/env python3
"""Checks that the Layout block of docs/architecture.md is the tree's map: every path it
names exists, and every folder of the tree is named (below the product's code folders, each
folder at any depth; elsewhere the top-level folders). Prints every difference and exits 1
if there is one.

A line of the block that starts in the first column names a path from the top of the tree
(or only paths: fuzz/  bench/); the rest, continued on the indented lines below it,
says what they hold. In that text a word ending in '/' names a sub-folder of the line's folder
(type12/), and a word with an inner '/' a path from the top (devicelib/base/).

What the tree holds is what git lists: committed and new files, not the ignored ones (build
folders), so the map is judged against the work in progress as it stands.

Usage: tools/check_layout_map.py [root]   (the top of the tree; default: this script's tree)
"""
import pathlib
import re
import subprocess
import tree_check

DOC = pathlib.PurePosixPath("docs") / "architecture.md"
# The product's code, mapped folder by folder.
MAPPED = ("platform", "devicelib", "userdb", "program")
PATH = re.compile(r"^[\w.-]+(/[\w.-]+)*/?$")
WORD_PATH = re.compile(r"(?<![\w/.-])([\w.-]+(?:/[\w.-]+)*/)(?![\w.-])")


def layout_block(text):
    """The lines of the first code block after the Layout heading, with their line numbers."""
    lines = text.splitlines()
    start = next((i for i, line in enumerate(lines) if line.strip() == "## Layout"), None)
    if start is None:
        return None
    fence = [i for i in range(start + 1, len(lines)) if lines[i].startswith("```")]
    if len(fence) < 2:
        return None
    return [(number + 1, lines[number]) for number in range(fence[0] + 1, fence[1])]


def named_paths(block):
    """(path, line number) for every path the block names."""
    names = []
    folder = None
    for number, line in block:
        if not line.strip():
            continue
        if line[0].isspace():
            text = line
        else:
            words = line.split()
            if not (PATH.match(words[0]) and "/" in words[0]):
                names.append((None, number))
                continue
            paths = all(PATH.match(word) and "/" in word for word in words)
            heads = words if paths else words[:1]
            words = [] if paths else words[1:]
            names.extend((head, number) for head in heads)
            folder = heads[0] if len(heads) == 1 and heads[0].endswith("/") else None
            text = " ".join(words)
        for word in WORD_PATH.findall(text):
            if "/" in word[:-1]:
                names.append((word, number))
            elif folder is not None:
                names.append((folder + word, number))
            else:
                names.append((word, number))
    return names


def tree_files(root):
    out = subprocess.run(
        ["git", "-C", str(root), "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
        check=True, capture_output=True).stdout.decode("utf-8")
    # A file deleted in the work tree is still listed as committed.
    return {name for name in out.split("\0") if name and (root / name).is_file()}


def offences(root):
    block = layout_block((root / DOC).read_text(encoding="utf-8"))
    if block is None:
        return [f"{DOC}: no code block under '## Layout'"]
    files = tree_files(root)
    folders = set()
    for name in files:
        parts = pathlib.PurePosixPath(name).parts[:-1]
        folders.update("/".join(parts[:length]) for length in range(1, len(parts) + 1))
    bad = []
    named = set()
    for path, number in named_paths(block):
        if path is None:
            bad.append(f"{DOC}:{number}: the line names no path")
            continue
        key = path.rstrip("/")
        named.add(key)
        exists = key in folders if path.endswith("/") else key in files
        if not exists:
            bad.append(f"{DOC}:{number}: '{path}' is not in the tree")
    for folder in sorted(folders - named):
        parts = folder.split("/")
        if parts[0].startswith("."):
            continue
        if len(parts) == 1 or parts[0] in MAPPED:
            bad.append(f"{folder}/: not named in the Layout of {DOC}")
    return bad


if __name__ == "__main__":
    tree_check.run(offences)
