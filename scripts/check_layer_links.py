#!/usr/bin/env python3
"""The built libraries' link lists against the layer table (cmake/layers.txt), which the include check reads.

  check_layer_links.py LIST [TABLE]
  check_layer_links.py --doc ARCHITECTURE.md [TABLE]

LIST is the list of libraries the build writes (build/qr_libraries.txt, cmake/QrLayers.cmake): one line per
library, its name, its static archive and the libraries it links, separated by tabs. TABLE is the layer table
(default: the tree's). Each library qr_<unit> (database/jet: qr_database_jet) must stand on exactly the core
libraries of the units the table puts below it, and each window library qr_<unit>_ui on those and on the
window libraries of the units its windows stand on, counting what the libraries they link stand on. A
library the table does not know fails too. So a layer the include check lets a file include is a layer its
library links, and none more.

Prints each library whose link list differs, with the libraries missing and those too many; exits 1 when
there is one. With --doc, checks instead that the document prints the table: its block fenced as "```layers"
holds the table's lines (without the comments), in the table's order.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_layers  # noqa: E402
from check_symbols import read_list, stands_on  # noqa: E402


def expected(name, lower, windows, libraries):
    """The libraries `name` should stand on, or None when the table does not know it."""
    units = {unit.replace("/", "_"): unit for unit in lower}
    window = name.endswith("_ui")
    layer = name[len("qr_"):-len("_ui")] if window else name[len("qr_"):]
    if not name.startswith("qr_") or layer not in units:
        return None
    unit = units[layer]
    cores = {f"qr_{u.replace('/', '_')}" for u in include_layers.below(unit, lower)}
    result = {library for library in cores if library in libraries}
    if window:
        result |= {f"qr_{u.replace('/', '_')}_ui" for u in include_layers.below(unit, windows) if u != unit}
    else:
        result.discard(name)
    return result


def check(libraries, lower, windows):
    wrong = 0
    for name in libraries:
        wanted = expected(name, lower, windows, libraries)
        if wanted is None:
            print(f"{name}: a library that the layer table does not place (cmake/layers.txt)")
            wrong += 1
            continue
        linked = stands_on(libraries, name)
        missing, extra = sorted(wanted - linked), sorted(linked - wanted)
        if missing or extra:
            wrong += 1
            print(f"{name}: its links differ from the layer table:"
                  + (f" missing {', '.join(missing)}" if missing else "")
                  + (f" not in the table {', '.join(extra)}" if extra else ""))
    print(f"{len(libraries)} libraries, {wrong} whose links differ from the layer table")
    return 1 if wrong else 0


def table_lines(path):
    with open(path, encoding="utf-8") as lines:
        return [line.split("#", 1)[0].rstrip() for line in lines if line.split("#", 1)[0].strip()]


def check_doc(doc, table):
    """The document's ```layers block against the table's lines."""
    with open(doc, encoding="utf-8") as text:
        lines = text.read().splitlines()
    start = lines.index("```layers") + 1 if "```layers" in lines else None
    printed = lines[start:lines.index("```", start)] if start is not None else []
    wanted = table_lines(table)
    if [line.rstrip() for line in printed if line.strip()] == wanted:
        print(f"{doc} prints the layer table")
        return 0
    print(f"{doc}: its ```layers block is not the layer table ({table}); print it as:")
    print("\n".join(["```layers"] + wanted + ["```"]))
    return 1


def main(arguments):
    if arguments and arguments[0] == "--doc" and len(arguments) in (2, 3):
        return check_doc(arguments[1], arguments[2] if len(arguments) == 3 else include_layers.TABLE)
    if len(arguments) not in (1, 2):
        print(__doc__, file=sys.stderr)
        return 2
    lower, windows = include_layers.read_table(arguments[1]) if len(arguments) == 2 else (
        include_layers.LOWER, include_layers.WINDOW_LOWER)
    return check(read_list(arguments[0]), lower, windows)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
