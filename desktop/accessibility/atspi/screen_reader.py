"""What a screen reader does over AT-SPI, for the client tests: it turns the
accessibility bus on, starts the program, finds its window, walks the tree,
listens to events and calls actions, and collects what it found wrong."""

import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

APP_NAME = "tabulon-samples"


def fatal(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def enable_accessibility():
    """Says on the session bus that a screen reader runs, as Orca does; the
    session starts the accessibility bus for it. Fails when it cannot."""
    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled", GLib.Variant("b", True))),
                      None, Gio.DBusCallFlags.NONE, 10000, None)
        address = bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
    except GLib.Error as e:
        fatal("the accessibility bus did not start: " + e.message)
    if not address:
        fatal("the accessibility bus did not start: it has no address")


def pump(seconds=0.0):
    """Lets events in for `seconds` (at least one round)."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.01)


def wait_for(predicate, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pump()
        value = predicate()
        if value:
            return value
        time.sleep(0.02)
    return predicate()


def states(acc):
    s = acc.getState()
    return {Atspi.StateType(t).value_nick for t in s.getStates()}


def role(acc):
    return acc.getRoleName()


def interfaces(acc):
    return set(acc.get_interfaces())


def actions(acc):
    if "Action" not in interfaces(acc):
        return []
    a = acc.queryAction()
    return [a.getName(i) for i in range(a.nActions)]


def children(acc):
    return [acc.getChildAtIndex(i) for i in range(acc.childCount)]


def walk(acc):
    yield acc
    for c in children(acc):
        if c is not None:
            yield from walk(c)


def relations(acc):
    out = {}
    for r in acc.getRelationSet():
        out.setdefault(Atspi.RelationType(r.getRelationType()).value_nick, []).extend(r.getTarget(i) for i in range(r.getNTargets()))
    return out


def focused_index(nodes):
    """The index in `nodes` of the object that has the focus (a list's row
    counts as its list), or None."""
    for i, n in enumerate(nodes):
        if role(n) != "list item" and "focused" in states(n):
            return i
    return None


def tab_round(nodes, press_tab):
    """The indices in `nodes` of the objects Tab brings the focus to, once
    round from where the keys are; `press_tab` presses Tab once."""
    reached = []
    for _ in range(len(nodes) + 2):
        before = focused_index(nodes)
        press_tab()
        now = wait_for(lambda: (lambda i: i if i is not None and i != before else None)(focused_index(nodes)), 3)
        if now is None:
            break
        if reached and now == reached[0]:
            return reached
        reached.append(now)
    return reached


def read_in_tab_order(nodes, press_tab, checks, what):
    """Checks that a screen reader going from object to object in the tree
    meets what Tab reaches in the order Tab reaches it (round from the first
    the tree holds, since Tab starts where the keys are)."""
    tabbed = tab_round(nodes, press_tab)
    if not checks.check(len(tabbed) > 1, "%s: Tab reached %d objects" % (what, len(tabbed))):
        return
    read = [i for i in range(len(nodes)) if i in tabbed]
    start = tabbed.index(read[0])
    tabbed = tabbed[start:] + tabbed[:start]
    checks.equal([nodes[i].name for i in read], [nodes[i].name for i in tabbed], what + ": the tree's order against Tab's")


class Events:
    """Every event of the listed kinds, as the client hears them."""

    # As a screen reader asks for them: Qt's bridge sends a value change only to whoever names it.
    KINDS = ["object:state-changed", "object:property-change", "object:property-change:accessible-value",
             "object:property-change:accessible-name", "object:property-change:accessible-description",
             "object:value-changed", "object:selection-changed",
             "object:text-changed", "object:text-caret-moved", "object:active-descendant-changed",
             "object:children-changed", "object:announcement", "focus:", "window:create"]

    def __init__(self):
        self.heard = []
        self._listener = Atspi.EventListener.new(self._hear)
        for kind in self.KINDS:
            self._listener.register(kind)

    def _hear(self, event):
        try:
            name = event.source.get_name() if event.source else None
        except GLib.Error:
            name = None
        self.heard.append((event.type, name, event.detail1, event.detail2, event.any_data))

    def clear(self):
        pump()
        self.heard = []

    def of(self, kind, name=None):
        return [e for e in self.heard if e[0].startswith(kind) and (name is None or e[1] == name)]

    def wait(self, kind, name=None, seconds=5.0):
        return wait_for(lambda: self.of(kind, name), seconds)


class Program:
    """The program in its window, found through the accessibility bus."""

    def __init__(self, argv):
        self.process = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
        self.app = wait_for(self._find_app, 20)
        if not self.app:
            self.stop()
            fatal("the program did not show up on the accessibility bus")

    def _find_app(self):
        if self.process.poll() is not None:
            fatal("the program exited with %d before it showed up on the accessibility bus" % self.process.returncode)
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            a = desktop.get_child_at_index(i)
            try:
                if a is not None and a.get_name() == APP_NAME and a.get_child_count() > 0:
                    return a
            except GLib.Error:
                pass
        return None

    def window(self, title):
        def find():
            for w in children(self.app):
                if w is not None and w.name.startswith(title):
                    return w
            return None
        return wait_for(find, 10)

    def form(self, title):
        """The form's view in its window: the filler named after the form."""
        w = self.window(title)
        if not w:
            return None
        for acc in walk(w):
            if acc.name == title and role(acc) == "filler":
                return acc
        return None

    def form_objects(self, title):
        """The form's view and every object under it, in tree order; a test
        with no such form cannot go on."""
        form = self.form(title)
        if not form:
            fatal("no form view named %r in the window" % title)
        return form, list(walk(form))[1:]

    def stop(self):
        """Ends the program as the desktop does, with SIGTERM; its exit status
        (0 unless it crashed, hung or a sanitizer found something)."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                return "hung"
        return self.process.returncode


class Checks:
    """Collects what is wrong; each a line, all printed at the end."""

    def __init__(self):
        self.failed = []

    def check(self, ok, what):
        if not ok:
            self.failed.append(what)
            print("  wrong: " + what, flush=True)
        return ok

    def equal(self, got, want, what):
        return self.check(got == want, "%s: %r, expected %r" % (what, got, want))

    def find(self, nodes, role_name, name):
        """The first of `nodes` of that role and name; a check that fails, and None, where there is none."""
        hits = [n for n in nodes if role(n) == role_name and n.name == name]
        self.check(hits, "no %s named %r in the tree" % (role_name, name))
        return hits[0] if hits else None

    def finish(self):
        if self.failed:
            print("FAIL: %d checks failed" % len(self.failed))
            sys.exit(1)
        print("all checks passed")


def driver_show(program, lines, extra=()):
    """Asks the program itself, headless, for facts the tests compare with (a
    list's items, a reading): `show` lines through its driver."""
    out = subprocess.run([program, "--script", "-", "--seed", "1", *extra], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True).stdout
    values = {}
    for line in out.splitlines():
        _, _, rest = line.partition(" ")
        key, sep, value = rest.partition(" = ")
        if sep:
            values[key] = value
    return values
