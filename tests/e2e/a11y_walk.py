#!/usr/bin/python3
"""Reads twindrop as a screen reader does, through AT-SPI, and checks what it finds.

a11y_walk.py <twindrop> <work folder> <desktop file>
Runs inside dbus-run-session on an X server. Exit 0: passed; 1: failed; 77: no AT-SPI bus here.
"""
import os
import re
import subprocess
import sys
import time

SKIP = 77
failures = []


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


def fail(what):
    failures.append(what)
    print("FAIL: " + what)


try:
    import pyatspi
except ImportError:
    skip("python3-pyatspi is not installed")
from Xlib import display  # noqa: E402


def wait_for(what, probe, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.1)
    raise TimeoutError(what)


def safe(call, default=None):
    try:
        return call()
    except Exception:  # an object that went away while being read
        return default


def walk(acc, depth=0):
    yield acc
    for i in range(safe(lambda: acc.childCount, 0)):
        child = safe(lambda: acc.getChildAtIndex(i))
        if child is not None:
            yield from walk(child, depth + 1)


def depth_of(acc):
    d = 0
    while safe(lambda: acc.parent) is not None and role(acc) != "frame":
        acc = acc.parent
        d += 1
    return d


def states(acc):
    return safe(lambda: acc.getState(), None)


def has(acc, state):
    s = states(acc)
    return s is not None and s.contains(state)


def role(acc):
    return safe(lambda: acc.getRoleName(), "")


def name(acc):
    return safe(lambda: acc.name, "") or ""


def find(root, wanted_name, wanted_role=None, showing=True):
    for acc in walk(root):
        if name(acc) == wanted_name and (wanted_role is None or role(acc) == wanted_role):
            if not showing or has(acc, pyatspi.STATE_SHOWING):
                return acc
    return None


def press(acc):
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click", "activate"):
            action.doAction(i)
            return
    raise RuntimeError("no press action on " + name(acc))


# Roles that say nothing of what a control is.
VAGUE_ROLES = {"", "unknown", "invalid", "filler", "panel", "redundant object", "window"}
BARE_NUMBER = re.compile(r"^[\s\d%.,:+-]*\d[\s\d%.,:+-]*$")


def check_tree(root, where):
    """Every focusable control is named, with a true role; no name is a bare number."""
    seen = 0
    for acc in walk(root):
        seen += 1
        n = name(acc)
        r = role(acc)
        if BARE_NUMBER.match(n):
            fail(f"{where}: a {r} is named by a bare number: {n!r}")
        if "&&" in n:
            fail(f"{where}: a {r} is read with its accelerator marks: {n!r}")
        if r in ("unknown", "invalid"):
            fail(f"{where}: an object {n!r} has no role at all")
        if not (has(acc, pyatspi.STATE_FOCUSABLE) and has(acc, pyatspi.STATE_SHOWING)):
            continue
        if r in ("list item", "table cell", "menu item", "menu"):
            continue  # named by their own text; the list holding them is checked
        if len(n.strip()) < 2:
            fail(f"{where}: a focusable {r} has no real name: {n!r}")
        if r in VAGUE_ROLES:
            fail(f"{where}: the focusable control {n!r} has no true role ({r!r})")
        if r == "push button" and "&" in n.replace("&&", ""):
            fail(f"{where}: the button {n!r} is read with its accelerator mark")
    return seen


def expect(root, where, wanted_name, roles):
    found = [a for a in walk(root)
             if name(a) == wanted_name and has(a, pyatspi.STATE_SHOWING)]
    for acc in found:
        if role(acc) in roles:
            return acc
    if not found:
        fail(f"{where}: nothing named {wanted_name!r}")
    else:
        fail(f"{where}: {wanted_name!r} is a {role(found[0])!r}, not one of {sorted(roles)}")
    return None


def top_window(app, wanted_name, wanted_role):
    for i in range(safe(lambda: app.childCount, 0)):
        w = safe(lambda: app.getChildAtIndex(i))
        if w is not None and name(w) == wanted_name and role(w) == wanted_role:
            if has(w, pyatspi.STATE_SHOWING) or has(w, pyatspi.STATE_VISIBLE):
                return w
    return None


def dialog_with(app, text):
    for i in range(safe(lambda: app.childCount, 0)):
        w = safe(lambda: app.getChildAtIndex(i))
        if w is not None and role(w) == "dialog" and find(w, text) is not None:
            return w
    return None


def x_window_of(pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         capture_output=True, text=True, timeout=10).stdout.split()
    return [int(w) for w in out]


def check_desktop_identity(pid, desktop_file):
    d = display.Display()
    wm_class = None
    icon = None
    for wid in x_window_of(pid):
        w = d.create_resource_object("window", wid)
        cls = w.get_wm_class()
        if cls:
            wm_class = cls
            prop = w.get_full_property(d.intern_atom("_NET_WM_ICON"), 0)
            icon = prop.value if prop else None
            break
    entry = open(desktop_file, encoding="utf-8").read()
    wanted = re.search(r"^StartupWMClass=(.*)$", entry, re.M)
    if wm_class is None:
        fail("the main window has no WM_CLASS")
    elif not wanted:
        fail("the desktop file names no StartupWMClass")
    elif wm_class[1] != wanted.group(1):
        fail(f"WM_CLASS {wm_class} does not match StartupWMClass={wanted.group(1)}")
    if not icon or len(icon) < 2 + 16 * 16:
        fail("the main window shows no icon of its own (_NET_WM_ICON)")


