#!/usr/bin/env python3
"""The include rules of the source tree and their three checks.

  include_layers.py check [ROOT]    names every include line that runs against the layers (exit 1 if any)
  include_layers.py cycles [ROOT]   lists the include cycles between folders (exit 1 if there is one)
  include_layers.py circles [ROOT]  lists the include circles between files (exit 1 if a new one stands)
  include_layers.py all [ROOT]      all three

ROOT is the top of a source tree (default: the tree this script lives in).

The tree is made of units: a top folder, or a library of its own inside one (database/jet, database/tabrix,
database/sheet). The units and what each stands on are the one layer table, cmake/layers.txt, which the build
links by as well. A core file (outside every ui/ folder) may include headers of the cores of its own unit and
of the units below it, never of one above it or beside it, and no window code (any ui/ folder, its own
included). Window code and a program's main file (main.cpp, *_main.cpp) may include the cores of their unit
and of those below, and the window code of their unit and of the units their windows stand on.
A header names no type of a unit it may not include either: each of its forward declarations ("class X;",
"struct X;") is checked as an include of the header that defines X, so that a layer cannot reach upward by a
declaration no include shows.
The toolkit's headers (<wx/...>) are window code too: a core file that names one fails (the core libraries
are also built without the toolkit's include paths, so it would not compile either).
tools/, tests/, bench/ and fuzz/ are programs over the whole tree: they are not checked, and no unit may
include them; nor may a unit name a header by a path that climbs ("../"). A top folder that holds source files
but is neither a unit nor exempt fails the check, so that a new folder is placed in the order before it is
used. Every quoted include of every source file, the programs' included, names its header from the top of
the tree ("input/text_reader.h", never "text_reader.h" or "ui/data_binding.h"), so that the layer of each
include can be read from its first folder.

There are no exceptions: every include line that runs against the layers fails the check.
"""
import os
import re
import sys
from collections import defaultdict

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake", "layers.txt")


def read_table(path=TABLE):
    """The layer table: ({unit: [units its core stands on]}, {unit: [units its windows stand on]}), in the
    table's order. A unit named on the right before its own line is an error: the table is written lowest
    first."""
    lower, windows = {}, {}
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            unit, _, rest = line.partition(":")
            cores, _, window_units = rest.partition("|")
            unit = unit.strip()
            lower[unit], windows[unit] = cores.split(), window_units.split()
            for name in lower[unit] + windows[unit]:
                if name not in lower or name == unit:
                    raise SystemExit(f"{path}:{number}: {unit} stands on {name}, which is not a unit above "
                                     "this line")
    return lower, windows


# Each unit and the units directly below it; and the units whose windows its windows stand on.
LOWER, WINDOW_LOWER = read_table()

# Sub-folders that are units of their own.
SUB_UNITS = {"database": {"jet", "tabrix", "sheet"}}

# Folders of programs over the whole tree, and folders without code.
EXEMPT = {"tools", "tests", "bench", "fuzz", "resources", "cmake", "scripts", "build"}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")

# The first folder of the toolkit's headers (<wx/...>): window code only.
TOOLKIT = "wx"



def unit_of(path):
    """(unit, is_window) of a path relative to the root, or (None, False) for a path outside every unit."""
    parts = path.split("/")
    top = parts[0]
    if top not in LOWER and top not in SUB_UNITS:
        return None, False
    unit, rest = top, parts[1:]
    if len(rest) > 1 and rest[0] in SUB_UNITS.get(top, ()):
        unit, rest = f"{top}/{rest[0]}", rest[1:]
    window = "ui" in rest[:-1]
    return unit, window


def is_program_main(path):
    name = os.path.basename(path)
    return name == "main.cpp" or name.endswith("_main.cpp")


def below(unit, table=None):
    """The unit and every unit under it (in `table`, by default the cores' LOWER)."""
    table = LOWER if table is None else table
    seen, todo = set(), [unit]
    while todo:
        current = todo.pop()
        if current not in seen:
            seen.add(current)
            todo.extend(table[current])
    return seen


INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def include_lines(root):
    """Every include line (read once per root)."""
    if root not in _read:
        _read[root] = list(_include_lines(root))
    return _read[root]


_read = {}


def _source_lines(root, tops):
    """Every line of the source files under the given top folders: (file, number, text)."""
    for top in tops:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                    for number, text in enumerate(source, 1):
                        yield path, number, text


def _include_lines(root):
    """Every include line of a unit's file that names a header under the root: (file, number, header, text)."""
    tops = [top for top in sorted(os.listdir(root)) if top in LOWER and os.path.isdir(os.path.join(root, top))]
    for path, number, text in _source_lines(root, tops):
        match = INCLUDE.match(text)
        if match and "/" in match.group(1):
            header = match.group(1)
            first = header.split("/")[0]
            if first in LOWER or first in SUB_UNITS or first in EXEMPT or first == ".." or first == TOOLKIT:
                yield path, number, header, text.strip()


