#!/usr/bin/env python3
"""Fails while the run target leaves out anything the application loads or
starts at run time.

  check_runtime_target.py NINJA BUILD_DIR TARGET PIECES_FILE

PIECES_FILE lists, one a line, the file of every program and shared library
the product's folders build (the configure step writes it); each must be an
input of TARGET in the build graph, so that building TARGET alone, as
scripts/run does in a fresh clone, builds it.
"""
import os
import re
import subprocess
import sys


def main():
    ninja, build_dir, target, pieces_file = sys.argv[1:5]
    with open(pieces_file, encoding="utf-8") as lines:
        pieces = [line.strip() for line in lines if line.strip()]
    if not pieces:
        sys.exit("no runtime pieces listed in " + pieces_file)
    # Every file in the target's graph, through phony edges too (`-t inputs`
    # leaves out the direct inputs of a phony target, such as a utility
    # target's dependencies).
    graph = subprocess.run([ninja, "-C", build_dir, "-t", "graph", target], check=True,
                           capture_output=True, text=True).stdout
    inputs = {os.path.abspath(os.path.join(build_dir, path)) for path in re.findall(r'label="([^"]*)"', graph)}
    missing = [piece for piece in pieces if os.path.abspath(piece) not in inputs]
    if missing:
        print(f"{target} leaves out what the application loads or starts at run time:")
        for piece in missing:
            print("  " + os.path.relpath(piece, build_dir))
        print("add their targets to the run target's list in the top CMakeLists.txt")
        sys.exit(1)
    print(f"{target} builds all {len(pieces)} runtime pieces")


main()
