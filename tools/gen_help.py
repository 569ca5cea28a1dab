#!/usr/bin/env python3
"""Builds the help file of a display language from its source text.

    gen_help.py <help source> <program folder> <output .hlp>
    gen_help.py --ids <program folder>          lists the program's help ids

The program's help ids are read from its source, so that no window is missed: the
template ids of its dialogs, wizard pages and property pages (kTemplate... constants),
the help contexts it names (kHelpContext... / kHelpId... constants) and the
resource ids of its document templates (the views). Every one of them must have a
written topic with a title: a window whose help would be a page without a title of its
own is refused, naming the id, so that it is written before the program ships.

Source format (UTF-8): '#' starts a comment line; '%% <title>' starts a group of the
contents; '== <id> <title>' starts a topic; paragraphs are separated by blank lines; a
line starting with '- ' is a list item; [[<id>]] links to a topic by its title; **x** is
bold. Topic 0 (the contents) lists every group and topic after its own text.
"""
import html
import re
import sys
from pathlib import Path

MAGIC = "VELMORA HELP 1"

ID_PATTERNS = [
    re.compile(r"\bkTemplate\w*\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*;"),
    re.compile(r"\bkHelp(?:Context|Id)\w*\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*;"),
]
TEMPLATE_TABLE = re.compile(r"kTemplates\[\d+\]\s*=\s*\{(.*?)\};", re.S)
TEMPLATE_ROW = re.compile(r"\{\s*(\d+)\s*,\s*0x[0-9A-Fa-f]+\s*\}")


def program_help_ids(program: Path) -> set:
    ids = set()
    for path in sorted(program.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for pattern in ID_PATTERNS:
            ids.update(int(m, 0) for m in pattern.findall(text))
        for table in TEMPLATE_TABLE.findall(text):
            ids.update(int(m) for m in TEMPLATE_ROW.findall(table))
    ids.discard(0)
    return ids


def parse_source(path: Path):
    """(intro lines, [(group title, [(id, title, lines)])])"""
    groups = []
    topics = {}
    current = None
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if line.startswith("#"):
            continue
        if line.startswith("%% "):
            groups.append((line[3:].strip(), []))
            current = None
            continue
        if line.startswith("== "):
            parts = line[3:].strip().split(None, 1)
            topic_id = int(parts[0], 0)
            if topic_id in topics:
                raise SystemExit(f"{path}:{number}: topic {topic_id} written twice")
            current = (topic_id, parts[1] if len(parts) > 1 else "", [])
            topics[topic_id] = current
            if topic_id != 0:
                if not groups:
                    raise SystemExit(f"{path}:{number}: topic {topic_id} before any group")
                groups[-1][1].append(current)
            continue
        if current is None:
            if line.strip():
                raise SystemExit(f"{path}:{number}: text outside a topic")
            continue
        current[2].append(line)
    return groups, topics


def inline(text: str, titles: dict, where: str) -> str:
    out = html.escape(text, quote=False)
    out = re.sub(r"\*\*(.+?)\*\*", r"<b>\1</b>", out)

    def link(m):
        target = int(m.group(1), 0)
        if target not in titles:
            raise SystemExit(f"{where}: link to topic {target}, which does not exist")
        return f'<a href="topic:{target}">{html.escape(titles[target], quote=False)}</a>'

    return re.sub(r"\[\[(0x[0-9A-Fa-f]+|\d+)\]\]", link, out)


def body_html(lines, titles, where) -> str:
    out, paragraph, items = [], [], []

    def flush():
        if paragraph:
            out.append("<p>" + inline(" ".join(paragraph), titles, where) + "</p>")
            paragraph.clear()
        if items:
            out.append("<ul>" + "".join(f"<li>{inline(i, titles, where)}</li>" for i in items) + "</ul>")
            items.clear()

    for line in lines:
        stripped = line.strip()
        if not stripped:
            flush()
        elif stripped.startswith("- "):
            if paragraph:
                flush()
            items.append(stripped[2:])
        elif items and line.startswith("  "):
            items[-1] += " " + stripped
        else:
            if items:
                flush()
            paragraph.append(stripped)
    flush()
    return "\n".join(out)


def build(source: Path, program: Path, output: Path) -> None:
    groups, topics = parse_source(source)
    wanted = program_help_ids(program)
    missing = sorted(wanted - set(topics))
    if missing:
        raise SystemExit(f"{source}: no topic for the help ids {', '.join(map(str, missing))} that the program names")
    untitled = sorted(i for i, topic in topics.items() if not topic[1].strip())
    if untitled:
        raise SystemExit(f"{source}: topics without a title: {', '.join(map(str, untitled))}")
    titles = {topic_id: t[1] for topic_id, t in topics.items()}
    titles[0] = topics[0][1] if 0 in topics else "Contents"
    pages = []
    contents = body_html(topics[0][2], titles, f"{source}: topic 0") if 0 in topics else ""
    for group, entries in groups:
        contents += f"\n<h3>{html.escape(group, quote=False)}</h3>\n<ul>"
        contents += "".join(f'<li><a href="topic:{e[0]}">{html.escape(e[1], quote=False)}</a></li>' for e in entries)
        contents += "</ul>"
    pages.append((0, titles[0], contents))
    for topic_id in sorted(t for t in topics if t != 0):
        entry = topics[topic_id]
        pages.append((topic_id, entry[1], body_html(entry[2], titles, f"{source}: topic {topic_id}")))
    text = MAGIC + "\n" + "".join(f"@topic {i} {title}\n{body}\n" for i, title, body in pages)
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_text(text, encoding="utf-8")


def main(argv) -> int:
    if len(argv) == 3 and argv[1] == "--ids":
        for topic_id in sorted(program_help_ids(Path(argv[2]))):
            print(topic_id)
        return 0
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    build(Path(argv[1]), Path(argv[2]), Path(argv[3]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
