#!/usr/bin/python3
"""Prints what a screen reader finds in one process: every object that shows, as one JSON line.

Usage: walk.py <pid>. Reads the process's accessible tree over AT-SPI, the way Orca does.
"""
import json
import sys

import pyatspi

# Roles a learner acts on; each must have a name.
INTERACTIVE = {
    "push button", "toggle button", "check box", "radio button", "combo box", "slider",
    "spin button", "text", "entry", "password text", "menu item", "check menu item",
    "radio menu item", "link", "page tab", "list item", "table cell", "tree item",
}


def value_of(node):
    try:
        value = node.queryValue()
    except NotImplementedError:
        return None
    return {"current": value.currentValue, "minimum": value.minimumValue, "maximum": value.maximumValue}


def actions_of(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def walk(node, path, out, depth=0):
    if node is None or depth > 60:
        return
    try:
        states = node.getState()
        role = node.getRoleName()
        name = node.name or ""
        description = node.description or ""
        count = node.childCount
    except Exception as error:  # an object gone while it was read
        out.append({"path": path, "error": str(error)})
        return
    if not states.contains(pyatspi.STATE_SHOWING) and depth > 1:
        return
    out.append({
        "path": path,
        "role": role,
        "name": name,
        "description": description,
        "focusable": states.contains(pyatspi.STATE_FOCUSABLE),
        "enabled": states.contains(pyatspi.STATE_SENSITIVE),
        "interactive": role in INTERACTIVE,
        "value": value_of(node),
        "actions": actions_of(node),
    })
    for i in range(min(count, 500)):
        walk(node.getChildAtIndex(i), f"{path}/{i}:{role}", out, depth + 1)


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            out = []
            walk(app, "", out)
            for entry in out:
                print(json.dumps(entry, ensure_ascii=False))
            return 0
    print(json.dumps({"error": f"no accessible application with process {pid}"}))
    return 2


if __name__ == "__main__":
    sys.exit(main())
