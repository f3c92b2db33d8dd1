#!/usr/bin/env python3
"""Flips every byte of a saved document once and opens each damaged copy with the driver.

    python3 scripts/flip_survey.py DRIVER DOCUMENT.qnl [OUT_FOLDER] [--jobs N] [--sample N [--seed S]] [--reseal]

Each byte is inverted (XOR 0xFF) in a copy of the document, which the driver lists as it lists the whole
document. Every copy falls in one of five groups: refused (the driver exits with a code other than 0),
unchanged (exit 0 and the same listing as the whole document), changed (exit 0 and another listing), ended by
a signal (a crash: the driver never exits), or timed out (no end within 60 seconds). The changed listings are
kept in OUT_FOLDER/changed/<offset>.txt beside their differences from the whole document's listing
(<offset>.diff), to be read for values no table can give; the copies that ended by a signal or timed out are
kept as OUT_FOLDER/signal/<offset>.qnl and OUT_FOLDER/timeout/<offset>.qnl, to be opened again. With --sample N only N bytes, drawn at random
(from --seed), are flipped, for documents too large to flip whole. With --reseal the seal at the end of the
document (int32 62, the count of the bytes before it, their CRC-32) is made anew over each damaged copy, as a
sender who edits a document can, so that the flip reaches the reader's own checks behind the seal. Run by
hand; it takes a driver run per byte.
"""
import argparse
import concurrent.futures
import difflib
import os
import random
import shutil
import subprocess
import sys
import struct
import tempfile
import zlib


def run_driver(driver, path):
    """The driver's exit code (negative: the signal that ended it; None: timed out) and its listing."""
    try:
        done = subprocess.run([driver, path], capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        return None, b""
    return done.returncode, done.stdout


def reseal(document):
    """Makes the seal at the end of the document anew over the bytes before it; a document without one stays."""
    block = len(document) - 12
    if block < 0:
        return
    marker, count, _ = struct.unpack_from("<iII", document, block)
    if marker == 62 and count == block:
        struct.pack_into("<I", document, block + 8, zlib.crc32(bytes(document[:block])) & 0xFFFFFFFF)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("driver")
    parser.add_argument("document")
    parser.add_argument("out", nargs="?", default="flip-survey")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--sample", type=int, default=0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--reseal", action="store_true")
    args = parser.parse_args()

    whole = open(args.document, "rb").read()
    rc, expected = run_driver(args.driver, args.document)
    if rc != 0:
        sys.exit(f"the whole document does not open (exit {rc})")
    changed_dir = os.path.join(args.out, "changed")
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(changed_dir)
    for kind in ("signal", "timeout"):
        os.makedirs(os.path.join(args.out, kind))
    scratch = tempfile.mkdtemp(prefix="flip-")

    def one(offset):
        damaged = bytearray(whole)
        damaged[offset] ^= 0xFF
        if args.reseal:
            reseal(damaged)
        path = os.path.join(scratch, f"{offset}.qnl")
        with open(path, "wb") as f:
            f.write(damaged)
        code, listing = run_driver(args.driver, path)
        if code is None or code < 0:
            kind = "timeout" if code is None else "signal"
            os.replace(path, os.path.join(args.out, kind, f"{offset}.qnl"))
            return offset, kind, None
        os.unlink(path)
        if code != 0:
            return offset, "refused", None
        if listing == expected:
            return offset, "unchanged", None
        return offset, "changed", listing

    counts = {"refused": 0, "unchanged": 0, "changed": 0, "signal": 0, "timeout": 0}
    offsets = range(len(whole))
    if 0 < args.sample < len(whole):
        offsets = sorted(random.Random(args.seed).sample(range(len(whole)), args.sample))
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for offset, kind, listing in pool.map(one, offsets):
            counts[kind] += 1
            if listing is None:
                continue
            with open(os.path.join(changed_dir, f"{offset}.txt"), "wb") as f:
                f.write(listing)
            diff = difflib.unified_diff(expected.decode("utf-8", "replace").splitlines(),
                                        listing.decode("utf-8", "replace").splitlines(), lineterm="", n=1)
            with open(os.path.join(changed_dir, f"{offset}.diff"), "w") as f:
                f.write("\n".join(diff) + "\n")
    shutil.rmtree(scratch, ignore_errors=True)
    print(f"{len(offsets)} of {len(whole)} bytes: {counts['refused']} refused, {counts['unchanged']} unchanged, "
          f"{counts['changed']} changed with exit 0 (listings in {changed_dir}), {counts['signal']} ended by a "
          f"signal, {counts['timeout']} timed out (copies in {args.out}/signal and {args.out}/timeout)")


if __name__ == "__main__":
    main()