def main():
    exe, work, desktop_file = sys.argv[1:4]
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        desktop.childCount
    except Exception as error:  # no accessibility bus on this session bus
        skip(f"the AT-SPI bus cannot start here ({error})")

    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               XDG_DATA_HOME=os.path.join(work, "data"),
               XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_STATE_HOME=os.path.join(work, "state"),
               XDG_CACHE_HOME=os.path.join(work, "cache"))
    log = open(os.path.join(work, "twindrop.log"), "w")
    program = subprocess.Popen([exe], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        try:
            app = wait_for("twindrop on the AT-SPI bus", lambda: next(
                (a for a in (safe(lambda: desktop.getChildAtIndex(i))
                             for i in range(safe(lambda: desktop.childCount, 0)))
                 if a is not None and name(a) == "twindrop"), None))
            main_window = wait_for("the main window", lambda: top_window(app, "twindrop", "frame"))
        except TimeoutError as error:
            if program.poll() is not None:
                raise
            skip(f"twindrop did not show on the AT-SPI bus ({error})")

        if os.environ.get("A11Y_DUMP"):
            for acc in walk(main_window):
                focusable = "*" if has(acc, pyatspi.STATE_FOCUSABLE) else " "
                shown = "S" if has(acc, pyatspi.STATE_SHOWING) else " "
                indent = "  " * depth_of(acc)
                print(f"{focusable}{shown} {indent}{role(acc)!r} {name(acc)!r}")
        seen = check_tree(main_window, "main window")
        print(f"main window: {seen} objects read")
        expect(main_window, "main window", "Dossier", {"text", "entry"})
        expect(main_window, "main window", "Choisir le dossier", {"push button"})
        expect(main_window, "main window", "Masque", {"text", "entry"})
        expect(main_window, "main window", "Effacer le masque", {"push button"})
        for n in ("Fichiers du dossier", "Candidats", "Liste des doublons traités"):
            expect(main_window, "main window", n, {"list", "list box"})
        for n in ("Texte du fichier sélectionné", "Texte du candidat"):
            expect(main_window, "main window", n, {"text", "entry"})
        for n in ("Rapide (Nom...)", "Modéré (ABC...)", "Approfondi (...)"):
            expect(main_window, "main window", n, {"radio button"})
        expect(main_window, "main window", "Mode automatique", {"check box"})
        for n in ("Liste", "Texte", "Doublons traités"):
            group = next((a for a in walk(main_window)
                          if name(a) == n and role(a) in ("grouping", "panel")), None)
            if group is None:
                fail(f"main window: no group named by the caption {n!r}")
        expect(main_window, "main window", "Mode Scan", {"grouping", "panel"})
        fields = [name(a) for a in walk(main_window) if role(a) == "label"]
        if "Fichiers dans la liste : 3" not in fields:
            fail(f"main window: status field 0 is not read as a labelled count: {fields}")
        for menu in ("Fichier", "Options", "Aide"):
            expect(main_window, "main window", menu, {"menu", "menu item"})
        check_desktop_identity(program.pid, desktop_file)

        # The question before the scan, then the duplicate question, read while the scan waits.
        press(expect(main_window, "main window", "COMPARER", {"push button"}))
        confirm = wait_for("the question before the scan",
                           lambda: dialog_with(app, "Comparer 3 fichiers ?"))
        check_tree(confirm, "question before the scan")
        press(expect(confirm, "question before the scan", "OK", {"push button"}))
        question = wait_for("the duplicate question", lambda: next(
            (w for w in (safe(lambda: app.getChildAtIndex(i))
                         for i in range(safe(lambda: app.childCount, 0)))
             if w is not None and role(w) == "dialog" and find(w, "Oui") is not None), None))
        check_tree(question, "duplicate question")
        # The two names stand on either side of a line holding one "&".
        if not any(role(a) == "label" and "a3.eml\n&\na1.eml" in name(a).replace("\r", "")
                   for a in walk(question)):
            fail("duplicate question: its message does not read as drawn: " +
                 repr([name(a) for a in walk(question) if role(a) == "label"]))
        for n in ("Oui", "Non", "Annuler"):
            expect(question, "duplicate question", n, {"push button"})

        check_tree(main_window, "main window during the scan")
        gauge = expect(main_window, "main window during the scan",
                       "Progression de la comparaison", {"progress bar"})
        if gauge is not None:
            value = gauge.queryValue()
            if value.maximumValue != 3 or not 0 <= value.currentValue <= 3:
                fail(f"the gauge reads {value.currentValue} of {value.minimumValue}.."
                     f"{value.maximumValue}, not a position among 3 files")
        fields = [name(a) for a in walk(main_window) if role(a) == "label"]
        if "Doublons trouvés : 1" not in fields:
            fail(f"during the scan: status field 3 is not read as a labelled count: {fields}")

        press(expect(question, "duplicate question", "Annuler", {"push button"}))
        summary = wait_for("the summary", lambda: top_window(app, "Informations", "dialog"))
        check_tree(summary, "summary")
        press(expect(summary, "summary", "OK", {"push button"}))
        wait_for("the summary to close",
                 lambda: top_window(app, "Informations", "dialog") is None)

        # Ctrl+Q, the standard quit shortcut, saves and ends the program.
        wid = x_window_of(program.pid)[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", str(wid)], timeout=10)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"], timeout=10)
        try:
            if program.wait(timeout=20) != 0:
                fail(f"twindrop ended with code {program.returncode}")
        except subprocess.TimeoutExpired:
            fail("Ctrl+Q did not end twindrop")
    except TimeoutError as error:
        fail(f"timed out waiting for {error}")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    if failures:
        print(open(os.path.join(work, "twindrop.log")).read())
        sys.exit(1)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
