#!/usr/bin/env python3
"""Fails where a source file writes to a fixed path of one machine.

A test, script, benchmark or fuzz target that copies, writes, renames, makes or removes a file at a literal
"/tmp/...", "/var/tmp/...", "/home/..." or "/root/..." path works only where that folder happens to exist
(and clashes with every other run on the machine). Everything a test writes belongs in its own temporary
folder. The check reads each line of the C and C++ sources, the Python scripts and the shell scripts and
names every line where such a literal stands in a writing call, or where a constant holding one is handed
to a writing call further down the same file.

Allowed: a mkdtemp/mkstemp template (the literal holds "XXXXXX"), and the few places listed in
scripts/fixed_paths_allowed.txt ("file: text of the literal", each with its reason).

usage: scripts/check_fixed_paths.py [ROOT]   (ROOT: the top of a source tree; default: this tree)
Exit status 1 when a line is named, else 0.
"""
import os
import re
import subprocess
import sys

FIXED = r'/(?:tmp|var/tmp|home|root)/'
# A string literal of the language that begins with a fixed folder (an escaped quote inside another literal
# begins none: a test's planted source text is no write of its own).
C_LITERAL = re.compile(r'(?<!\\)(?:u8|L|u|U)?"(' + FIXED + r'[^"\\]*(?:\\.[^"\\]*)*)"')
PY_LITERAL = re.compile(r'(?:[rRbBuUfF]{0,2})(["\'])(' + FIXED + r'.*?)\1')
SH_WORD = re.compile(r'''(?:^|[\s=>'"(])(''' + FIXED + r'''[^\s'";|&)]*)''')

C_WRITERS = re.compile(
    r'\b(?:copy_file|copy|copy_symlink|rename|remove|remove_all|create_directory|create_directories|'
    r'create_symlink|create_hard_link|resize_file|permissions|last_write_time|ofstream|fstream|fopen|freopen|'
    r'open|openat|creat|mkdir|unlink|rmdir|truncate|symlink|link|WriteFile|WriteBytes|WriteText|Write)\s*[(<{]'
    r'|\bstd::ofstream\b|\bstd::fstream\b')
PY_WRITERS = re.compile(
    r'\b(?:open|makedirs|mkdir|rename|replace|remove|unlink|rmdir|rmtree|copy|copy2|copyfile|copytree|move|'
    r'write_text|write_bytes|touch|symlink_to|NamedTemporaryFile|mkdtemp|mkstemp)\s*\(')
SH_WRITERS = re.compile(
    r'(?:^|[\s;&|(])(?:>>?|2>>?|&>)\s*\S|\b(?:cp|mv|rm|mkdir|touch|tee|ln|install|rsync|dd|tar|unzip|'
    r'chmod|chown|truncate)\b')

C_CONSTANT = re.compile(r'\b([A-Za-z_]\w*)\s*(?:\[\s*\])?\s*(?:=|\{)\s*' + C_LITERAL.pattern)
PY_CONSTANT = re.compile(r'^\s*([A-Za-z_]\w*)\s*=\s*' + PY_LITERAL.pattern)
SH_CONSTANT = re.compile(r'''^\s*(?:local\s+|export\s+|readonly\s+)?([A-Za-z_]\w*)=['"]?(''' + FIXED + r')')

C_SUFFIXES = ('.c', '.cc', '.cpp', '.cxx', '.h', '.hh', '.hpp')
SKIPPED_DIRS = {'.git', 'node_modules'}


def kind_of(path):
    if path.endswith(C_SUFFIXES):
        return 'c'
    if path.endswith('.py'):
        return 'py'
    if path.endswith('.sh') or os.path.basename(os.path.dirname(path)) == '.ci':
        return 'sh'
    return None


