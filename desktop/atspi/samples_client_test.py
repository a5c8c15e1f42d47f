"""The samples form as a screen reader meets it over AT-SPI: the tree of
roles, names, states, interfaces and relations; the controls pressed through
the Action interface; and the events a client hears as the form changes.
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
    form = app.form(TITLE)
    if not form:
        sr.fatal("no form view named %r in the window" % TITLE)
    nodes = list(sr.walk(form))[1:]

    def find(role, name):
        hits = [n for n in nodes if sr.role(n) == role and n.name == name]
        checks.check(hits, "no %s named %r in the tree" % (role, name))
        return hits[0] if hits else None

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
finally:
    app.stop()
checks.finish()
