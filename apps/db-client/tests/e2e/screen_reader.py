# A screen reader's view of the running client, through AT-SPI: prints the window's accessible
# tree as JSON and, when asked, presses a button by its name through the Action interface.
#   screen_reader.py tree                 the tree
#   screen_reader.py press NAME           the tree, then presses the first button named NAME
#   screen_reader.py insert NAME AT TEXT  the tree, then types TEXT at AT into the text named NAME
#   screen_reader.py caret NAME AT        the tree, then moves the caret of the text named NAME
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
        text = acc.queryText()
        node["text"] = text.getText(0, -1)
        node["caret"] = text.caretOffset
        node["selections"] = [list(text.getSelection(i)) for i in range(text.getNSelections())]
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


def find_text(acc, name):
    if acc.name == name and acc.getRoleName() in ("text", "password text", "entry"):
        return acc
    for i in range(acc.childCount):
        hit = find_text(acc.getChildAtIndex(i), name)
        if hit is not None:
            return hit
    return None


def main():
    frame = find_frame(time.time() + 20)
    if frame is None:
        print(json.dumps({"error": "no window of " + APP_NAME + " on the bus"}))
        return 1
    out = {"tree": describe(frame)}
    command = sys.argv[1] if len(sys.argv) > 2 else ""
    if command == "press":
        button = find_named(frame, sys.argv[2], "push button")
        if button is None:
            out["pressed"] = False
        else:
            action = button.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            out["pressed"] = bool(action.doAction(names.index("Press")))
    elif command in ("insert", "caret"):
        field = find_text(frame, sys.argv[2])
        if field is None:
            out["done"] = False
        elif command == "insert":
            typed = sys.argv[4]
            out["done"] = bool(field.queryEditableText().insertText(
                int(sys.argv[3]), typed, len(typed)))
        else:
            out["done"] = bool(field.queryText().setCaretOffset(int(sys.argv[3])))
    print(json.dumps(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
