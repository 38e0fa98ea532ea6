#!/usr/bin/env python3
"""The layers hold: a file that includes upward does not build, its twin
that includes within its layer does, and no include line in the tree goes
around the include paths (a relative path, or a layer naming one above it).

    layering.py SOURCE BUILD NAME=HEADER..."""

import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)

# What each directory's files may include by a quoted path; None: anything.
QUOTED = [
    ("include/hingework/", ("hingework/",)),
    ("platform/", ("platform/",)),
    ("framework/", ("platform/", "framework/", "hingework/")),
    ("app/", ("app/", "hingework/")),
    ("examples/", ("hingework/",)),
]
# Above the platform only the C++ library: the system is the platform's.
NO_SYSTEM_HEADERS = ("framework/", "app/", "include/hingework/")
SCANNED = ("include", "platform", "framework", "app", "examples", "tests", "fuzz", "bench")
# How a compiler says an include was not found: GCC, then clang.
MISSING_HEADER = ("No such file", "file not found")


def probes(build, pairs):
    failures = []
    for pair in pairs:
        name, header = pair.split("=", 1)
        run = subprocess.run(["cmake", "--build", build, "--target", "layering_" + name],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        upward = name.endswith("_up") or name.endswith("_inside")
        if upward:
            if run.returncode == 0:
                failures.append("%s: including %s built" % (name, header))
            elif header not in run.stdout or not any(words in run.stdout for words in MISSING_HEADER):
                failures.append("%s: failed, but not for want of %s:\n%s" % (name, header, run.stdout[-2000:]))
        elif run.returncode != 0:
            failures.append("%s: including %s did not build:\n%s" % (name, header, run.stdout[-2000:]))
    return failures


def include_lines(source):
    failures = []
    for top in SCANNED:
        for directory, _, names in os.walk(os.path.join(source, top)):
            for name in names:
                if not name.endswith((".h", ".cpp", ".c")):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, source)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for quote, target in INCLUDE.findall(text):
                    where = "%s: #include %s%s%s" % (relative, quote, target, '"' if quote == '"' else ">")
                    if target.startswith("./") or "../" in target:
                        failures.append(where + ": a relative path")
                        continue
                    if quote == "<":
                        if relative.startswith(NO_SYSTEM_HEADERS) and target.endswith(".h"):
                            failures.append(where + ": a system header above the platform")
                        continue
                    for prefix, allowed in QUOTED:
                        if relative.startswith(prefix):
                            # An example door's own header, beside it.
                            own = prefix == "examples/" and "/" not in target
                            if not target.startswith(allowed) and not own:
                                failures.append(where + ": outside what %s may include" % prefix)
                            break
    return failures


def main():
    source, build, pairs = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = probes(build, pairs) + include_lines(source)
    for failure in failures:
        print(failure)
    print("%d probes, include lines checked: %s" % (len(pairs), "ok" if not failures else "%d faults" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
