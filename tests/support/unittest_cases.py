#!/usr/bin/env python3
"""Prints the cases of a unittest script, one `Class.test_method` a line, as
`python3 SCRIPT ... Class.test_method` runs one of them alone.

Read from the script's source, not imported: a script reads its arguments
when it loads, and CMake, which registers each case as a CTest test of its
own (qvdriv_python_cases), has none to give it yet.

Usage: unittest_cases.py SCRIPT
"""

import ast
import sys


def cases(source):
    """The test methods of the classes that derive from a TestCase, in the
    order of the source."""
    found = []
    for node in ast.parse(source).body:
        if not isinstance(node, ast.ClassDef):
            continue
        # A TestCase, or a class of another script's cases that this one
        # builds on (installer_test.Installed): its own methods only.
        bases = [ast.unparse(base) for base in node.bases]
        if not any(base.endswith("TestCase") or "." in base for base in bases):
            continue
        found += [f"{node.name}.{item.name}" for item in node.body
                  if isinstance(item, ast.FunctionDef) and item.name.startswith("test")]
    return found


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: unittest_cases.py SCRIPT")
    with open(sys.argv[1], encoding="utf-8") as f:
        listed = cases(f.read())
    if not listed:
        sys.exit(f"{sys.argv[1]}: no test cases")
    print("\n".join(listed))
