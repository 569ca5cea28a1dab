#!/usr/bin/env python3
"""Reads an export back with real programs for the export tests.

  export_check.py csv FILE ENCODING DELIMITER   parse FILE with the csv module
  export_check.py sheet FILE                    convert FILE with Gnumeric's ssconvert
                                                to CSV, then parse that
  export_check.py same FILE_A ENC_A FILE_B ENC_B  exit 0 when both decode to the same
                                                text (canonical composition)

The rows are printed one per line, each field as the hex of its UTF-8 bytes, fields
separated by one blank (an empty field is "-"), so that the caller needs no parser.
"""
import csv
import io
import os
import subprocess
import sys
import tempfile
import unicodedata


def emit(rows):
    out = []
    for row in rows:
        out.append(" ".join(f.encode("utf-8").hex() or "-" for f in row))
    sys.stdout.write("\n".join(out) + "\n")


def read_text(path, encoding):
    with open(path, "rb") as f:
        data = f.read()
    if encoding.lower() in ("utf-16", "utf16"):
        if not data.startswith(b"\xff\xfe"):
            sys.exit("no byte-order mark")
        return unicodedata.normalize("NFC", data.decode("utf-16"))
    return data.decode(encoding)


def main():
    mode = sys.argv[1]
    if mode == "csv":
        text = read_text(sys.argv[2], sys.argv[3])
        delimiter = "\t" if sys.argv[4] == "tab" else ","
        emit(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter, strict=True))
    elif mode == "sheet":
        source = sys.argv[2]
        with tempfile.TemporaryDirectory() as tmp:
            target = os.path.join(tmp, "out.csv")
            subprocess.run(["ssconvert", "--export-type=Gnumeric_stf:stf_csv", source, target],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(target, encoding="utf-8", newline="") as f:
                emit(csv.reader(f))
    elif mode == "same":
        a = unicodedata.normalize("NFC", read_text(sys.argv[2], sys.argv[3]))
        b = unicodedata.normalize("NFC", read_text(sys.argv[4], sys.argv[5]))
        if a != b:
            sys.exit("texts differ")
    else:
        sys.exit("unknown mode " + mode)


main()
