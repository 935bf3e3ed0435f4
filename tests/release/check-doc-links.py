#!/usr/bin/env python3
"""Checks that every relative link in the Markdown files under a folder names
a file that is there, inside that folder: an installed document must not
point at the source tree, nor out of its own folder.

  check-doc-links.py FOLDER
"""
import os
import re
import sys

# [text](target) and ![alt](target); the target may not hold spaces.
LINK = re.compile(r"\]\(([^)\s]+)\)")
EXTERNAL = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def broken_links(root):
    root = os.path.realpath(root)
    for folder, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith(".md"):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as document:
                text = document.read()
            for target in LINK.findall(text):
                if EXTERNAL.match(target) or target.startswith("#"):
                    continue
                file_part = target.split("#", 1)[0]
                resolved = os.path.realpath(os.path.join(folder, file_part))
                inside = os.path.commonpath([root, resolved]) == root
                if not inside or not os.path.exists(resolved):
                    yield os.path.relpath(path, root), target


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    broken = list(broken_links(sys.argv[1]))
    for document, target in broken:
        print(f"{document}: the link to {target} leads nowhere", file=sys.stderr)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