QUOTED = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def source_folders(root):
    """The top folders that may hold source files (every one but hidden and build folders)."""
    return [top for top in sorted(os.listdir(root))
            if not top.startswith(".") and not top.startswith("build") and os.path.isdir(os.path.join(root, top))]


def unrooted_includes(root):
    """Every quoted include of a source file whose header does not begin with a top folder of the tree:
    (file, number, text)."""
    tops = set(source_folders(root))
    for path, number, text in _source_lines(root, source_folders(root)):
        match = QUOTED.match(text)
        if match and ("/" not in match.group(1) or match.group(1).split("/")[0] not in tops):
            yield path, number, text.strip()


def unplaced_folders(root):
    """Top folders with source files that are neither units nor exempt."""
    found = []
    for top in sorted(os.listdir(root)):
        # Build folders (build, build-sanitize, build-deb, ...) hold generated sources, not the program's.
        if (top.startswith(".") or top.startswith("build") or top in LOWER or top in EXEMPT
                or not os.path.isdir(os.path.join(root, top))):
            continue
        for _, _, files in os.walk(os.path.join(root, top)):
            if any(name.endswith(SOURCE_SUFFIXES) for name in files):
                found.append(top)
                break
    return found


def breach(path, header):
    """Why the include of header by path runs against the layers, or None."""
    unit, window = unit_of(path)
    window = window or is_program_main(path)
    if header.startswith("../"):
        return f"{unit}/ names a header by a path that climbs out of its folder (name it from the top)"
    if header.split("/")[0] == TOOLKIT:
        return None if window else f"{unit}/ core includes the toolkit's header <{header}>"
    target, target_window = unit_of(header)
    if target is None:
        return f"{unit}/ includes {header.split('/')[0]}/, which is outside the layers"
    if target not in below(unit):
        return (f"{unit}/{'ui/' if window else ''} includes {target}/{'ui/' if target_window else ''}, "
                "which is not below it")
    if target_window and not window:
        return f"{unit}/ core includes window code of {target}/"
    if target_window and target not in below(unit, WINDOW_LOWER):
        return f"{unit}/ui/ includes {target}/ui/, which its windows do not stand on (cmake/layers.txt)"
    return None


FORWARD = re.compile(r"^(?:class|struct)\s+([A-Za-z_]\w*)\s*;")
DEFINITION = re.compile(r"^\s*(?:class|struct)\s+(?:\w+\s+)*?([A-Za-z_]\w*)\s*(?:final\s*)?[:{]")
TOOLKIT_TYPE = re.compile(r"^wx[A-Z]")


def unit_headers(root):
    """The headers of the units."""
    headers = []
    for top in sorted(os.listdir(root)):
        if top not in LOWER:
            continue
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            headers += [os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                        for name in sorted(files) if name.endswith(".h")]
    return headers


def defining_headers(root):
    """Each type the headers of the units define, and the headers that define it (read once per root)."""
    if root not in _defined:
        defined = defaultdict(set)
        tops = [top for top in sorted(os.listdir(root)) if top in LOWER and os.path.isdir(os.path.join(root, top))]
        for path, _, text in _source_lines(root, tops):
            if path.endswith(".h"):
                match = DEFINITION.match(text)
                if match:
                    defined[match.group(1)].add(path)
        _defined[root] = defined
    return _defined[root]


_defined = {}


def named_types(root):
    """Every type a header names by a forward declaration that runs against the layers:
    (file, number, reason, text)."""
    defined = defining_headers(root)
    for path in unit_headers(root):
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, text in enumerate(source, 1):
                match = FORWARD.match(text)
                if not match:
                    continue
                name = match.group(1)
                if TOOLKIT_TYPE.match(name):
                    reason = breach(path, TOOLKIT + "/" + name)
                    if reason is not None:
                        yield path, number, f"names the toolkit's {name}: {reason}", text.strip()
                    continue
                for header in sorted(defined.get(name, ())):
                    reason = breach(path, header)
                    if reason is not None:
                        yield path, number, f"names {name} of {header}: {reason}", text.strip()


def check(root):
    offending = []
    for folder in unplaced_folders(root):
        offending.append(f"{folder}/: a folder of source files that is not placed in the layers "
                         "(cmake/layers.txt, or EXEMPT in scripts/include_layers.py)")
    for path, number, header, text in include_lines(root):
        reason = breach(path, header)
        if reason is not None:
            offending.append(f"{path}:{number}: {reason}: {text}")
    for path, number, reason, text in named_types(root):
        offending.append(f"{path}:{number}: {reason}: {text}")
    for path, number, text in unrooted_includes(root):
        offending.append(f"{path}:{number}: a quoted include that does not begin with a top folder of the tree "
                         f"(name the header from the top): {text}")
    for line in offending:
        print(line)
    if offending:
        print(f"{len(offending)} include rule(s) broken (the layers are in cmake/layers.txt)",
              file=sys.stderr)
        return 1
    return 0


