#!/usr/bin/python3
"""What a screen reader finds in a program's showing windows, and its "Press", over AT-SPI.

usage: atspi-dump.py APP dump        (APP: the application's name on the bus)
       atspi-dump.py APP check
       atspi-dump.py APP press NAME
       atspi-dump.py APP listen SECONDS
       atspi-dump.py APP focused
       atspi-dump.py APP extents NAME

dump prints one line per showing node, indented by depth: role, name in quotes, then the
states selectable, selected and focusable and the action names. press does the "Press"
action of the showing node named NAME. check prints, for each showing window, every control
without a name and every name two controls share, and exits 1 when there is any. listen
prints "listening", then for SECONDS each object of APP that starts showing or is renamed, as
the event, its role and its name in quotes, one a line, as a screen reader hears of them.
focused prints the role and the name in quotes of the showing node that has the keyboard.
extents prints where the showing node named NAME is on the screen: x y width height.
Exits 2 when the application shows no window, or nothing is named NAME (or focused).
"""
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

warnings.filterwarnings("ignore", category=DeprecationWarning)  # the action calls pyatspi also uses


def states(node):
    s = node.get_state_set()
    out = []
    for name, state in (("selectable", Atspi.StateType.SELECTABLE), ("selected", Atspi.StateType.SELECTED),
                        ("focusable", Atspi.StateType.FOCUSABLE)):
        if s.contains(state):
            out.append(name)
    return out


def actions(node):
    if "Action" not in node.get_interfaces():
        return []
    return [node.get_action_name(i) for i in range(node.get_n_actions())]


def walk(node, depth, out):
    if not node.get_state_set().contains(Atspi.StateType.SHOWING):
        return
    extra = states(node) + ["action:" + a for a in actions(node)]
    out.append("%s%s \"%s\" %s" % ("  " * depth, node.get_role_name(), node.get_name() or "", " ".join(extra)))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1, out)


CONTROLS = {"push button", "toggle button", "check box", "radio button", "text", "entry", "password text",
            "list item", "combo box", "menu button", "link", "page tab", "spin button", "slider"}


def controls(node, out):
    if not node.get_state_set().contains(Atspi.StateType.SHOWING):
        return
    if node.get_role_name() in CONTROLS:
        out.append((node.get_role_name(), node.get_name() or ""))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            controls(child, out)


def problems(window):
    found, seen = [], set()
    named = []
    controls(window, named)
    for role, name in named:
        if not name.strip():
            found.append("a %s without a name in \"%s\"" % (role, window.get_name()))
        elif name in seen:
            found.append("two controls named \"%s\" in \"%s\"" % (name, window.get_name()))
        seen.add(name)
    return found


def find(node, name):
    if not node.get_state_set().contains(Atspi.StateType.SHOWING):
        return None
    if node.get_name() == name:
        return node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        found = find(child, name) if child is not None else None
        if found is not None:
            return found
    return None


def focused(node):
    s = node.get_state_set()
    if not s.contains(Atspi.StateType.SHOWING):
        return None
    if s.contains(Atspi.StateType.FOCUSED) and node.get_role_name() not in ("frame", "window", "dialog"):
        return node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        found = focused(child) if child is not None else None
        if found is not None:
            return found
    return None


def windows(app_name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == app_name:
            return [app.get_child_at_index(w) for w in range(app.get_child_count())]
    return []


def listen(app_name, seconds):
    def heard(event):
        source = event.source
        try:
            if source.get_application().get_name() != app_name:
                return
            if event.type.endswith(":showing") and not event.detail1:
                return
            print("%s %s \"%s\"" % (event.type, source.get_role_name(), source.get_name() or ""), flush=True)
        except GLib.Error:
            pass  # gone meanwhile

    listener = Atspi.EventListener.new(heard)
    listener.register("object:state-changed:showing")
    listener.register("object:property-change:accessible-name")
    GLib.timeout_add(int(seconds * 1000), Atspi.event_quit)
    print("listening", flush=True)
    Atspi.event_main()
    return 0


def main():
    app_name, command = sys.argv[1], sys.argv[2]
    if command == "listen":
        return listen(app_name, float(sys.argv[3]))
    if command == "dump":
        lines = []
        for window in windows(app_name):
            if window is not None:
                walk(window, 0, lines)
        print("\n".join(lines))
        return 0 if lines else 2
    if command == "check":
        shown = [w for w in windows(app_name) if w is not None and w.get_state_set().contains(Atspi.StateType.SHOWING)]
        found = [p for w in shown for p in problems(w)]
        print("\n".join(found))
        return 2 if not shown else 1 if found else 0
    if command == "focused":
        for window in windows(app_name):
            node = focused(window) if window is not None else None
            if node is not None:
                print("%s \"%s\"" % (node.get_role_name(), node.get_name() or ""))
                return 0
        return 2
    if command == "extents":
        for window in windows(app_name):
            node = find(window, sys.argv[3]) if window is not None else None
            if node is not None and "Component" in node.get_interfaces():
                r = node.get_extents(Atspi.CoordType.SCREEN)
                print(r.x, r.y, r.width, r.height)
                return 0
        return 2
    if command == "press":
        for window in windows(app_name):
            node = find(window, sys.argv[3]) if window is not None else None
            if node is not None:
                names = actions(node)
                if "Press" not in names:
                    return 2
                node.do_action(names.index("Press"))
                return 0
        return 2
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
