"""The inspector beside the samples form as a screen reader meets it over
AT-SPI: every pane named; the keys in the object tree move one item at a
time, and each move is one focus event, on the tree's new item, and none on
the panes that follow the choice (the method list among them); Tab takes
the keys on to the method list.
    object_dock_client_test.py PROGRAM"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_reader as sr  # noqa: E402

program = sys.argv[1]
TITLE = "Object Control Samples"
DOWN, TAB = 0xFF54, 0xFF09

# The window opens with the inspector shown, as a user who left it open finds it.
config = os.path.join(os.environ["XDG_CONFIG_HOME"], "tabulon")
os.makedirs(config, exist_ok=True)
with open(os.path.join(config, "tabulon-samples.conf"), "w") as f:
    f.write("[view]\ninspector=true\n")

sr.enable_accessibility()
events = sr.Events()
app = sr.Program([program, "--zoom", "100"])
checks = sr.Checks()


def focus_events():
    """The focus events heard, each as ("focus" or "object", the name of its source)."""
    out = []
    for e in events.heard:
        if e[0].startswith("focus:") or (e[0].startswith("object:state-changed:focused") and e[2] == 1):
            out.append((e[0].split(":")[0], e[1]))
    return out


try:
    window = app.window(TITLE)
    if not window:
        sr.fatal("no window titled %r" % TITLE)
    docks = [n for n in sr.walk(window) if n.name == "Inspector" and sr.role(n) != "push button"]
    if not docks:
        sr.fatal("no inspector in the window")
    dock = docks[0]
    panes = [n for n in sr.walk(dock) if sr.role(n) in ("tree", "tree table", "table", "list", "text")]
    checks.check(len(panes) >= 4, "the inspector's panes: %r" % [(sr.role(p), p.name) for p in panes])
    for p in panes:
        checks.check(p.name, "an unnamed %s pane in the inspector" % sr.role(p))
    by_name = {p.name: p for p in panes}
    tree = by_name.get("Objects")
    methods = by_name.get("Methods")
    checks.check(tree is not None, "no pane named Objects: %r" % sorted(by_name))
    checks.check(methods is not None, "no pane named Methods: %r" % sorted(by_name))

    if tree is not None:
        # A click on the tree's first row gives it the keys.
        rows = [n for n in sr.children(tree) if n is not None and "Page" == n.name]
        if checks.check(rows, "no row Page in the object tree: %r" % [n.name for n in sr.children(tree)][:8]):
            e = rows[0].queryComponent().getExtents(sr.pyatspi.DESKTOP_COORDS)
            sr.Atspi.generate_mouse_event(e.x + e.width // 2, e.y + e.height // 2, "b1c")
            checks.check(sr.wait_for(lambda: "focused" in sr.states(tree), 5), "a click on the tree does not give it the keys")
        sr.pump(0.5)
        for step in range(3):
            events.clear()
            sr.Atspi.generate_keyboard_event(DOWN, None, sr.Atspi.KeySynthType.SYM)
            sr.wait_for(lambda: [e for e in focus_events() if e[0] == "focus"], 3)
            sr.pump(0.5)
            heard = focus_events()
            focus = [e for e in heard if e[0] == "focus"]
            checks.equal(len(focus), 1, "Down %d in the tree: focus events %r" % (step + 1, heard))
            current = [n for n in sr.children(tree) if n is not None and "focused" in sr.states(n)]
            if focus and current:
                checks.equal(focus[0][1], current[0].name, "Down %d: the item the focus event is for" % (step + 1))
            if methods is not None:
                checks.check("focused" not in sr.states(methods), "Down %d: the method list claims the focus" % (step + 1))

    # Tab goes on to the next pane, and its focus is heard on it.
    if methods is not None:
        events.clear()
        for _ in range(len(panes) + 1):
            sr.Atspi.generate_keyboard_event(TAB, None, sr.Atspi.KeySynthType.SYM)
            if sr.wait_for(lambda: "focused" in sr.states(methods), 0.7):
                break
        checks.check("focused" in sr.states(methods), "Tab never brought the keys to the method list")
finally:
    status = app.stop()
checks.equal(status, 0, "the program's exit status on SIGTERM")
checks.finish()