def strongly_connected(nodes, edges):
    """The groups of two or more nodes that reach each other (Tarjan), each sorted."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for successor in sorted(edges[node]):
            if successor not in index:
                visit(successor)
                low[node] = min(low[node], low[successor])
            elif successor in on_stack:
                low[node] = min(low[node], index[successor])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(nodes):
        if node not in index:
            visit(node)
    return sorted(groups)


def cycles(root):
    """Lists the folder-level include cycles; a node is a unit's core or its window code (a program's main
    file counts as window code). Any cycle fails."""
    lines = defaultdict(list)
    for path, _, header, _ in include_lines(root):
        unit, window = unit_of(path)
        target, target_window = unit_of(header)
        if target is None:
            continue
        source = unit + ("/ui" if window or is_program_main(path) else "")
        destination = target + ("/ui" if target_window else "")
        if source != destination:
            lines[(source, destination)].append(f"{path}: {header}")

    groups = groups_of(lines)
    for group in groups:
        print(f"include cycle between {', '.join(group)}:")
        for source in group:
            for destination in group:
                found = lines.get((source, destination), [])
                if found:
                    print(f"  {source} -> {destination}: {len(found)} line(s)")
    print(f"{len(groups)} folder-level include cycle(s)")
    return 1 if groups else 0


# The include circles between files that stood in the tree when their check came, each by its members. They
# are to be taken apart, never to grow: a circle passes only while its files are all among one entry's.
STANDING_CIRCLES = [
    "app/ui/app app/ui/compare_command app/ui/data_binding app/ui/data_format_page app/ui/document "
    "app/ui/input_actions app/ui/input_sheet app/ui/input_view app/ui/main_frame app/ui/properties_sheet "
    "app/ui/rule_type_page app/ui/source_choice_wx app/ui/windows_bar",
    "common/archive common/object",
    "common/columnstring common/dates common/intl common/message_sink common/run_settings common/stringtable",
    "common/exception_report common/thread",
    "database/access/dao_database database/access/dao_related_tables",
    "database/odbc/odbc_chooser database/odbc/odbc_dsn database/odbc/related_tables_odbc",
    "database/oledb/oledb_database database/oledb/oledb_jet_source database/oledb/oledb_odbc_source "
    "database/oledb/oledb_recordset database/oledb/related_tables_oledb",
    "engine/count_tables engine/outstanding_rules engine/quality_container",
    "input/field_list input/input_result input/moved_file",
    "inputui/ui/database_relationships_sheet inputui/ui/relations_designer_wx",
    "laws/formula_near_lines laws/formula_search",
    "laws/law laws/two_field_laws",
    "model/condition model/condition_field_access model/condition_sql model/field model/field_date "
    "model/field_hashed model/field_quantity model/printcontext model/printinfo model/saved_field",
]


def groups_of(lines):
    """The groups of nodes that reach each other through the include lines, keyed (source, destination)."""
    edges = defaultdict(set)
    for source, destination in lines:
        edges[source].add(destination)
    nodes = set(edges) | {destination for targets in edges.values() for destination in targets}
    return strongly_connected(nodes, edges)


def module_of(path):
    """A header and its source are one file of the design: "reports/ui/report_issuer_wx" for both."""
    return os.path.splitext(path)[0]


def circles(root):
    """Lists the include circles between files: groups of files (a header and its source counted as one) of
    which each includes, through the others, its own header. Such a group can only be understood, tested and
    changed whole. A circle fails unless its files are all among those of one standing circle
    (STANDING_CIRCLES)."""
    lines = defaultdict(list)
    for path, _, header, _ in include_lines(root):
        if unit_of(header)[0] is None or not os.path.isfile(os.path.join(root, header)):
            continue
        source, destination = module_of(path), module_of(header)
        if source != destination:
            lines[(source, destination)].append(f"{path}: {header}")

    groups = groups_of(lines)
    standing = [set(entry.split()) for entry in STANDING_CIRCLES]
    new = [group for group in groups if not any(set(group) <= entry for entry in standing)]
    for group in groups:
        kind = "new include circle" if group in new else "standing include circle"
        print(f"{kind} of {len(group)} files: {', '.join(group)}")
        if group in new:
            for source in group:
                for destination in group:
                    for found in lines.get((source, destination), []):
                        print(f"  {found}")
    print(f"{len(groups)} file-level include circle(s), {len(new)} new")
    return 1 if new else 0


def main(arguments):
    if not arguments or arguments[0] not in ("check", "cycles", "circles", "all") or len(arguments) > 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = arguments[1] if len(arguments) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    status = 0
    if arguments[0] in ("check", "all"):
        status |= check(root)
    if arguments[0] in ("cycles", "all"):
        status |= cycles(root)
    if arguments[0] in ("circles", "all"):
        status |= circles(root)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