def source_files(root):
    try:
        listed = subprocess.run(['git', '-C', root, 'ls-files', '-z', '--cached', '--others',
                                 '--exclude-standard'], capture_output=True, check=True).stdout
        names = [n for n in listed.decode('utf-8', 'replace').split('\0') if n]
    except (OSError, subprocess.CalledProcessError):
        names = []
        for top, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if d not in SKIPPED_DIRS and not d.startswith('build')]
            for f in files:
                names.append(os.path.relpath(os.path.join(top, f), root))
    return sorted(n for n in names if kind_of(n) and not n.split('/')[0].startswith('build'))


def read_allowed(root):
    allowed = []
    path = os.path.join(root, 'scripts', 'fixed_paths_allowed.txt')
    try:
        with open(path, encoding='utf-8') as f:
            for line in f:
                line = line.split('#', 1)[0].strip()
                if ':' in line:
                    name, text = line.split(':', 1)
                    allowed.append((name.strip(), text.strip()))
    except FileNotFoundError:
        pass
    return allowed


def strip_comment(kind, line):
    if kind == 'c':
        at = line.find('//')
        # A "//" inside a literal is no comment; the fixed literals begin with one "/" only.
        return line if at < 0 or line.count('"', 0, at) % 2 else line[:at]
    if kind in ('py', 'sh'):
        stripped = line.lstrip()
        return '' if stripped.startswith('#') else line
    return line


def literals(kind, line):
    if kind == 'sh':
        return [m.group(1) for m in SH_WORD.finditer(line)]
    pattern, group = (C_LITERAL, 1) if kind == 'c' else (PY_LITERAL, 2)
    # A literal joined to a path before it ("folder + \"/root/opt\"", "folder / \"/tmp/x\"") names a place
    # under that folder, not the fixed one.
    return [m.group(group) for m in pattern.finditer(line) if not re.search(r'[+/]\s*$', line[:m.start()])]


def writes(kind, line):
    pattern = {'c': C_WRITERS, 'py': PY_WRITERS, 'sh': SH_WRITERS}[kind]
    return pattern.search(line) is not None


def check_file(root, name, allowed):
    kind = kind_of(name)
    try:
        with open(os.path.join(root, name), encoding='utf-8', errors='replace') as f:
            text = f.read()
    except OSError:
        return []
    if not re.search(FIXED, text):
        return []
    lines = text.split('\n')
    found = []
    allowed_here = [text for file, text in allowed if file == name]

    def fixed(text):
        return 'XXXXXX' not in text and not any(a and a in text for a in allowed_here)

    constants = {}
    constant_pattern = {'c': C_CONSTANT, 'py': PY_CONSTANT, 'sh': SH_CONSTANT}[kind]
    for number, raw in enumerate(lines, 1):
        if not re.search(FIXED, raw):
            continue
        line = strip_comment(kind, raw)
        m = constant_pattern.search(line)
        if m:
            text = m.group(m.lastindex) if kind != 'c' else m.group(2)
            if kind == 'sh':
                text = line[line.index(m.group(2)):].strip('\'" ')
            if fixed(text):
                constants[m.group(1)] = number
    for number, raw in enumerate(lines, 1):
        if not constants and not re.search(FIXED, raw):
            continue
        line = strip_comment(kind, raw)
        if not writes(kind, line):
            continue
        texts = [t for t in literals(kind, line) if fixed(t)]
        if texts:
            found.append((number, 'writes to the fixed path "%s"' % texts[0], raw.strip()))
            continue
        for constant, defined in constants.items():
            if defined == number:
                continue
            used = (r'\$\{?' + constant + r'\b') if kind == 'sh' else (r'\b' + constant + r'\b')
            if re.search(used, line):
                found.append((number, 'writes to the fixed path of %s (line %d)' % (constant, defined),
                              raw.strip()))
                break
    return found


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
    allowed = read_allowed(root)
    failures = 0
    for name in source_files(root):
        for number, why, text in check_file(root, name, allowed):
            print('%s:%d: %s (a folder of one machine; write into the test\'s own temporary folder): %s'
                  % (name, number, why, text))
            failures += 1
    if failures:
        print('%d line(s) write to a fixed path (scripts/fixed_paths_allowed.txt lists the allowed ones)'
              % failures)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
