#!/usr/bin/env python3
# Runs scripts/include-layers over the fixture trees and checks the verdict and what it names.
import pathlib
import subprocess
import sys

script, fixtures = sys.argv[1], pathlib.Path(sys.argv[2])

# (tree, layers file, expected exit code, texts the output must hold, texts it must not hold)
CASES = [
    ("clean", "layers.txt", 0, ["no cycles"], ["problem"]),
    ("upward", "layers.txt", 1,
     ["low -> high: 1 include(s) of a higher layer", "cycle between folders: high -> mid -> low -> high"], []),
    ("upward", "layers-allow.txt", 0,
     ["note: allowed high -> low no longer occurs", "note: allowed mid -> low is no longer an upward include"],
     ["problem", "note: allowed low -> high"]),
    ("sideways", "layers.txt", 1, ["cycle between folders: mid -> side -> mid"], ["higher layer"]),
    ("sideways", "layers-allow.txt", 1, ["cycle between folders: mid -> side -> mid"], []),
    ("clean", "layers-no-side.txt", 1, ["side: in no layer"], []),
]

failed = 0
for tree, layers, code, present, absent in CASES:
    root = fixtures / tree
    run = subprocess.run([sys.executable, script, "check", str(root), "-I", str(root),
                          "--layers", str(fixtures / layers)], capture_output=True, text=True)
    out = run.stdout + run.stderr
    problems = []
    if run.returncode != code:
        problems.append(f"exit {run.returncode}, expected {code}")
    problems += [f"missing {text!r}" for text in present if text not in out]
    problems += [f"unexpected {text!r}" for text in absent if text in out]
    if problems:
        failed += 1
        print(f"FAIL {tree} with {layers}: {'; '.join(problems)}\n{out}")
    else:
        print(f"ok   {tree} with {layers}")

# The report counts every resolved include and those between folders, and finds the cycle.
report = subprocess.run([sys.executable, script, "report", str(fixtures / "upward"), "-I",
                         str(fixtures / "upward")], capture_output=True, text=True).stdout
for text in ["8 resolved includes, 6 between folders", "cycle of 3 folders: high low mid"]:
    if text not in report:
        failed += 1
        print(f"FAIL report: missing {text!r}\n{report}")
print(f"{len(CASES) + 1 - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
