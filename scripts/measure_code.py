#!/usr/bin/env python3
"""Lists the longest functions and the largest classes of C++ sources, from Universal Ctags' tags.

A function counts from the line of its name to its closing brace (a lambda counts as part of the
function around it). A class counts its definition plus the bodies of its member functions that
are defined outside it; a nested class defined outside its enclosing one counts on its own.

    scripts/measure_code.py [--functions N] [--classes N] [--classes-under DIR] [--top K] [paths...]

Without paths it measures src/, functions everywhere and classes under src/engine/ (a window class
holds its slots, which are many and short). Exits with 1 when a function or class is over its limit.
"""
import argparse
import json
import pathlib
import subprocess
import sys


def tags(paths):
    files = []
    for p in paths:
        path = pathlib.Path(p)
        if path.is_dir():
            files += sorted(str(f) for f in path.rglob("*") if f.suffix in (".h", ".hpp", ".cpp", ".cc"))
        else:
            files.append(str(path))
    out = subprocess.run(
        ["ctags", "--fields=+neKZ", "--output-format=json", "--language-force=C++", "-o", "-", *files],
        check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        tag = json.loads(line)
        if tag.get("_type") == "tag" and "end" in tag:
            yield tag


def full_name(tag):
    scope = tag.get("scope")
    return f"{scope}::{tag['name']}" if scope else tag["name"]


def measure(paths):
    functions, classes, members = [], {}, []
    for tag in tags(paths):
        length = tag["end"] - tag["line"] + 1
        where = f"{tag['path']}:{tag['line']}"
        if tag["kind"] == "function":
            if tag["name"].startswith("__anon"):
                continue  # a lambda: part of the function that holds it
            functions.append((length, full_name(tag), where))
            if tag.get("scopeKind") in ("class", "struct"):
                members.append((tag["scope"], tag["path"], tag["line"], length))
        elif tag["kind"] in ("class", "struct") and not tag["name"].startswith("__anon"):
            classes[full_name(tag)] = [length, where, tag["path"], tag["line"], tag["end"]]
    for scope, path, line, length in members:
        cls = classes.get(scope)
        if cls and not (cls[2] == path and cls[3] <= line <= cls[4]):
            cls[0] += length
    return sorted(functions, reverse=True), sorted(((v[0], k, v[1]) for k, v in classes.items()), reverse=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--functions", type=int, default=80, help="longest function allowed (lines)")
    parser.add_argument("--classes", type=int, default=400, help="largest class allowed (lines)")
    parser.add_argument("--classes-under", default="src/engine/", help="where classes are held to their limit")
    parser.add_argument("--top", type=int, default=10)
    parser.add_argument("paths", nargs="*", default=["src"])
    args = parser.parse_args()
    functions, classes = measure(args.paths)
    classes = [row for row in classes if row[2].startswith(args.classes_under)]
    over = False
    for title, rows, limit in (("functions", functions, args.functions), ("classes", classes, args.classes)):
        print(f"Longest {title} (limit {limit}):")
        for length, name, where in rows[: args.top]:
            mark = "  OVER" if length > limit else ""
            print(f"  {length:5}  {name.replace('dopplix::', '')}  {where}{mark}")
        for length, name, where in rows[args.top:]:
            if length > limit:
                print(f"  {length:5}  {name.replace('dopplix::', '')}  {where}  OVER")
        over |= any(length > limit for length, _, _ in rows)
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
