# A screen reader's view of the running client, through AT-SPI: prints the window's accessible
# tree as JSON and, when asked, presses a button by its name through the Action interface.
#   screen_reader.py tree                 the tree
#   screen_reader.py press NAME           the tree, then presses the first button named NAME
# Run with Debian's /usr/bin/python3 (python3-pyatspi) on the test's own session bus.
import json
import sys
import time

import pyatspi

APP_NAME = "db-client"


def describe(acc, depth=0):
    node = {"role": acc.getRoleName(), "name": acc.name or "",
            "description": acc.description or ""}
    node["states"] = sorted(pyatspi.stateToString(s) for s in acc.getState().getStates())
    try:
        node["id"] = acc.accessibleId or ""
    except Exception:  # older AT-SPI: no such property
        node["id"] = ""
    node["attributes"] = list(acc.getAttributes() or [])
    try:
        e = acc.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        node["extents"] = [e.x, e.y, e.width, e.height]
    except NotImplementedError:
        node["extents"] = None
    try:
        action = acc.queryAction()
        node["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        node["actions"] = []
    try:
        node["text"] = acc.queryText().getText(0, -1)
    except NotImplementedError:
        node["text"] = None
    node["children"] = [describe(acc.getChildAtIndex(i), depth + 1)
                        for i in range(acc.childCount)] if depth < 16 else []
    return node


def find_frame(deadline):
    # The window's name follows its tree: "Database Client", or the form's while it is open.
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is None or not (app.name or "").endswith(APP_NAME):
                continue
            for j in range(app.childCount):
                frame = app.getChildAtIndex(j)
                if frame is not None and frame.getRoleName() == "frame":
                    return frame
        time.sleep(0.2)
    return None


def find_named(acc, name, role):
    if acc.name == name and acc.getRoleName() == role:
        return acc
    for i in range(acc.childCount):
        hit = find_named(acc.getChildAtIndex(i), name, role)
        if hit is not None:
            return hit
    return None


def main():
    frame = find_frame(time.time() + 20)
    if frame is None:
        print(json.dumps({"error": "no window of " + APP_NAME + " on the bus"}))
        return 1
    out = {"tree": describe(frame)}
    if len(sys.argv) > 2 and sys.argv[1] == "press":
        button = find_named(frame, sys.argv[2], "push button")
        if button is None:
            out["pressed"] = False
        else:
            action = button.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            out["pressed"] = bool(action.doAction(names.index("Press")))
    print(json.dumps(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
