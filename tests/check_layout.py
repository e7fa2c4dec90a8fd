#!/usr/bin/env python3
"""Checks that the folders under src/, the README's table of them and the include graph agree.

The README's "Code layout" table is the one place that gives each folder under src/ its library
and its floor. This script fails when:
- a folder under src/ has no row in that table, or a row names no folder;
- a folder's CMakeLists.txt gives a source to a library other than its folder's, or leaves a
  source out; or the executable has a source other than src/app/main.cpp;
- a file includes from a folder on its own floor or above (so no two folders can depend on each
  other, directly or through others), or a twindrop_core folder includes from a twindrop_widgets
  folder;
- a folder under tests/ mirrors no folder under src/.

Usage: check_layout.py <source folder>
"""

import pathlib
import re
import sys

# Files on their way to another folder, checked as if they were already there: path without
# extension -> the folder they go to. When such a file has moved, remove its line.
PENDING = {}

# Folders under tests/ that hold what mirrors no folder of src/.
TEST_FOLDERS_OF_THEIR_OWN = {"support", "e2e", "packaging"}

LIBRARIES = {"twindrop_core", "twindrop_widgets"}
SOURCE_SUFFIXES = {".cpp", ".qrc"}


def read_table(readme):
    """Rows of the layout table: folder -> (library, floor)."""
    rows = {}
    in_table = False
    for line in readme.read_text(encoding="utf-8").splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if line.startswith("|") and cells[:3] == ["Folder", "Library", "Floor"]:
            in_table = True
            continue
        if not in_table:
            continue
        if not line.startswith("|"):
            break
        m = re.fullmatch(r"`src/([a-z]+)/?`", cells[0])
        if not m:
            continue
        library, floor = cells[1].strip("`"), cells[2]
        if library not in LIBRARIES or not floor.isdigit():
            raise SystemExit(f"README.md: the row of src/{m.group(1)} needs a library "
                             f"({' or '.join(sorted(LIBRARIES))}) and a floor number")
        rows[m.group(1)] = (library, int(floor))
    if not rows:
        raise SystemExit("README.md: no table with the columns Folder | Library | Floor")
    return rows


def folder_of(root, path):
    """The folder a file under src/ counts in, its pending move included."""
    rel = path.relative_to(root)
    pending = PENDING.get(str(rel.with_suffix("")))
    return pending if pending else rel.parts[1]


def cmake_sources(cmake_file):
    """(library, file name) for every source a CMakeLists.txt gives to a library."""
    text = re.sub(r"#[^\n]*", "", cmake_file.read_text(encoding="utf-8"))
    for m in re.finditer(r"target_sources\(\s*(\S+)\s+PRIVATE([^)]*)\)", text):
        for name in m.group(2).split():
            yield m.group(1), name


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    src = root / "src"
    errors = []
    table = read_table(root / "README.md")

    folders = sorted(p.name for p in src.iterdir() if p.is_dir())
    for name in folders:
        if name not in table:
            errors.append(f"src/{name}: no row in the README's layout table")
    for name in table:
        if name not in folders:
            errors.append(f"README.md: the layout table names src/{name}, which does not exist")

    for old in PENDING:
        if not any((root / (old + ext)).exists() for ext in (".h", ".cpp")):
            errors.append(f"{old}: has moved; remove its line from PENDING in tests/check_layout.py")

    # Which library each source goes to.
    for name in folders:
        if name not in table:
            continue
        cmake_file = src / name / "CMakeLists.txt"
        listed = set()
        if cmake_file.exists():
            for library, source in cmake_sources(cmake_file):
                path = src / name / source
                listed.add(source)
                if library not in LIBRARIES:
                    errors.append(f"{cmake_file.relative_to(root)}: {source} goes to {library}")
                    continue
                wanted = table[folder_of(root, path)][0]
                if library != wanted:
                    errors.append(f"src/{name}/{source}: goes to {library}, but its folder "
                                  f"belongs to {wanted}")
        for path in sorted((src / name).iterdir()):
            if path.suffix in SOURCE_SUFFIXES and path.name not in listed:
                if (name, path.name) != ("app", "main.cpp"):
                    errors.append(f"src/{name}/{path.name}: not given to a library in "
                                  f"src/{name}/CMakeLists.txt")

    top = (root / "CMakeLists.txt").read_text(encoding="utf-8")
    m = re.search(r"add_executable\(\s*twindrop\s+([^)]*)\)", top)
    if not m or m.group(1).split() != ["src/app/main.cpp"]:
        errors.append("CMakeLists.txt: the executable twindrop must have src/app/main.cpp as "
                      "its only source")

    # The include graph.
    include = re.compile(r'^\s*#\s*include\s+"([a-z]+)/([^"]+)"', re.MULTILINE)
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp"} or path.parent.name not in table:
            continue
        here = folder_of(root, path)
        text = path.read_text(encoding="utf-8")
        for m in include.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            where = f"{path.relative_to(root)}:{line}"
            target = src / m.group(1) / m.group(2)
            if m.group(1) not in table or not target.exists():
                errors.append(f'{where}: includes "{m.group(1)}/{m.group(2)}", which is not under src/')
                continue
            there = folder_of(root, target)
            if there == here:
                continue
            (lib_here, floor_here), (lib_there, floor_there) = table[here], table[there]
            if lib_here == "twindrop_core" and lib_there == "twindrop_widgets":
                errors.append(f"{where}: {here} is in twindrop_core but includes from "
                              f"{there}, which is in twindrop_widgets")
            elif floor_there >= floor_here:
                errors.append(f"{where}: {here} (floor {floor_here}) includes from {there} "
                              f"(floor {floor_there}); a folder includes only from floors below "
                              f"its own")

    for path in sorted((root / "tests").iterdir()):
        if path.is_dir() and path.name not in table and path.name not in TEST_FOLDERS_OF_THEIR_OWN:
            errors.append(f"tests/{path.name}: mirrors no folder under src/")

    for error in errors:
        print(error)
    if errors:
        print(f"{len(errors)} disagreement(s) between the folders, the README's layout table and "
              f"the include graph")
        return 1
    print(f"{len(folders)} folders, their libraries and their includes agree with the README")
    return 0


if __name__ == "__main__":
    sys.exit(main())
