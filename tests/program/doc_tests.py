#!/usr/bin/env python3
"""Every test that docs/integration.md names is a real test of the build.

In a table of the document, the column headed "Tests" writes test names in
backticks, and only those:
- a CTest name, or a pattern of CTest names with `*` (one at least must match),
  or the label of the tests that one script's cases make (qvdriv_python_cases:
  `uninstall_end_to_end` for `uninstall_end_to_end.test_yes_on_nt`, ...);
- right after it, in parentheses, names of its cases. For a pattern, a case
  c is the CTest test that the pattern names with c in place of its `*`. For
  one CTest test (a program that runs its cases in one process, a Python
  script), a case is a name in that test's source: a test method, a row of
  its table, a subTest, or the parts of a GoogleTest name that the program
  runs inside itself.

Every row of the safeguards (G1, G2, ...) cites at least one test that the
build has: a refusal that no test shows is a claim that nothing checks.

A column headed "Where" names source files in backticks, each followed by
names that stand in it (functions, constants); the files must exist and
hold those names.

Usage: doc_tests.py INTEGRATION_MD SOURCE_DIR BUILD_DIR...
(the Windows build and the host one, whose tests run only there)
"""

import fnmatch
import json
import os
import re
import subprocess
import sys
import tempfile

doc, source_dir, builds = sys.argv[1], sys.argv[2], sys.argv[3:]


def list_tests(build):
    """CTest's list of a build's tests, read through a folder of its own
    that names the build as its one subfolder: CTest writes its log into
    the folder it is given, and the build's own log is the run's."""
    with tempfile.TemporaryDirectory(prefix="qvdriv-listing.") as folder:
        quoted = os.path.abspath(build).replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$")
        with open(os.path.join(folder, "CTestTestfile.cmake"), "w") as testfile:
            testfile.write(f'subdirs("{quoted}")\n')
        return json.loads(subprocess.run(["ctest", "--test-dir", folder, "--show-only=json-v1"],
                                         capture_output=True, text=True, check=True).stdout)


commands = {}
for build in builds:
    listing = list_tests(build)
    commands.update({t["name"]: t.get("command", []) for t in listing["tests"]})
    # A script's cases, each a test of its own, under their label: all run
    # the same script.
    for t in listing["tests"]:
        for label in next((p["value"] for p in t.get("properties", []) if p["name"] == "LABELS"), []):
            commands.setdefault(label, t.get("command", []))


def test_sources(name):
    """The source files of one CTest test: the scripts on its command line,
    and the C++ files that its programs are named after."""
    tests = os.path.realpath(os.path.join(source_dir, "tests"))
    found = []
    for word in commands[name]:
        if word.endswith((".py", ".sh")) and os.path.realpath(word).startswith(tests + os.sep):
            found.append(word)
    # A script may run a test program: its cases are in the program's source.
    programs = [os.path.splitext(os.path.basename(w))[0] for w in commands[name] if w.endswith(".exe")]
    for folder, _, files in os.walk(tests):
        found += [os.path.join(folder, f) for f in files if os.path.splitext(f)[0] in programs
                  and f.endswith(".cpp")]
    return found


def matching(pattern):
    return [n for n in commands if fnmatch.fnmatchcase(n, pattern)]


def is_case_in_source(name, case):
    """A case of a program's own GoogleTest names (suite/test.case) is found
    part by part."""
    parts = [p for p in re.split(r"[./]", case) if p.strip("*")]
    return all(is_word_in_source(name, part) for part in parts)


def is_word_in_source(name, case):
    words = re.compile(r"(?<![\w.])" + re.escape(case).replace(r"\*", r"\w*") + r"(?![\w])")
    for path in test_sources(name):
        with open(path, encoding="utf-8", errors="replace") as f:
            if words.search(f.read()):
                return True
    return False


def names_in_cell(cell):
    """The backticked names of a cell, each with the name of the test whose
    case it is (None for a test name itself)."""
    depth, current, out = 0, None, []
    for part in re.split(r"(`[^`]*`)", cell):
        if part.startswith("`") and part.endswith("`") and len(part) > 1:
            name = part[1:-1]
            if depth == 0:
                current = name
                out.append((name, None))
            else:
                out.append((name, current))
        else:
            depth = max(0, depth + part.count("(") - part.count(")"))
    return out


def check_where(number, cell):
    """The files of a "Where" cell exist, and hold the names after them."""
    global checked
    path = None
    for name in re.findall(r"`([^`]*)`", cell):
        checked += 1
        if "/" in name:
            path = os.path.join(source_dir, name)
            if not os.path.isfile(path):
                problems.append(f"line {number}: `{name}` is no file")
                path = None
        elif path is None:
            problems.append(f"line {number}: `{name}` follows no file")
        else:
            with open(path, encoding="utf-8", errors="replace") as f:
                if not re.search(r"\b" + re.escape(name) + r"\b", f.read()):
                    problems.append(f"line {number}: `{name}` is not in {os.path.relpath(path, source_dir)}")


problems, checked = [], 0
column = where = None
with open(doc, encoding="utf-8") as f:
    for number, line in enumerate(f, 1):
        if not line.lstrip().startswith("|"):
            column = None
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if column is None:
            column = cells.index("Tests") if "Tests" in cells else -1
            where = cells.index("Where") if "Where" in cells else -1
            continue
        if column < 0 or column >= len(cells) or (cells[column] and set(cells[column]) <= set("-: ")):
            continue
        if 0 <= where < len(cells):
            check_where(number, cells[where])
        found = 0
        for name, test in names_in_cell(cells[column]):
            checked += 1
            if test is None:
                if not matching(name):
                    problems.append(f"line {number}: `{name}` is no test of the build")
                else:
                    found += 1
            elif "*" in test:
                if not matching(test.replace("*", name, 1)):
                    problems.append(f"line {number}: `{name}` is no case of `{test}`")
            elif test not in commands:
                pass  # its test is already reported
            elif not is_case_in_source(test, name):
                problems.append(f"line {number}: `{name}` is not in the source of `{test}`")
        if not found and re.fullmatch(r"G\d+", cells[0]):
            problems.append(f"line {number}: row {cells[0]} cites no test of the build")

for problem in problems:
    print(problem)
if not checked:
    print("no test names found in the document")
    sys.exit(1)
if not problems:
    print(f"ok: {checked} test names")
sys.exit(1 if problems else 0)
