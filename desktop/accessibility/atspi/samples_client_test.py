"""The samples form as a screen reader meets it over AT-SPI: the tree of
roles, names, states, interfaces and relations, read in the order Tab takes;
the controls pressed through the Action interface; and the events a client
hears as the form changes.
    samples_client_test.py PROGRAM"""

import ast
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screen_reader as sr  # noqa: E402

program = sys.argv[1]
TITLE = "Object Control Samples"
facts = sr.driver_show(program, ["show fruitBasket.list.items"])
stored_items = ast.literal_eval(facts["fruitBasket.list.items"])

sr.enable_accessibility()
events = sr.Events()
app = sr.Program([program, "--zoom", "100"])
checks = sr.Checks()
try:
    form, nodes = app.form_objects(TITLE)

    def find(role, name):
        return checks.find(nodes, role, name)

    # The tree: each control as one object of its kind, named as a person sees it.
    lights = find("toggle button", "Light Switch")
    recalc = find("toggle button", "Recalc")
    odometer = find("label", "Odometer")
    meter = find("progress bar", "Intensity meter")
    basket = find("list", "Fruit basket")
    fruit = find("text", "Fruit")
    caption = find("label", "Fruit:")
    for toggle in (lights, recalc):
        if toggle:
            checks.check({"focusable", "checkable"} <= sr.states(toggle), "%s: not a focusable, checkable toggle: %s" % (toggle.name, sr.states(toggle)))
            checks.equal(sr.actions(toggle), ["Press"], toggle.name + " actions")
            checks.equal(toggle.childCount, 0, toggle.name + " parts exposed")
    if lights:
        checks.check("checked" in sr.states(lights), "the light switch is on after opening but not checked")
    if recalc:
        checks.check("checked" not in sr.states(recalc), "the indicator is clear after opening but checked")
    for gauge, top in ((odometer, 99999), (meter, 5)):
        if gauge:
            v = gauge.queryValue()
            checks.equal((v.minimumValue, v.maximumValue, v.currentValue), (0.0, float(top), 0.0), gauge.name + " value range")
            checks.equal(sr.actions(gauge), [], gauge.name + " actions")
            checks.check("read-only" in sr.states(gauge), gauge.name + " is not read-only")
    if basket:
        checks.check("Selection" in sr.interfaces(basket), "the basket list has no Selection interface")
        checks.equal([c.name for c in sr.children(basket)], stored_items, "basket items")
        for item in sr.children(basket):
            checks.check({"focusable", "selectable"} <= sr.states(item), "basket item %s: %s" % (item.name, sr.states(item)))
    if fruit:
        checks.check({"Text", "EditableText"} <= sr.interfaces(fruit), "the fruit field's interfaces: %s" % sr.interfaces(fruit))
        checks.check({"editable", "focusable", "single-line"} <= sr.states(fruit), "the fruit field's states: %s" % sr.states(fruit))
        checks.equal([t.name for t in sr.relations(fruit).get("labelled-by", [])], ["Fruit:"], "the fruit field is labelled by")
    if caption:
        checks.equal([t.name for t in sr.relations(caption).get("label-for", [])], ["Fruit"], "the caption labels")
    checks.equal(len([n for n in nodes if n.name == TITLE]), 1, "times the title is read")
    window = app.window(TITLE)
    bars = [n for n in sr.walk(window) if sr.role(n) == "status bar"]
    checks.check(bars and bars[0].name, "the status bar has no name")

    # The readings are the form's: a client that sets one through the Value
    # interface is answered, and the reading stays what the form made it.
    if odometer and meter:
        for g in (odometer, meter):
            reading = g.queryValue().currentValue
            for v in (1e9, -1e9, float("nan"), 3):
                try:
                    answered = sr.Atspi.Value.set_current_value(g, v)
                except sr.GLib.Error as e:
                    checks.check(False, "%s: setting the value %r was refused: %s" % (g.name, v, e.message))
                    continue
                checks.check(answered, "%s: setting the value %r was not answered" % (g.name, v))
                sr.pump(0.1)
                checks.equal(g.queryValue().currentValue, reading, "%s after a client set it to %r" % (g.name, v))

    # Presses through the Action interface; the state changes in place and is announced.
    def press(acc):
        started = time.monotonic()
        done = acc.queryAction().doAction(0)
        took = time.monotonic() - started
        checks.check(done, "%s: the press was refused" % acc.name)
        checks.check(took < 2, "%s: the press took %.1f s to return" % (acc.name, took))

    for toggle, now_checked in ((lights, False), (lights, True), (recalc, True), (recalc, False)):
        if not toggle:
            continue
        events.clear()
        press(toggle)
        heard = events.wait("object:state-changed:checked", toggle.name)
        checks.equal([e[2] for e in heard], [int(now_checked)], "%s: checked state changes heard" % toggle.name)
        checks.equal("checked" in sr.states(toggle), now_checked, toggle.name + " checked")
        checks.equal(events.of("object:children-changed", toggle.name), [], toggle.name + ": children changed")

    # Typing through EditableText, then Add: the text, the caret, the list's new row and its highlight are heard.
    if fruit and basket:
        events.clear()
        fruit.queryEditableText().insertText(0, "Kiwi", 4)
        heard = events.wait("object:text-changed:insert", "Fruit")
        checks.equal([(e[2], e[3], e[4]) for e in heard], [(0, 4, "Kiwi")], "text inserted into Fruit")
        checks.check(events.wait("object:text-caret-moved", "Fruit"), "no caret move heard in Fruit")
        checks.equal(fruit.queryText().getText(0, -1), "Kiwi", "Fruit's text")
        add = find("push button", "Add")
        events.clear()
        press(add)
        added = events.wait("object:children-changed:add", "Fruit basket")
        checks.equal([e[2] for e in added], [len(stored_items)], "rows added to the basket")
        checks.check(added and added[0][4] is not None and added[0][4].name == "Kiwi", "the added row is not Kiwi: %r" % (added,))
        checks.check(events.wait("object:selection-changed", "Fruit basket"), "no selection change heard on the basket")
        active = events.wait("object:active-descendant-changed", "Fruit basket")
        checks.check(active and active[-1][4] is not None and active[-1][4].name == "Kiwi", "the active descendant is not Kiwi: %r" % (active,))
        checks.check(events.wait("object:state-changed:selected", "Kiwi"), "Kiwi is not heard selected")
        checks.check(events.wait("object:text-changed:delete", "Fruit"), "emptying Fruit is not heard")
        checks.equal([c.name for c in sr.children(basket)], stored_items + ["Kiwi"], "basket items after Add")

        # The Selection interface moves the highlight as a click on a row does.
        selection = basket.querySelection()
        checks.equal(selection.nSelectedChildren, 1, "rows selected")
        checks.equal(selection.getSelectedChild(0).name, "Kiwi", "the selected row")
        events.clear()
        checks.check(selection.selectChild(0), "selecting the first row was refused")
        checks.check(events.wait("object:selection-changed", "Fruit basket"), "no selection change heard after selectChild")
        checks.equal(selection.getSelectedChild(0).name, stored_items[0], "the selected row after selectChild")
        checks.check(selection.isChildSelected(0) and not selection.isChildSelected(1), "isChildSelected disagrees")
        for bad in (-1, 999):
            checks.check(not selection.selectChild(bad), "selectChild(%d) was taken" % bad)
        checks.equal(selection.getSelectedChild(0).name, stored_items[0], "the selected row after bad selects")

    # The mouse and keys, as the X server sends them: a click on a row
    # focuses the list; Down moves the highlight, and each move is heard.
    def centre(acc):
        e = acc.queryComponent().getExtents(sr.pyatspi.DESKTOP_COORDS)
        return e.x + e.width // 2, e.y + e.height // 2

    if basket:
        events.clear()
        x, y = centre(basket.getChildAtIndex(1))
        sr.Atspi.generate_mouse_event(x, y, "b1c")
        checks.check(sr.wait_for(lambda: "focused" in sr.states(basket), 5), "a click on the basket does not focus it")
        checks.check(events.wait("focus:", "Fruit basket") or events.wait("object:state-changed:focused", "Fruit basket"),
                     "no focus heard on the basket")
        checks.equal(basket.querySelection().getSelectedChild(0).name, stored_items[1], "the row clicked")
        events.clear()
        sr.Atspi.generate_keyboard_event(0xFF54, None, sr.Atspi.KeySynthType.SYM)  # Down
        active = events.wait("object:active-descendant-changed", "Fruit basket")
        checks.check(active and active[-1][4] is not None and active[-1][4].name == stored_items[2],
                     "Down: the active descendant is not %s: %r" % (stored_items[2], active))
        checks.check(events.wait("object:state-changed:selected", stored_items[2]), "Down: the row below is not heard selected")
        checks.check("focused" in sr.states(basket.getChildAtIndex(2)), "Down: the highlighted row is not focused")

    # Tab reaches the switch as a key focus the client hears; Space flips it in place.
    if lights:
        was_on = "checked" in sr.states(lights)
        focusables = len([n for n in nodes if "focusable" in sr.states(n)])
        events.clear()
        for _ in range(focusables + 1):
            sr.Atspi.generate_keyboard_event(0xFF09, None, sr.Atspi.KeySynthType.SYM)  # Tab
            if events.wait("focus:", "Light Switch", 0.5):
                break
        if checks.check("focused" in sr.states(lights), "Tab never brought the focus to the light switch"):
            events.clear()
            sr.Atspi.generate_keyboard_event(0x20, None, sr.Atspi.KeySynthType.SYM)  # space
            heard = events.wait("object:state-changed:checked", "Light Switch")
            checks.equal([e[2] for e in heard], [int(not was_on)], "Space on the switch: checked state changes heard")
            checks.equal(events.of("object:children-changed", "Light Switch"), [], "Space on the switch: children changed")

    # A screen reader's next object goes where Tab goes.
    sr.read_in_tab_order(nodes, lambda: sr.Atspi.generate_keyboard_event(0xFF09, None, sr.Atspi.KeySynthType.SYM),
                         checks, "the samples page")

    # A hint on the status line is announced, and the status bar tells it.
    if bars and fruit:
        events.clear()
        x, y = centre(find("push button", "Remove"))
        sr.Atspi.generate_mouse_event(x, y, "abs")
        heard = events.wait("object:announcement")
        checks.check(heard and "Remove" in str(heard[-1][4]), "no announcement of the Remove hint: %r" % (heard,))
        checks.check("Remove" in bars[0].description, "the status bar's description: %r" % bars[0].description)
        x, y = centre(fruit)
        sr.Atspi.generate_mouse_event(x, y, "abs")

    # A value heard as it changes: the detector drives the meter, the test button the odometer.
    for starter, gauge in (("Start Detector", meter), ("Test", odometer)):
        button = find("push button", starter)
        if not (button and gauge):
            continue
        events.clear()
        press(button)
        checks.check(events.wait("object:property-change:accessible-value", gauge.name), "no value change heard on " + gauge.name)
        press(button)
        sr.pump(0.3)

    # An action that opens a modal box returns at once; the box is modal and closes through its button.
    def modal_box():
        for w in sr.children(app.app):
            try:
                if w is not None and sr.role(w) in ("alert", "dialog") and "showing" in sr.states(w):
                    return w
            except sr.GLib.Error:
                pass  # a box that closed while it was looked at
        return None

    def close_box(what):
        box = sr.wait_for(modal_box, 10)
        if not checks.check(box, what + ": no box opened"):
            return
        checks.check("modal" in sr.states(box), what + ": the box is not modal: %s" % sr.states(box))
        ok = [n for n in sr.walk(box) if sr.role(n) == "push button" and n.name in ("OK", "&OK")]
        if checks.check(ok, what + ": the box has no OK button"):
            press(ok[0])
            checks.check(sr.wait_for(lambda: not modal_box(), 10), what + ": the box did not close")

    nxt = find("push button", "Next")
    if nxt:
        press(nxt)
        close_box("Next")
    menu_bar = [n for n in sr.walk(window) if sr.role(n) == "menu bar"]
    about = [n for n in sr.walk(menu_bar[0]) if sr.role(n) == "menu item" and n.name.replace("&", "") == "About"] if menu_bar else []
    if checks.check(about, "no Help > About menu item"):
        press(about[0])
        close_box("Help > About")

    # Bad input from a client: any range, offset, value or index. Each call
    # may be refused; none may end the program or change what it should not.
    def attempt(call):
        # A refusal is an error reply; a mistake in the call itself (a name
        # the library does not have, a wrong argument) fails the test.
        try:
            call()
        except sr.GLib.Error:
            pass

    if fruit and odometer and meter:
        text, editable = fruit.queryText(), fruit.queryEditableText()
        editable.setTextContents("Fig")
        checks.equal(text.getText(0, -1), "Fig", "Fruit after setTextContents")
        for a, b in ((-5, 3), (3, 1), (0, 10**6), (10**6, 10**6 + 5), (-(2**31), 2**31 - 1), (2, -7)):
            attempt(lambda: text.getText(a, b))
            attempt(lambda: text.setSelection(0, a, b))
            attempt(lambda: text.addSelection(a, b))
            attempt(lambda: text.getRangeExtents(a, b, 0))
            attempt(lambda: editable.deleteText(a, b) if a > 10**5 else None)
        for offset in (-1, -(2**31), 3, 4, 999, 2**31 - 1):
            for boundary in range(7):
                attempt(lambda: text.getTextAtOffset(offset, boundary))
                attempt(lambda: text.getTextBeforeOffset(offset, boundary))
                attempt(lambda: text.getTextAfterOffset(offset, boundary))
            attempt(lambda: text.getCharacterAtOffset(offset))
            attempt(lambda: text.getCharacterExtents(offset, 0))
            attempt(lambda: text.getAttributeRun(offset))
            attempt(lambda: text.setCaretOffset(offset))
            attempt(lambda: text.getSelection(offset))
            attempt(lambda: text.removeSelection(offset))
            attempt(lambda: basket.getChildAtIndex(offset))
        checks.equal(text.getText(0, -1), "Fig", "Fruit after reading bad ranges")
        attempt(lambda: editable.insertText(-5, "<", 1))
        attempt(lambda: editable.insertText(999, ">", 1))
        checks.equal(text.getText(0, -1), "<Fig>", "Fruit after inserts out of range")
        attempt(lambda: editable.deleteText(-100, 100))
        checks.equal(text.getText(0, -1), "", "Fruit after deleting past both ends")
        for acc in (lights, recalc, odometer, meter, fruit):
            for index in (-1, 1, 99):
                attempt(lambda: acc.queryAction().doAction(index) if "Action" in sr.interfaces(acc) else None)
                attempt(lambda: acc.queryAction().getName(index) if "Action" in sr.interfaces(acc) else None)
        sr.pump(0.5)
        checks.check(app.process.poll() is None, "the program ended under bad input")
        checks.check(not modal_box(), "bad input opened a box")
        checks.equal(sr.children(form)[0].name, nodes[0].name, "the tree after bad input")
finally:
    status = app.stop()
checks.equal(status, 0, "the program's exit status on SIGTERM")
checks.finish()
