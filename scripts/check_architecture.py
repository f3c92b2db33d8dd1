#!/usr/bin/env python3
"""What ARCHITECTURE.md says that a script can hold to the tree.

  check_architecture.py [ARCHITECTURE.md [ROOT]]

ROOT is the top of the source tree (default: the tree this script lives in; the document: its
ARCHITECTURE.md). Checks that
  - every path the document names in backquotes ("input/text_reader.h", "tests/support/", "cmake/layers.txt")
    exists in the tree;
  - every name of the code it names in backquotes ("CQrDocPrintContext", "QrServices::Default()",
    "CQrReportIssuer::ServeOutputTarget") is a word of the tree's source files, each part of a qualified name;
  - the files outside tests/, bench/ and fuzz/ that read the process's environment (QrEnvironment::Process())
    lie in the places its fenced block "```environment-readers" lists (a folder ends in "/"), and each place
    listed holds one;
  - its "```layers" block prints the layer table (check_layer_links.py --doc).
Prints every claim that does not hold; exits 1 when there is one.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layer_links  # noqa: E402
import include_layers  # noqa: E402

SOURCE_SUFFIXES = (".h", ".cpp", ".c", ".cmake", ".txt", ".py", ".sh")
SKIPPED = {".git", "build"}
QUOTED = re.compile(r"`([^`\n]+)`")
NAME = re.compile(r"^~?[A-Za-z_]\w*(::~?[A-Za-z_]\w*)*(<[\w:, ]*>)?(\(\))?$")
PATH = re.compile(r"^[\w.+-]+(/[\w.+-]*)+$|^[\w+-]+\.(h|cpp|md|txt|py|sh|cmake)$")
READER = "QrEnvironment::Process()"
EXEMPT_READERS = ("tests/", "bench/", "fuzz/")


def source_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED and not d.startswith(("build", ".")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES) or name == "CMakeLists.txt":
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
        return text.read()


def fenced(lines, kind):
    """The lines of the document's block fenced as ```kind (None when it has none)."""
    if "```" + kind not in lines:
        return None
    start = lines.index("```" + kind) + 1
    return [line.strip() for line in lines[start:lines.index("```", start)] if line.strip()]


def check(doc, root):
    with open(doc, encoding="utf-8") as text:
        document = text.read()
    lines = document.splitlines()
    sources = list(source_files(root))
    words = set()
    readers = set()
    for path in sources:
        text = read(root, path)
        words.update(re.findall(r"[A-Za-z_]\w*", text))
        if READER in text and path.endswith((".h", ".cpp")) and not path.startswith(EXEMPT_READERS):
            readers.add(path)

    wrong = []
    in_fence = False
    for number, line in enumerate(lines, 1):
        if line.startswith("```"):
            in_fence = not in_fence
            continue
        if in_fence:
            continue
        for quoted in QUOTED.findall(line):
            token = quoted.strip()
            if PATH.match(token) and ("/" in token or "." in token):
                if not os.path.exists(os.path.join(root, token.rstrip("/"))):
                    wrong.append(f"{doc}:{number}: names `{token}`, which is not in the tree")
            elif NAME.match(token) and not token.isdigit():
                bare = re.sub(r"<.*>|\(\)$", "", token)
                for part in bare.replace("~", "").split("::"):
                    if part not in words:
                        wrong.append(f"{doc}:{number}: names `{token}`, but no source file has `{part}`")

    places = fenced(lines, "environment-readers")
    if places is None:
        wrong.append(f"{doc}: names no readers of {READER} (a block fenced as ```environment-readers)")
    else:
        def within(reader, place):
            return reader == place or (place.endswith("/") and reader.startswith(place))

        for reader in sorted(readers):
            if not any(within(reader, place) for place in places):
                wrong.append(f"{doc}: {reader} reads {READER}, which the ```environment-readers block "
                             "does not list")
        for place in places:
            if not any(within(reader, place) for reader in readers):
                wrong.append(f"{doc}: the ```environment-readers block lists {place}, which reads no "
                             f"{READER}")

    for line in wrong:
        print(line)
    status = check_layer_links.check_doc(doc, os.path.join(root, "cmake", "layers.txt"))
    if wrong:
        print(f"{len(wrong)} claim(s) of {doc} do not hold", file=sys.stderr)
        return 1
    print(f"{doc}: every path and name resolves, the environment's readers are those listed")
    return status


def main(arguments):
    if len(arguments) > 2:
        print(__doc__, file=sys.stderr)
        return 2
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    doc = arguments[0] if arguments else os.path.join(here, "ARCHITECTURE.md")
    root = arguments[1] if len(arguments) == 2 else os.path.dirname(os.path.abspath(doc))
    return check(doc, root)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
