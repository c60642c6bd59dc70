#!/usr/bin/env python3
"""Checks a batched build (QM_UNITY_BUILD) against a build of the same tree file by file.

Usage: check_batches.py SEPARATE_BUILD BATCHED_BUILD

For every batch, each helper that a file's own object defines (a function in an unnamed
namespace, or static) must be in the batch's object too, and every function the files' own
objects call must be called or defined by the batch's: a helper that is no longer there, or a
call that went elsewhere, means that one file's helper took another's calls. Prints what it
finds and exits 1 when it finds anything.
"""

import glob
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def symbols(obj, *options):
    out = subprocess.run(["nm", "-C", *options, obj], capture_output=True, text=True, check=True).stdout
    return [line.split(" ", 2)[1:] for line in out.splitlines() if len(line.split(" ", 2)) == 3]


def helpers(obj):
    found = set()
    for kind, name in symbols(obj, "--defined-only"):
        if kind not in "tT" or not (kind == "t" or "(anonymous namespace)" in name):
            continue
        if name.startswith("_GLOBAL__") or "__static_initialization" in name:
            continue
        found.add(name)
    return found


def called(obj):
    return {name for kind, name in symbols(obj, "--undefined-only") if kind == "U"}


def defined(obj):
    return {name for _, name in symbols(obj, "--defined-only")}


def main():
    separate, batched = sys.argv[1], sys.argv[2]
    problems = 0
    for unity in sorted(glob.glob(os.path.join(batched, "**", "Unity", "unity_*_cxx.cxx"), recursive=True)):
        target = os.path.dirname(os.path.dirname(unity))
        batch = os.path.join(target, "Unity", os.path.basename(unity) + ".o")
        relative = os.path.relpath(target, batched)
        have, calls, defines = helpers(batch), called(batch), defined(batch)
        calls_before = set()
        with open(unity) as f:
            sources = re.findall(r'#include "([^"]+)"', f.read())
        for source in sources:
            # An object of the separate build is named after its source below src/ or tests/.
            within = os.path.relpath(source, ROOT)
            if within.startswith("src/"):
                own = os.path.join(separate, relative, within + ".o")
            else:
                own = os.path.join(separate, relative, os.path.relpath(source, os.path.join(ROOT, "tests")) + ".o")
            if not os.path.exists(own):
                print(f"{source}: no object in {separate} ({own})")
                problems += 1
                continue
            calls_before |= called(own)
            for name in sorted(helpers(own) - have):
                print(f"{source}: {name} is not in its batch's object")
                problems += 1
        for name in sorted(calls_before - calls - defines):
            print(f"{unity}: {name} is no longer called")
            problems += 1
    print(f"{problems} found")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
