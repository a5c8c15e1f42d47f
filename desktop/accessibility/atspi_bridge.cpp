/*
 * Swaps Qt's exported accessibility object for one that wraps it, and sends extra object events
 * over the same connection. A bus call reaches handleMessage, which lets answer try it first and
 * hands it to Qt's object when answer returns false. Objects that implement AtspiFacts get their
 * states, interfaces, toggle role and selection from here; DoAction and GetRangeExtents are taken
 * over for other objects too. The free functions at the end all send through sendEvent. Calls and
 * events name objects through pathOf, and interfaceAt turns such a path back into an interface, so
 * the two must stay in step.
 */
#include "desktop/accessibility/atspi_bridge.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <algorithm>

namespace tabulon::desktop {

namespace {

// The bus names and numbers of the AT-SPI protocol that this file uses.
const QString kAccessiblePath = QStringLiteral("/org/a11y/atspi/accessible");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
const QString kSelection = QStringLiteral("org.a11y.atspi.Selection");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kObjectEvent = QStringLiteral("org.a11y.atspi.Event.Object");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr uint kRoleToggleButton = 62;

// The values are bit positions, not masks: spiStates shifts a 64-bit one by them. Those from 32 up
// land in the second word of a GetState reply.
enum SpiState : int {
    Active = 1,
    Checked = 4,
    Editable = 7,
    Enabled = 8,
    Focusable = 11,
    Focused = 12,
    Modal = 16,
    MultiLine = 17,
    Selectable = 22,
    Selected = 23,
    Sensitive = 24,
    Showing = 25,
    SingleLine = 26,
    Transient = 28,
    Visible = 30,
    Indeterminate = 32,
    Checkable = 41,
    ReadOnly = 43,
};

// An object on the bus: the connection's unique name and the object's path, "(so)".
struct SpiReference {
    QString service;
    QDBusObjectPath path;
};

}  // namespace

}  // namespace tabulon::desktop

// The macro has to stand at global scope, so the namespace closes and opens again around it. It
// must also come before the first QVariant::fromValue of a SpiReference.
Q_DECLARE_METATYPE(tabulon::desktop::SpiReference)

