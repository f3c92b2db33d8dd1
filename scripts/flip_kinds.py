#!/usr/bin/env python3
"""Reads the changed listings that scripts/flip_survey.py kept for results no table can give.

    python3 scripts/flip_kinds.py SURVEY_FOLDER WHOLE_LISTING.txt [TABLE.csv]

WHOLE_LISTING.txt is the driver's listing of the undamaged document; TABLE.csv the document's table, whose
values are counted (without it the rule counts are not checked). Each listing is named by its offset with
what it shows: A, suspects listed without rules while the whole listing names their rules (or no rule at
all beside suspects); B, an if-then rule holding in more records than its If values have in the table, or
with a probability those records cannot give; C, a misspelling that resembles itself.
"""
import csv, os, re, sys
from collections import Counter

def counts_of(table):
    if not table: return None
    with open(table, newline='', encoding='utf-8', errors='replace') as f:
        rows = list(csv.reader(f))
    head, body = rows[0], rows[1:]
    return {name: Counter(norm(r[i]) for r in body if i < len(r)) for i, name in enumerate(head)}

def norm(v):
    try:
        return "n%r" % float(v.replace(",", ""))
    except ValueError:
        return v

def check(text, counts, whole_notin):
    found = []
    m = re.search(r"RULES: (\d+) if-then rules, (\d+) formula rules", text)
    suspects = re.findall(r"^  record \d+  .* level [\d.]+  rules (.*)$", text, re.M)
    notin = sum(1 for s in suspects if s == "not in the report")
    if m and m.group(1) == "0" and m.group(2) == "0" and suspects: found.append("A: no rules, %d suspects" % len(suspects))
    elif notin > whole_notin: found.append("A: %d suspects without their rules (whole: %d)" % (notin, whole_notin))
    for blk in re.finditer(r"^\d+\)\tIf (.+?) is (.+?)\n((?:\t and .+? is .+?\n)*)\tThen\n(?:.*\n)*?\tRule's probability: ([\d.]+|almost 1)\n\tThe rule exists in ([\d,]+) records", text, re.M):
        parts = [(blk.group(1), blk.group(2))] + re.findall(r"\t and (.+?) is (.+?)\n", blk.group(3))
        p, k = blk.group(4), int(blk.group(5).replace(",", ""))
        if counts is None: continue
        known = [counts[f][norm(v)] for f, v in parts if f in counts and norm(v) in counts[f]]
        if not known: continue
        c = min(known)
        prob = 0.9995 if p == "almost 1" else float(p)
        if k > c or (prob > 0 and k / (prob + 0.0005) > c + 1):
            found.append("B: If %s: %d records, probability %s, the If values have %d" % (parts, k, p, c))
    for s in re.finditer(r'^  record \d+  (.*) = "(.*)"  resembles "(.*)" \(\d+ records\)$', text, re.M):
        if s.group(2) == s.group(3): found.append("C: %s = %s resembles itself" % (s.group(1), s.group(2)))
    return found

survey, whole, table = sys.argv[1], sys.argv[2], (sys.argv[3] if len(sys.argv) > 3 else None)
counts = counts_of(table)
wt = open(whole, encoding='utf-8', errors='replace').read()
whole_notin = len(re.findall(r"rules not in the report$", wt, re.M))
base = check(wt, counts, whole_notin)
if base: print("the whole listing itself:", base)
total = 0
for name in sorted(os.listdir(os.path.join(survey, "changed")), key=lambda n: (len(n), n)):
    if not name.endswith(".txt"): continue
    found = check(open(os.path.join(survey, "changed", name), encoding='utf-8', errors='replace').read(), counts, whole_notin)
    if found:
        total += 1
        print(name[:-4], "; ".join(found))
print("impossible listings:", total)
