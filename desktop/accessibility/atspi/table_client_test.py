"""A form made for a table (--table) as a screen reader meets it over
AT-SPI: its objects in the order Tab takes them; a BOOLEAN column's check
box, checked, indeterminate for NULL and read-only for a value it cannot
show, toggled through its action with the change heard and posted; a long
note scrolled to its end, each character's extents where it is drawn.
    table_client_test.py PROGRAM"""

import os
import sqlite3
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_reader as sr  # noqa: E402

program = sys.argv[1]
TABLE = "members"
database = os.path.join(os.environ["TABULON_WORK"], "members.db")
# The note's last line is wide letters, so each of its characters shows ink.
NOTE = "\n".join("line %d of the note" % n for n in range(1, 41)) + "\nWWWWWWWW"
SAMPLED = 100  # the rows a form made for a table reads to choose its fields (form/table_form.h)
with sqlite3.connect(database) as db:
    db.execute("CREATE TABLE %s (id INTEGER PRIMARY KEY, name TEXT, active BOOLEAN, note TEXT)" % TABLE)
    db.execute("INSERT INTO %s VALUES (1, 'Ann', 1, ?)" % TABLE, (NOTE,))
    db.execute("INSERT INTO %s VALUES (2, 'Bob', NULL, 'short')" % TABLE)
    db.executemany("INSERT INTO %s VALUES (?, 'X', 0, '')" % TABLE, [(n,) for n in range(3, SAMPLED + 1)])
    # Past the rows read: a value the box cannot show.
    db.execute("INSERT INTO %s VALUES (?, 'Zed', 2, '')" % TABLE, (SAMPLED + 1,))


def stored(record, column):
    with sqlite3.connect(database) as db:
        return db.execute("SELECT %s FROM %s WHERE id = ?" % (column, TABLE), (record,)).fetchone()[0]


def key(name):
    """A key as the X server sends it (xdotool's names: Tab, F9, ctrl+End)."""
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)


def screen():
    """The whole screen as (width, height, RGB bytes), from the X server."""
    ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        end = at
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[at:end])
        at = end
    return int(fields[1]), int(fields[2]), ppm[at + 1:]


def inked(rect, shot):
    """Whether any pixel inside rect (x, y, w, h on the screen) is dark, as text is drawn."""
    width, height, rgb = shot
    x, y, w, h = rect
    for py in range(max(0, y), min(height, y + h)):
        for px in range(max(0, x), min(width, x + w)):
            o = (py * width + px) * 3
            if sum(rgb[o:o + 3]) < 3 * 96:
                return True
    return False


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return w > 0 and h > 0 and x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def box(extents):
    """(x, y, w, h) of a component's extents or a text's (a tuple already)."""
    if isinstance(extents, tuple):
        return tuple(extents)
    return (extents.x, extents.y, extents.width, extents.height)


