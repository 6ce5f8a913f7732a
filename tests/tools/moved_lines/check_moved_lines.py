#!/usr/bin/env python3
# Makes a repository where a file moves (and gains a line) and another is new, feeds the filter
# rows as the duplicate search writes them, and checks which rows it keeps.
import os
import subprocess
import sys
import tempfile

script = sys.argv[1]


def git(repo, *args):
    subprocess.run(["git", "-C", repo, *args], check=True, capture_output=True)


with tempfile.TemporaryDirectory() as repo:
    git(repo, "init", "-q")
    git(repo, "config", "user.email", "t@example.invalid")
    git(repo, "config", "user.name", "t")
    body = "".join(f"int value_{n} = {n};\n" for n in range(1, 11))
    with open(os.path.join(repo, "a.cpp"), "w") as f:
        f.write(body)
    with open(os.path.join(repo, "b.cpp"), "w") as f:
        f.write(body)
    with open(os.path.join(repo, "d.cpp"), "w") as f:
        f.write(body)
    git(repo, "add", "-A")
    git(repo, "commit", "-qm", "base")
    base = subprocess.run(["git", "-C", repo, "rev-parse", "HEAD"], check=True,
                          capture_output=True, text=True).stdout.strip()
    os.mkdir(os.path.join(repo, "sub"))
    git(repo, "mv", "a.cpp", "sub/a.cpp")
    with open(os.path.join(repo, "sub/a.cpp"), "a") as f:
        f.write("int value_11 = 11;\n")
    # A file moved whose last three lines of ten changed as well: still the file moved.
    git(repo, "mv", "d.cpp", "sub/d.cpp")
    with open(os.path.join(repo, "sub/d.cpp"), "w") as f:
        f.write("".join(f"int value_{n} = {n};\n" for n in range(1, 8)) +
                "".join(f"int changed_{n} = {n};\n" for n in range(8, 11)))
    with open(os.path.join(repo, "c.cpp"), "w") as f:
        f.write("".join(f"long other_{n} = {n};\n" for n in range(1, 11)))
    git(repo, "add", "-A")
    git(repo, "commit", "-qm", "move")

    rows = {
        "D1 sub/a.cpp:1-6 ~ b.cpp:1-6": False,               # moved lines only
        "D2 sub/a.cpp:6-11 ~ b.cpp:5-10 shape": True,         # covers the added line 11
        "D3 sub/a.cpp:1-6 ~ c.cpp:1-6 (both added)": True,    # the other side is a new file
        "D4 sub/a.cpp:2-7 ~ b.cpp:2-7 (both added)": False,   # neither side written by the change
        "D5 c.cpp:1-6 ~ b.cpp:1-6": True,                     # a new file
        "D6 sub/d.cpp:1-6 ~ b.cpp:1-6": False,                # moved and changed, these lines moved
        "D7 sub/d.cpp:5-10 ~ b.cpp:5-10 shape": True,         # covers its changed lines
        "3 pairs in 4 files": True,                           # not a pair: passed through
    }
    run = subprocess.run([sys.executable, script, base], input="\n".join(rows) + "\n",
                         capture_output=True, text=True, cwd=repo)
    kept = set(run.stdout.splitlines())
    failed = run.returncode != 0
    for row, keep in rows.items():
        if (row in kept) != keep:
            print(f"{'dropped' if keep else 'kept'}: {row}")
            failed = True
    if run.stderr:
        print(run.stderr)
    print("moved-lines: " + ("FAILED" if failed else "every row as expected"))
    sys.exit(1 if failed else 0)