namespace tabulon::desktop {

namespace {

// The begin and end calls make the pair one structure, "(so)"; without them the string and the
// path would go out as two separate values. The reading operator must take the fields in the same
// order.
QDBusArgument& operator<<(QDBusArgument& a, const SpiReference& r) {
    a.beginStructure();
    a << r.service << r.path;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, SpiReference& r) {
    a.beginStructure();
    a >> r.service >> r.path;
    a.endStructure();
    return a;
}

// Qt's bridge names its connection to the accessibility bus "a11y".
QDBusConnection bus() { return QDBusConnection(QStringLiteral("a11y")); }

// A row removed from a list is no longer valid, and still has the path clients know it by.
QString pathOf(QAccessibleInterface* i) {
    // Validity is tested before the role is asked for, so a removed row is never asked for its
    // role and still gets its numbered path. A null interface gives the null path, which callers
    // rely on for "no such object".
    if (!i) return kNullPath;
    if (i->isValid() && i->role() == QAccessible::Application) return kRootPath;
    return kAccessiblePath + QLatin1Char('/') + QString::number(QAccessible::uniqueId(i));
}

QVariant reference(const QDBusConnection& c, const QString& path) {
    return QVariant::fromValue(SpiReference{c.baseService(), QDBusObjectPath(path)});
}

// The inverse of pathOf for numbered paths: "/org/a11y/atspi/accessible/12" gives the interface
// with id 12. The root path yields null because "root" is not a number, so calls on the
// application object go on to Qt.
QAccessibleInterface* interfaceAt(const QString& path) {
    if (!path.startsWith(kAccessiblePath + QLatin1Char('/'))) return nullptr;
    bool ok = false;
    const QAccessible::Id id = path.mid(kAccessiblePath.size() + 1).toUInt(&ok);
    return ok ? QAccessible::accessibleInterface(id) : nullptr;
}

// An object event as the protocol has it: "siiv(so)".
void sendEvent(QAccessibleInterface* source, const QString& member, const QString& detail, int detail1, int detail2,
               const QVariant& data) {
    QDBusConnection c = bus();
    // The source must still be valid, but an object named in the data need not be: a removed child
    // is sent as a path already worked out by the caller.
    if (!c.isConnected() || !source || !source->isValid()) return;
    QDBusMessage m = QDBusMessage::createSignal(pathOf(source), kObjectEvent, member);
    // The data is wrapped in a QDBusVariant so that it is sent as type "v"; a bare QVariant would
    // be sent as the type it holds, and the signature would no longer match.
    m << detail << detail1 << detail2 << QVariant::fromValue(QDBusVariant(data)) << reference(c, kRootPath);
    c.send(m);
}

// What Qt's bridge offers as actions: the action interface's, and Increase and Decrease on a value.
QStringList effectiveActions(QAccessibleInterface* i) {
    // The order is part of the contract, since DoAction picks by position in this list. An object
    // with the one action Press and a value gives Press at 0, Increase at 1 and Decrease at 2. A
    // name the action interface already has is not added twice.
    QStringList names;
    if (QAccessibleActionInterface* a = i->actionInterface()) names = a->actionNames();
    if (i->valueInterface()) {
        for (const QString& n : {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()})
            if (!names.contains(n)) names << n;
    }
    return names;
}

// The object's own action wins over the value. Otherwise Increase and Decrease move the value by
// one step, and other names do nothing.
void performAction(QAccessibleInterface* i, const QString& name) {
    if (QAccessibleActionInterface* a = i->actionInterface(); a && a->actionNames().contains(name)) {
        a->doAction(name);
        return;
    }
    QAccessibleValueInterface* v = i->valueInterface();
    if (!v) return;
    // A missing or zero step counts as 1, or the value would never move: 5 with a step of 0
    // increases to 6, with a step of 0.5 to 5.5. The result is not limited to the value's range
    // here.
    const double step = v->minimumStepSize().toDouble() > 0 ? v->minimumStepSize().toDouble() : 1;
    const double now = v->currentValue().toDouble();
    if (name == QAccessibleActionInterface::increaseAction()) v->setCurrentValue(now + step);
    else if (name == QAccessibleActionInterface::decreaseAction()) v->setCurrentValue(now - step);
}

quint64 spiStates(QAccessibleInterface* i, const AtspiFacts& facts) {
    const QAccessible::State s = i->state();
    quint64 bits = 0;
    // The one is widened before the shift because positions such as 41 do not fit in 32 bits.
    const auto set = [&bits](SpiState b) { bits |= quint64(1) << b; };
    if (s.active) set(Active);
    // One QAccessible flag answers for two protocol states here and for visibility below, each
    // time by its absence: neither disabled, invisible nor offscreen has a counterpart bit.
    if (!s.disabled) {
        set(Enabled);
        set(Sensitive);
    }
    if (!s.invisible && !s.offscreen) {
        set(Showing);
        set(Visible);
    }
    if (s.focusable) set(Focusable);
    if (s.focused) set(Focused);
    if (s.selectable) set(Selectable);
    if (s.selected) set(Selected);
    if (s.checked) set(Checked);
    // A toggle counts as checkable even when its QAccessible state does not say so.
    if (s.checkable || facts.isToggle()) set(Checkable);
    if (s.checkStateMixed) set(Indeterminate);
    if (s.readOnly) set(ReadOnly);
    if (s.modal) set(Modal);
    if (s.editable) set(Editable);
    if (i->textInterface()) set(s.multiLine ? MultiLine : SingleLine);
    // A row of a list is not cached by clients: its path stays when the rows change.
    if (i->role() == QAccessible::ListItem) set(Transient);
    return bits;
}

QStringList spiInterfaces(QAccessibleInterface* i, const AtspiFacts& facts) {
    QStringList out{kAccessible, QStringLiteral("org.a11y.atspi.Component")};
    // Action is listed only when there is something to run, in line with answer, which refuses
    // Action calls when hasActions is false. Selection likewise follows the same hasSelection test
    // that answer uses.
    if (facts.hasActions() && !effectiveActions(i).isEmpty()) out << kAction;
    if (i->textInterface()) out << QStringLiteral("org.a11y.atspi.Text");
    if (i->editableTextInterface()) out << QStringLiteral("org.a11y.atspi.EditableText");
    if (i->valueInterface()) out << QStringLiteral("org.a11y.atspi.Value");
    if (facts.hasSelection()) out << kSelection;
    return out;
}

// Describes the calls that selection() answers; a method added or changed there needs the same
// change here, or clients that introspect will not see it.
const QString kSelectionIntrospection = QStringLiteral(
    "  <interface name=\"org.a11y.atspi.Selection\">\n"
    "    <property access=\"read\" type=\"i\" name=\"NSelectedChildren\"/>\n"
    "    <method name=\"GetSelectedChild\"><arg direction=\"in\" type=\"i\" name=\"selectedChildIndex\"/>"
    "<arg direction=\"out\" type=\"(so)\"/></method>\n"
    "    <method name=\"SelectChild\"><arg direction=\"in\" type=\"i\" name=\"childIndex\"/>"
    "<arg direction=\"out\" type=\"b\"/></method>\n"
    "    <method name=\"DeselectSelectedChild\"><arg direction=\"in\" type=\"i\" name=\"selectedChildIndex\"/>"
    "<arg direction=\"out\" type=\"b\"/></method>\n"
    "    <method name=\"IsChildSelected\"><arg direction=\"in\" type=\"i\" name=\"childIndex\"/>"
    "<arg direction=\"out\" type=\"b\"/></method>\n"
    "    <method name=\"SelectAll\"><arg direction=\"out\" type=\"b\"/></method>\n"
    "    <method name=\"ClearSelection\"><arg direction=\"out\" type=\"b\"/></method>\n"
    "    <method name=\"DeselectChild\"><arg direction=\"in\" type=\"i\" name=\"childIndex\"/>"
    "<arg direction=\"out\" type=\"b\"/></method>\n"
    "  </interface>\n");

// Stands in front of Qt's exported tree: answers what it knows better and passes the rest on.
class Extension : public QDBusVirtualObject {
public:
    // The wrapped object is held through a QPointer, so once it is gone introspect gives only its
    // own part and handleMessage reports the call as not handled.
    Extension(QDBusVirtualObject* qt, QObject* parent) : QDBusVirtualObject(parent), m_qt(qt) {}

