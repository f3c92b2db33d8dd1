#!/usr/bin/env python3
"""The link rule of the built libraries: no library needs a symbol that only a library above or beside it
defines.

  check_symbols.py LIST

LIST is the list of libraries the build writes (build/qr_libraries.txt, cmake/QrLayers.cmake): one line per
library, its name, its static archive and the libraries it links, separated by tabs. A library stands on the
libraries it links and on theirs. Each symbol a library's objects leave undefined (nm) must be defined by the
library itself or by one it stands on; one that only a library above or beside it defines is a call that
links merely because a program happens to link that library too, and fails the check. Symbols that no
listed library defines (the C++ library, the toolkit, ...) are not this check's business.

Prints each offending library with the library that defines what it needs and the first such symbols;
exits 1 when there is one.
"""
import os
import subprocess
import sys
from collections import defaultdict

# nm's letters of a defined symbol (global ones; -g leaves out the local ones).
DEFINED = set("TDBRVWuiGS")


def read_list(path):
    """{name: (archive, [lower names])} in the order of the list."""
    libraries = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 2 or not fields[0]:
                continue
            libraries[fields[0]] = (fields[1], [f for f in fields[2:] if f])
    return libraries


def symbols(archive):
    """(defined, undefined) global symbol names of a static archive."""
    listing = subprocess.run(["nm", "-g", "-P", archive], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in listing.splitlines():
        fields = line.split()
        # Member headers ("libx.a[y.o]:") and blank lines carry no symbol.
        if len(fields) < 2 or line.endswith(":"):
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        elif kind in DEFINED:
            defined.add(name)
    return defined, undefined - defined


def stands_on(libraries, name):
    """The libraries under `name` (those it links, and theirs)."""
    seen, todo = set(), list(libraries[name][1])
    while todo:
        current = todo.pop()
        if current in seen or current not in libraries:
            continue
        seen.add(current)
        todo.extend(libraries[current][1])
    return seen


def demangled(names):
    result = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    lines = result.stdout.splitlines() if result.returncode == 0 else []
    return lines if len(lines) == len(names) else list(names)


def check(libraries):
    missing = [name for name, (archive, _) in libraries.items() if not os.path.isfile(archive)]
    if missing:
        print(f"not built yet: {', '.join(missing)} (build every library before the check)")
        return 1
    defined, undefined = {}, {}
    for name, (archive, _) in libraries.items():
        defined[name], undefined[name] = symbols(archive)
    definers = defaultdict(set)
    for name, names in defined.items():
        for symbol in names:
            definers[symbol].add(name)
    offending = []
    for name in libraries:
        allowed = stands_on(libraries, name)
        needs = defaultdict(list)  # the library above or beside -> the symbols only it defines
        for symbol in sorted(undefined[name]):
            found = definers.get(symbol)
            if found and not (found & allowed):
                needs[", ".join(sorted(found))].append(symbol)
        for where, names in sorted(needs.items()):
            shown = demangled(names[:5])
            offending.append(f"{name} needs {len(names)} symbol(s) that only {where} defines, which is not "
                             f"below it: {'; '.join(shown)}{' ...' if len(names) > 5 else ''}")
    for line in offending:
        print(line)
    print(f"{len(offending)} library link(s) against the layers in {len(libraries)} libraries")
    return 1 if offending else 0


def main(arguments):
    if len(arguments) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    return check(read_list(arguments[0]))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
