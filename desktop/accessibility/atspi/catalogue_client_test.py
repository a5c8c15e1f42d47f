"""The catalogue form as a screen reader meets it over AT-SPI: every field
named by its caption and readable through the Text interface; read-only
outside Edit mode, where no action, edit or range a client sends changes a
record; record moves heard as text changes; Edit mode heard, and typing then.
    catalogue_client_test.py PROGRAM"""

import ast
import os
import sqlite3
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_reader as sr  # noqa: E402

program = sys.argv[1]
TITLE = "Object Control Catalogue"
database = os.path.join(os.environ["TABULON_WORK"], "catalogue.db")
FIELDS = ["Name", "Location", "Methods", "Usage"]


def driver_values(script):
    """The fields' values as the program shows them after `script`, headless."""
    shown = sr.driver_show(program, script + ["show %s.value" % f for f in FIELDS],
                           ["--form", "catalogue", "--database", database])
    return {f: ast.literal_eval(shown["%s.value" % f]) for f in FIELDS}


def table():
    with sqlite3.connect(database) as db:
        return db.execute("SELECT * FROM CTLLIST ORDER BY 1").fetchall()


first = driver_values([])
second = driver_values(['click "Next"'])
stored = table()

sr.enable_accessibility()
events = sr.Events()
app = sr.Program([program, "--zoom", "100", "--form", "catalogue", "--database", database])
checks = sr.Checks()
try:
    _, nodes = app.form_objects(TITLE)
    fields = {}
    for name in FIELDS:
        hits = [n for n in nodes if sr.role(n) == "text" and n.name == name]
        if checks.check(hits, "no text field named %r" % name):
            fields[name] = hits[0]

    # Outside Edit mode: readable, labelled, and not editable.
    for name, f in fields.items():
        checks.check("Text" in sr.interfaces(f), name + " has no Text interface")
        checks.check("EditableText" not in sr.interfaces(f), name + " offers EditableText outside Edit mode")
        checks.check("read-only" in sr.states(f) and "editable" not in sr.states(f), name + " states: %s" % sr.states(f))
        checks.equal([t.name for t in sr.relations(f).get("labelled-by", [])], [name], name + " labelled by")
        checks.equal(f.queryText().getText(0, -1), first[name], name + " text")
    multi = [n for n in FIELDS if n in fields and "multi-line" in sr.states(fields[n])]
    checks.equal(multi, ["Methods", "Usage"], "multi-line fields")

    def press(acc):
        started = time.monotonic()
        checks.check(acc.queryAction().doAction(0), acc.name + ": the press was refused")
        checks.check(time.monotonic() - started < 2, acc.name + ": the press did not return at once")

    def boxes():
        out = []
        for w in sr.children(app.app):
            try:
                if w is not None and sr.role(w) in ("alert", "dialog") and "showing" in sr.states(w):
                    out.append(w)
            except sr.GLib.Error:
                pass
        return out

    def answer_boxes(prefer=("No", "&No", "OK", "&OK")):
        """Answers each box that opens, No where it asks, until none is open."""
        for _ in range(10):
            if not sr.wait_for(boxes, 1.5):
                return
            for box in boxes():
                checks.check("modal" in sr.states(box), "a box that is not modal: %s" % box.name)
                buttons = {n.name: n for n in sr.walk(box) if sr.role(n) == "push button"}
                choice = next((buttons[b] for b in prefer if b in buttons), None)
                if checks.check(choice, "a box with none of %s: %s" % (prefer, sorted(buttons))):
                    choice.queryAction().doAction(0)
            sr.pump(0.3)

    buttons = {n.name: n for n in nodes if sr.role(n) == "push button"}
    # A record move is heard as the fields' text changes.
    if "Next" in buttons and "Name" in fields:
        events.clear()
        press(buttons["Next"])
        checks.check(events.wait("object:text-changed", "Name"), "moving to the next record: no text change heard in Name")
        checks.check(events.wait("object:text-changed", "Methods"), "moving to the next record: no text change heard in Methods")
        checks.equal({n: fields[n].queryText().getText(0, -1) for n in fields}, second, "the fields on the next record")
        press(buttons["Previous"])
        sr.wait_for(lambda: fields["Name"].queryText().getText(0, -1) == first["Name"], 5)

    # Outside Edit mode nothing a client sends changes a record: edits through
    # the EditableText calls it is not offered, ranges, every action answered No.
    def attempt(call):
        # Only the program's refusal, an error reply, is expected; a mistake
        # in the call itself fails the test.
        try:
            call()
        except sr.GLib.Error:
            pass

    for name, f in fields.items():
        attempt(lambda: sr.Atspi.EditableText.insert_text(f, 0, "X", 1))
        attempt(lambda: sr.Atspi.EditableText.delete_text(f, 0, 3))
        attempt(lambda: sr.Atspi.EditableText.set_text_contents(f, "X"))
        for a, b in ((-5, 3), (2, -7), (-(2**31), 2**31 - 1)):
            attempt(lambda: f.queryText().setSelection(0, a, b))
            attempt(lambda: f.queryText().getRangeExtents(a, b, 0))
            attempt(lambda: f.queryText().getTextAtOffset(a, 1))
        attempt(lambda: f.queryText().setCaretOffset(2**31 - 1))
    for name in ("Insert", "Delete", "Next", "Previous"):
        if name in buttons:
            press(buttons[name])
            answer_boxes()
    sr.pump(0.5)
    checks.check(app.process.poll() is None, "the program ended under bad input")
    checks.equal(table(), stored, "the table after a client's edits, ranges and actions outside Edit mode")
    checks.equal({n: fields[n].queryText().getText(0, -1) for n in fields}, first, "the fields after bad input")

    # Edit mode through the Record menu: heard on each field, which then takes typing.
    window = app.window(TITLE)
    edit = [n for n in sr.walk(window) if sr.role(n) == "menu item" and n.name.replace("&", "") == "Edit mode"]
    if checks.check(edit, "no Record > Edit mode menu item") and "Name" in fields:
        name = fields["Name"]
        events.clear()
        press(edit[0])
        checks.check(events.wait("object:state-changed:editable", "Name"), "entering Edit mode: no editable state heard on Name")
        name.clearCache()  # a client drops what it knew of an object whose state changed
        checks.check("editable" in sr.states(name), "Name is not editable in Edit mode: %s" % sr.states(name))
        checks.check("EditableText" in sr.interfaces(name), "Name has no EditableText in Edit mode")
        events.clear()
        name.queryEditableText().insertText(0, "My ", 3)
        heard = events.wait("object:text-changed:insert", "Name")
        checks.equal([(e[2], e[4]) for e in heard], [(0, "My ")], "typed into Name in Edit mode")
        checks.equal(name.queryText().getText(0, -1), "My " + first["Name"], "Name after typing")
        press(edit[0])
        answer_boxes(("Yes", "&Yes", "OK", "&OK"))
        checks.check(sr.wait_for(lambda: any(r != s for r, s in zip(table(), stored)), 5), "leaving Edit mode did not post the typing")
finally:
    status = app.stop()
checks.equal(status, 0, "the program's exit status on SIGTERM")
checks.finish()