    QString introspect(const QString& path) const override {
        QString xml = m_qt ? m_qt->introspect(path) : QString();
        QAccessibleInterface* i = interfaceAt(path);
        // interfaceAt may give null, and dynamic_cast of null is null, so unknown paths and
        // objects without facts keep Qt's text unchanged.
        if (auto* facts = dynamic_cast<AtspiFacts*>(i); facts && facts->hasSelection()) xml += kSelectionIntrospection;
        return xml;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (answer(message, connection)) return true;
        return m_qt && m_qt->handleMessage(message, connection);
    }

private:
    // Returns true when the call was answered here; false sends it on to Qt, so a branch must not
    // both reply and return false.
    bool answer(const QDBusMessage& message, const QDBusConnection& c) {
        QAccessibleInterface* i = interfaceAt(message.path());
        if (!i || !i->isValid()) return false;
        QString interface = message.interface();
        QString member = message.member();
        const QVariantList args = message.arguments();
        // A property read is turned into a method-like name: Get with "org.a11y.atspi.Selection"
        // and "NSelectedChildren" becomes the member GetNSelectedChildren on the Selection
        // interface. GetAll has one argument, so it is left as it is and goes on to Qt.
        if (interface == kProperties && args.size() >= 2) {
            interface = args.at(0).toString();
            member += args.at(1).toString();
        }
        // Tested before the facts, so that every valid object gets its reply before the action
        // runs, not only the form's own.
        if (interface == kAction && member == QLatin1String("DoAction")) return doAction(i, message, c);
        if (interface == kText && member == QLatin1String("GetRangeExtents") && i->textInterface())
            return rangeExtents(i, message, c);
        auto* facts = dynamic_cast<AtspiFacts*>(i);
        if (!facts) return false;
        if (interface == kAccessible) return accessible(i, *facts, member, message, c);
        // The count is a property, so its zero goes back inside a variant; the other Action calls
        // get an error rather than reach Qt, which would offer actions on the value.
        if (interface == kAction && !facts->hasActions()) {
            if (member == QLatin1String("GetNActions")) return reply(c, message, QVariant::fromValue(QDBusVariant(0)));
            return c.send(message.createErrorReply(QDBusError::NotSupported, QStringLiteral("no actions")));
        }
        if (interface == kSelection && facts->hasSelection()) return selection(i, *facts, member, message, c);
        return false;
    }

    static bool reply(const QDBusConnection& c, const QDBusMessage& m, const QVariant& v) { return c.send(m.createReply(v)); }