def click(acc):
    x, y, w, h = box(acc.queryComponent().getExtents(0))
    sr.Atspi.generate_mouse_event(x + w // 2, y + h // 2, "b1c")


sr.enable_accessibility()
events = sr.Events()
app = sr.Program([program, "--zoom", "100", "--database", database, "--table", TABLE])
checks = sr.Checks()
try:
    form, nodes = app.form_objects(TABLE)

    def find(role, name):
        return checks.find(nodes, role, name)

    def press(acc):
        acc.queryAction().doAction(0)

    # A click in the field that has the keys gives the window the X server's
    # keys; then a screen reader's next object goes where Tab goes.
    keys = [n for n in nodes if "focused" in sr.states(n)]
    if checks.check(keys, "no object has the keys as the form opens"):
        click(keys[0])
        sr.pump(0.3)
    sr.read_in_tab_order(nodes, lambda: key("Tab"), checks, "the form for the table")

    active = find("check box", "Active")
    note = find("text", "Note")
    following = find("push button", "Next")
    if active and following:
        checks.check("checked" in sr.states(active), "record 1 (1): the box is not checked: %s" % sr.states(active))
        checks.check("indeterminate" not in sr.states(active), "record 1 (1): the box is indeterminate")
        checks.check("Action" in sr.interfaces(active), "the box has no Action interface")
        # Outside Edit mode the action changes nothing.
        events.clear()
        press(active)
        sr.pump(0.5)
        checks.equal(events.of("object:state-changed:checked", "Active"), [], "the action outside Edit mode: changes heard")
        checks.check("checked" in sr.states(active), "the action outside Edit mode unchecked the box")
        # In Edit mode it toggles the box, heard as it changes, and F9 posts it.
        key("F9")
        events.clear()
        press(active)
        heard = events.wait("object:state-changed:checked", "Active")
        checks.equal([e[2] for e in heard], [0], "the action in Edit mode: checked changes heard")
        checks.check("checked" not in sr.states(active), "the action in Edit mode left the box checked")
        key("F9")
        checks.check(sr.wait_for(lambda: stored(1, "active") == 0, 5), "the toggled box was not posted: %r" % stored(1, "active"))
        # NULL is neither on nor off.
        press(following)
        checks.check(sr.wait_for(lambda: "indeterminate" in sr.states(active), 5),
                     "record 2 (NULL): the box is not indeterminate: %s" % sr.states(active))
        checks.check("checked" not in sr.states(active), "record 2 (NULL): the box is checked")
        # A value the box cannot show leaves it read-only, and the action leaves the value.
        # Last Record (Ctrl+End) with the keys on a navigator key, in no field.
        for _ in range(len(nodes)):
            if "focused" in sr.states(following):
                break
            key("Tab")
            sr.wait_for(lambda: "focused" in sr.states(following), 0.5)
        checks.check("focused" in sr.states(following), "Tab never brought the keys to Next")
        key("ctrl+End")
        checks.check(sr.wait_for(lambda: "read-only" in sr.states(active), 5),
                     "the last record (2): the box is not read-only: %s" % sr.states(active))
        key("F9")
        press(active)
        sr.pump(0.5)
        checks.equal(stored(SAMPLED + 1, "active"), 2, "the last record's value after the action")
        checks.check("read-only" in sr.states(active), "the action made the last record's box writable")
        key("F9")

    # A long note scrolled to its end: each character's extents lie where it is drawn.
    if note:
        key("ctrl+Home")  # First Record, the keys still in no field
        if active:
            checks.check(sr.wait_for(lambda: "read-only" not in sr.states(active), 5), "Ctrl+Home did not go back to record 1")
        click(note)
        checks.check(sr.wait_for(lambda: "focused" in sr.states(note), 5), "a click on the note does not give it the keys")
        key("ctrl+End")
        text = note.queryText()
        count = text.characterCount
        checks.equal(text.caretOffset, count, "Ctrl+End: the caret")
        field = box(note.queryComponent().getExtents(0))
        sr.pump(0.5)
        last = box(text.getCharacterExtents(count - 1, 0))
        first = box(text.getCharacterExtents(0, 0))
        checks.check(inside(last, field), "the last character %r lies outside the note %r" % (last, field))
        checks.check(not inside(first, field), "the first character, scrolled away, %r lies inside the note %r" % (first, field))
        shot = screen()
        checks.check(inked(last, shot), "no ink where the last character is said to be: %r" % (last,))
        line_start = count - len(NOTE.rsplit("\n", 1)[1])
        whole = box(text.getRangeExtents(line_start, count, 0))
        checks.check(inside(whole, field), "the last line's range %r lies outside the note %r" % (whole, field))
        checks.check(whole[0] <= last[0] and whole[0] + whole[2] >= last[0] + last[2],
                     "the last line's range %r does not hold its last character %r" % (whole, last))
        # One line up the text lies one line higher.
        above = box(text.getCharacterExtents(line_start - 2, 0))
        checks.check(0 < last[1] - above[1] <= 2 * last[3], "the line above %r against the last %r" % (above, last))
        checks.check(inked(above, shot), "no ink where the line above is said to be: %r" % (above,))
finally:
    status = app.stop()
checks.equal(status, 0, "the program's exit status")
checks.finish()
