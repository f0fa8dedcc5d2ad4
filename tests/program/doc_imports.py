#!/usr/bin/env python3
"""The import table that docs/integration.md gives a vendor is the built
program's: the same DLLs and the same functions from each.

Usage: doc_imports.py INTEGRATION_MD QVDRIV_EXE OBJDUMP
"""

import re
import subprocess
import sys

doc, exe, objdump = sys.argv[1:4]

documented = {}
with open(doc, encoding="utf-8") as f:
    for line in f:
        m = re.match(r"^\s*\|\s*([A-Z0-9]+\.DLL)\s*\|(.*)\|\s*$", line)
        if m:
            documented[m.group(1)] = set(re.findall(r"`([^`]+)`", m.group(2)))

imported, dll = {}, None
for line in subprocess.run([objdump, "-p", exe], capture_output=True, text=True, check=True).stdout.splitlines():
    m = re.match(r"^\s*DLL Name:\s*(\S+)", line)
    if m:
        dll = m.group(1).upper()
        imported.setdefault(dll, set())
    elif dll and re.match(r"^\s*[0-9a-f]+\s+[0-9a-f]+\s+\S+\s*$", line):
        imported[dll].add(line.split()[-1])
    elif not line.strip():
        dll = None

status = 0
for name in sorted(set(documented) | set(imported)):
    missing = imported.get(name, set()) - documented.get(name, set())
    extra = documented.get(name, set()) - imported.get(name, set())
    if missing:
        print(f"{name}: imported but not in the document: {', '.join(sorted(missing))}")
    if extra:
        print(f"{name}: in the document but not imported: {', '.join(sorted(extra))}")
    status |= bool(missing or extra)
if not status:
    print("ok: " + "; ".join(f"{n} {len(f)}" for n, f in sorted(imported.items())))
sys.exit(status)