    bool accessible(QAccessibleInterface* i, AtspiFacts& facts, const QString& member, const QDBusMessage& m,
                    const QDBusConnection& c) {
        if (member == QLatin1String("GetInterfaces")) return reply(c, m, spiInterfaces(i, facts));
        if (member == QLatin1String("GetState")) {
            const quint64 bits = spiStates(i, facts);
            // The 64 bits go out as two 32-bit words, low word first. Checkable, position 41, is
            // bit 9 of the second word, so it adds 512 there.
            return reply(c, m, QVariant::fromValue(QList<uint>{uint(bits & 0xffffffffu), uint(bits >> 32)}));
        }
        // Objects that are not toggles keep the role Qt gives them.
        if (!facts.isToggle()) return false;
        if (member == QLatin1String("GetRole")) return reply(c, m, kRoleToggleButton);
        if (member == QLatin1String("GetRoleName") || member == QLatin1String("GetLocalizedRoleName"))
            return reply(c, m, QStringLiteral("toggle button"));
        return false;
    }

    // The reply goes at once; the action runs afterwards on the event loop,
    // so that a modal box it opens does not hold the caller until it closes.
    bool doAction(QAccessibleInterface* i, const QDBusMessage& m, const QDBusConnection& c) {
        const auto* facts = dynamic_cast<AtspiFacts*>(i);
        // The same list that Qt's clients index into, or an empty one for an object that offers no
        // actions, so each index is then refused with false.
        const QStringList names = facts && !facts->hasActions() ? QStringList() : effectiveActions(i);
        const int index = m.arguments().isEmpty() ? -1 : m.arguments().at(0).toInt();
        if (index < 0 || index >= names.size()) return reply(c, m, false);
        reply(c, m, true);
        // The id is kept rather than the pointer, because the object may be deleted before the
        // timer fires. The lambda looks it up again and does nothing if it is gone. True in the
        // reply therefore means that the action was accepted, not that it has run.
        const QAccessible::Id id = QAccessible::uniqueId(i);
        QTimer::singleShot(0, this, [id, name = names.at(index)] {
            if (QAccessibleInterface* now = QAccessible::accessibleInterface(id); now && now->isValid())
                performAction(now, name);
        });
        return true;
    }

    // Qt's bridge joins the rectangle of every offset from start to end as
    // the client gives them: INT_MIN to INT_MAX holds the program for hours.
    // The range is clamped to the text first.
    static bool rangeExtents(QAccessibleInterface* i, const QDBusMessage& m, const QDBusConnection& c) {
        const QVariantList args = m.arguments();
        if (args.size() < 3) return false;
        QAccessibleTextInterface* text = i->textInterface();
        const int count = text->characterCount();
        // For a text of 5 characters, 0 to INT_MAX becomes 0 to 5, and an end of -1 also means 5.
        // A start at or past the end leaves the loop unentered, and the reply is a rectangle of
        // zeros.
        int start = std::clamp(args.at(0).toInt(), 0, count);
        int end = args.at(1).toInt() == -1 ? count : std::clamp(args.at(1).toInt(), 0, count);
        QRect r;
        for (int k = start; k < end; ++k) r |= text->characterRect(k);
        // Window coordinates are relative to the window the text is in.
        if (args.at(2).toUInt() == 1 && !r.isNull()) {
            for (QAccessibleInterface* up = i->parent(); up; up = up->parent())
                if (up->role() == QAccessible::Window || up->role() == QAccessible::Dialog) {
                    // A text at 110,220 in a window at 100,200 is reported at 10,20. The null
                    // rectangle is kept out of this, so an empty range stays at 0,0.
                    r.translate(-up->rect().topLeft());
                    break;
                }
        }
        QDBusMessage reply = m.createReply();
        reply << r.x() << r.y() << r.width() << r.height();
        return c.send(reply);
    }

    bool selection(QAccessibleInterface* i, AtspiFacts& facts, const QString& member, const QDBusMessage& m,
                   const QDBusConnection& c) {
        // In a property read the first two arguments are the interface and property names, so they
        // are not taken for an index. A call with no arguments gives -1.
        const int n = m.arguments().isEmpty() ? -1 : m.arguments().value(m.interface() == kProperties ? 2 : 0).toInt();
        const QList<int> rows = facts.selectedRows();
        if (member == QLatin1String("GetNSelectedChildren")) return reply(c, m, QVariant::fromValue(QDBusVariant(int(rows.size()))));
        if (member == QLatin1String("GetSelectedChild")) {
            // Here n counts among the selected rows, not among the children: with row 3 alone
            // selected, GetSelectedChild(0) gives child 3. DeselectSelectedChild counts the same
            // way, while IsChildSelected, SelectChild and DeselectChild take the row itself.
            QAccessibleInterface* child = n >= 0 && n < rows.size() ? i->child(rows.at(n)) : nullptr;
            return reply(c, m, reference(c, child ? pathOf(child) : kNullPath));
        }
        if (member == QLatin1String("IsChildSelected")) return reply(c, m, rows.contains(n));
        if (member == QLatin1String("SelectChild")) return reply(c, m, facts.selectRow(n));
        if (member == QLatin1String("DeselectChild")) return reply(c, m, facts.deselectRow(n));
        if (member == QLatin1String("DeselectSelectedChild"))
            return reply(c, m, n >= 0 && n < rows.size() && facts.deselectRow(rows.at(n)));
        if (member == QLatin1String("ClearSelection")) {
            bool all = true;
            // deselectRow stands first in the condition so that it still runs after an earlier row
            // has failed. The loop goes over a list taken beforehand, so deselecting does not
            // disturb it.
            for (int r : rows) all = facts.deselectRow(r) && all;
            return reply(c, m, all);
        }
        // One row at most is highlighted: all of them cannot be.
        if (member == QLatin1String("SelectAll")) return reply(c, m, false);
        return false;
    }

    QPointer<QDBusVirtualObject> m_qt;
};

void install(int triesLeft) {
    QDBusConnection c = bus();
    QObject* registered = c.isConnected() ? c.objectRegisteredAt(kAccessiblePath) : nullptr;
    // Accessibility can turn on more than once; wrapping the extension in another would pass each
    // call through both. Extension has no Q_OBJECT, so this needs dynamic_cast, not qobject_cast.
    if (dynamic_cast<Extension*>(registered)) return;
    auto* qt = qobject_cast<QDBusVirtualObject*>(registered);
    if (!qt) {
        // The bridge connects to the bus and exports its tree shortly after it turns on.
        if (triesLeft > 0) QTimer::singleShot(100, qApp, [triesLeft] { install(triesLeft - 1); });
        return;
    }
    // D-Bus can only marshal SpiReference once it is registered, so this comes before the
    // extension takes its first call. The static runs it once.
    static const bool registeredTypes = [] {
        qDBusRegisterMetaType<SpiReference>();
        return true;
    }();
    (void)registeredTypes;
    // Being a child of Qt's object, the extension is deleted along with it.
    auto* extension = new Extension(qt, qt);
    // A path holds one object at a time, so Qt's has to be taken off before the extension can be
    // registered there.
    c.unregisterObject(kAccessiblePath, QDBusConnection::UnregisterTree);
    if (!c.registerVirtualObject(kAccessiblePath, extension, QDBusConnection::SubPath)) {
        // Put Qt's own back rather than leave the tree unexported.
        c.registerVirtualObject(kAccessiblePath, qt, QDBusConnection::SubPath);
        delete extension;
    }
}

}  // namespace

// The first try waits for the event loop, and up to 50 more follow at 100 ms, about five seconds
// in all, before it gives up. Without an application object there is no event loop to wait on.
void extendAtspiBridge() {
    if (!qApp) return;
    QTimer::singleShot(0, qApp, [] { install(50); });
}

void atspiSelectionChanged(QAccessibleInterface* list) {
    sendEvent(list, QStringLiteral("SelectionChanged"), QString(), 0, 0, QVariant(0));
}

void atspiActiveDescendantChanged(QAccessibleInterface* list, QAccessibleInterface* item) {
    QDBusConnection c = bus();
    if (!c.isConnected()) return;
    // A null item is sent as the null path.
    sendEvent(list, QStringLiteral("ActiveDescendantChanged"), QString(), 0, 0, reference(c, pathOf(item)));
}

// The index is 0-based: the third child going away is sent as "remove" with 2. For a removal, call
// this while the child's interface still exists, since its path is made from its id.
void atspiChildrenChanged(QAccessibleInterface* parent, ChildChange change, int index, QAccessibleInterface* child) {
    QDBusConnection c = bus();
    if (!c.isConnected()) return;
    sendEvent(parent, QStringLiteral("ChildrenChanged"),
              change == ChildChange::Added ? QStringLiteral("add") : QStringLiteral("remove"), index, 0,
              reference(c, pathOf(child)));
}

void atspiStateChanged(QAccessibleInterface* source, const QString& state, bool on) {
    sendEvent(source, QStringLiteral("StateChanged"), state, on ? 1 : 0, 0, QVariant(0));
}

void atspiAnnouncement(QAccessibleInterface* source, const QString& text) {
    // detail1 is the politeness: 1 waits for what is being read to end.
    sendEvent(source, QStringLiteral("Announcement"), QString(), 1, 0, QVariant(text));
}

}  // namespace tabulon::desktop
