// Announcing the form to assistive technology: after each burst of changes
// the view compares what each object tells with what it told before, and
// sends an event for each difference, while anyone listens.
#include "desktop/accessibility/nodes.h"

#include <QTimer>
#include <algorithm>

#include "desktop/view/form_view.h"
#include "engine/record_cursor.h"

namespace tabulon::desktop::accessible {

namespace {

// Sees each event before Qt does, but not the signals sent through the atspi functions, which go
// straight to the bus.
AnnouncementListener g_listener = nullptr;
// The views whose changes are compared while anyone listens.
std::vector<FormViewAccessible*> g_views;

}  // namespace

void Listening::accessibilityActiveChanged(bool a) {
    // Set before the views are told, so that announcing() already gives the new answer.
    active = a;
    if (a) extendAtspiBridge();
    for (FormViewAccessible* v : g_views) v->listen(a);
}
Listening& listening() {
    static Listening l;
    return l;
}
// Either source is enough: Qt's own flag, or the last change that Listening was told of.
bool announcing() { return QAccessible::isActive() || listening().active; }

void announceEvent(QAccessibleEvent* e) {
    if (g_listener) g_listener(e);
    QAccessible::updateAccessibility(e);
}

FormViewAccessible::FormViewAccessible(FormView* view) : QAccessibleWidget(view, QAccessible::Client), m_view(view) {
    m_announce = new QTimer(view);
    m_announce->setSingleShot(true);
    // A zero interval fires once the event loop is reached again, so a burst of changes ends in
    // one comparison.
    m_announce->setInterval(0);
    QObject::connect(m_announce, &QTimer::timeout, m_announce, [this] { announce(); });
    QObject::connect(view, &FormView::formChanged, m_announce, [this] { changed(); });
    // Edit mode begins and ends with nothing repainted; what the fields take
    // changes all the same.
    if (form())
        for (const auto& r : form()->recordCursors())
            m_listeners.emplace_back(r.get(), r->addOnChange([timer = QPointer<QTimer>(m_announce)] {
                // The form's cursors may call this after the view and its timer are gone, hence
                // the QPointer.
                if (timer && announcing() && !timer->isActive()) timer->start();
            }));
    g_views.push_back(this);
    // Accessibility may be on already, in which case no further notice would come to take the
    // first snapshot.
    listen(announcing());
}
FormViewAccessible::~FormViewAccessible() {
    // The constructor always adds the view to the list, so the find succeeds. Leaving it there
    // would have a later change of listening call a deleted object.
    g_views.erase(std::find(g_views.begin(), g_views.end(), this));
    // The form outlives its window's view, as the window relies on too.
    for (auto [source, id] : m_listeners) source->removeOnChange(id);
    for (QAccessible::Id id : std::as_const(m_ids)) QAccessible::deleteAccessibleInterface(id);
    for (QAccessible::Id id : std::as_const(m_itemIds)) QAccessible::deleteAccessibleInterface(id);
}
// Walks the exposed objects from the page down, with a stack in place of recursion, and records
// what each tells. The view itself is stored under the null key. `before` must be a different
// snapshot from `out`, which is cleared first.
void FormViewAccessible::snapshot(Snapshot& out, const Snapshot* before) const {
    out.clear();
    if (!form()) return;
    Told view;
    view.children = exposedChildren(form()->page());
    out.insert(nullptr, std::move(view));
    std::vector<const Object*> todo = exposedChildren(form()->page());
    while (!todo.empty()) {
        const Object* o = todo.back();
        todo.pop_back();
        const auto last = before ? before->constFind(o) : Snapshot::const_iterator();
        // An entry whose revision has not moved keeps its text, value and cursor from the last
        // snapshot, which saves reading a long text on each change. Name, state and children are
        // read afresh all the same.
        const bool keepText = before && o->isEntry() && last != before->constEnd() && last->revision == o->revision();
        const AccessibleFacts f = accessibleFacts(*o, keepText ? FactsValue::Skip : FactsValue::Read);
        Told t;
        t.name = f.name;
        t.value = keepText ? last->value : f.value;
        t.checked = f.state.checked;
        t.focused = f.state.focused;
        t.editable = f.state.editable;
        t.children = exposedChildren(*o);
        t.revision = o->revision();
        if (keepText) {
            t.text = last->text;
            t.cursor = last->cursor;
        } else if (o->isEntry()) {
            t.text = t.value;
            t.cursor = characters(o->entryText(), o->cursor());
        }
        if (const Object* list = listOf(*o)) {
            for (const std::string& i : list->items()) t.items << qstr(i);
            t.selection = list->selection();
        }
        for (const Object* c : t.children) todo.push_back(c);
        out.insert(o, std::move(t));
    }
}
void FormViewAccessible::listen(bool on) {
    // Turning on takes the starting point without announcing anything. A second "on" keeps the old
    // one, or differences still waiting for the timer would be lost.
    if (on && !m_told) snapshot(m_last);
    else if (!on) m_last.clear();
    m_told = on;
}
void FormViewAccessible::changed() {
    if (announcing() && !m_announce->isActive()) m_announce->start();
}
void FormViewAccessible::announceChildren(const Object* parent, const std::vector<const Object*>& before, const std::vector<const Object*>& now) {
    if (before == now) return;
    QAccessibleInterface* p = nodeOrView(parent);
    // Removals go from the highest index down, so each index still fits the children left at that
    // moment; additions then go upwards. From A, B, C to A, D this sends remove 2, remove 1, add
    // 1. A mere change of order sends nothing.
    for (int i = int(before.size()) - 1; i >= 0; --i)
        if (std::find(now.begin(), now.end(), before[std::size_t(i)]) == now.end())
            atspiChildrenChanged(p, ChildChange::Removed, i, node(before[std::size_t(i)]));
    for (int i = 0; i < int(now.size()); ++i)
        if (std::find(before.begin(), before.end(), now[std::size_t(i)]) == before.end())
            atspiChildrenChanged(p, ChildChange::Added, i, node(now[std::size_t(i)]));
}
void FormViewAccessible::announceText(QAccessibleInterface* iface, const Told& before, const Told& now) {
    if (before.text != now.text) {
        const QString& a = before.text;
        const QString& b = now.text;
        // Finds the one stretch that differs, between a common head and a common tail. From
        // "total" to "tonal" the head is 2 and the tail 2, so "t" is replaced by "n" at position
        // 2.
        int head = 0;
        while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
        // The tail may not reach into the head. From "aa" to "aaa" the head is 2 and the tail must
        // stay 0, which gives one "a" inserted at 2; otherwise the lengths would go negative.
        int tail = 0;
        while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
        const QString removed = a.mid(head, a.size() - head - tail);
        const QString inserted = b.mid(head, b.size() - head - tail);
        if (removed.isEmpty()) {
            QAccessibleTextInsertEvent e(iface, head, inserted);
            announceEvent(&e);
        } else if (inserted.isEmpty()) {
            QAccessibleTextRemoveEvent e(iface, head, removed);
            announceEvent(&e);
        } else {
            QAccessibleTextUpdateEvent e(iface, head, removed, inserted);
            announceEvent(&e);
        }
    }
    // Sent after the text event, because the position refers to the new text.
    if (before.cursor != now.cursor) {
        QAccessibleTextCursorEvent e(iface, now.cursor);
        announceEvent(&e);
    }
}
void FormViewAccessible::announceList(const Object* o, QAccessibleInterface* iface, const Told& before, const Told& now) {
    const Object* list = listOf(*o);
    // The rows between the common head and tail changed: as many as both
    // have take their new text, the rest came or went there, and the rows
    // after them keep what they tell under their new number.
    const int was = int(before.items.size()), is = int(now.items.size());
    int head = 0;
    while (head < std::min(was, is) && before.items[head] == now.items[head]) ++head;
    int tail = 0;
    while (tail < std::min(was, is) - head && before.items[was - 1 - tail] == now.items[is - 1 - tail]) ++tail;
    // From a, b, c, d to a, x, d the head and tail are 1 each, gone is 2, came is 1 and kept is 1:
    // row 2 gets a new name, row 3 is removed, and the old row 4 becomes row 3.
    const int gone = was - head - tail, came = is - head - tail, kept = std::min(gone, came);
    for (int row = head + 1; row <= head + kept; ++row) {
        QAccessibleEvent e(item(list, row), QAccessible::NameChanged);
        announceEvent(&e);
    }
    if (gone > came) {
        // The rows are numbered from 1 here but from 0 on the bus. They are announced before
        // renumberItems deletes their interfaces, so that clients get the path they know.
        for (int row = head + gone; row > head + kept; --row)
            atspiChildrenChanged(iface, ChildChange::Removed, row - 1, item(list, row));
        renumberItems(list, head + kept + 1, head + gone, came - gone);
    } else if (came > gone) {
        // The last row given is below the first, so nothing is deleted and the later rows just
        // move up. This must come before the additions, or item() could hand out the interface of
        // a moved row for a new one.
        renumberItems(list, head + kept + 1, head + kept, came - gone);
        for (int row = head + kept + 1; row <= head + came; ++row)
            atspiChildrenChanged(iface, ChildChange::Added, row - 1, item(list, row));
    }
    if (before.selection == now.selection) return;
    // Selections count from 1, and a number outside the list means no row. The old one is checked
    // against the new length because item() now works on the new rows.
    if (before.selection >= 1 && before.selection <= now.items.size()) {
        QAccessibleEvent e(item(list, before.selection), QAccessible::SelectionRemove);
        announceEvent(&e);
    }
    if (now.selection >= 1 && now.selection <= now.items.size()) {
        QAccessibleEvent e(item(list, now.selection), QAccessible::SelectionAdd);
        announceEvent(&e);
    }
    atspiSelectionChanged(iface);
    if (now.selection >= 1 && now.selection <= now.items.size())
        atspiActiveDescendantChanged(iface, item(list, now.selection));
}
// Deletes the interfaces of rows first to last and moves those after them by `by`. A moved row
// keeps its interface and id, and with them its path on the bus; only its number changes.
void FormViewAccessible::renumberItems(const Object* list, int first, int last, int by) {
    QList<QPair<QPair<const Object*, int>, QAccessible::Id>> moved;
    for (auto it = m_itemIds.begin(); it != m_itemIds.end();) {
        const int row = it.key().second;
        if (it.key().first != list || row < first) {
            ++it;
        } else if (row <= last) {
            QAccessible::deleteAccessibleInterface(*it);
            it = m_itemIds.erase(it);
        } else {
            static_cast<ItemAccessible*>(QAccessible::accessibleInterface(*it))->setRow(row + by);
            // Put back after the loop: inserting at once could overwrite a row not yet moved, such
            // as row 3 when row 2 moves by one, or meet the moved row again.
            moved.append({qMakePair(list, row + by), *it});
            it = m_itemIds.erase(it);
        }
    }
    for (const auto& [key, id] : moved) m_itemIds.insert(key, id);
}
void FormViewAccessible::announce() {
    // The timer may still fire after listening was turned off, when there is no snapshot to
    // compare with.
    if (!m_told) return;
    Snapshot now;
    snapshot(now, &m_last);
    // Children come first, for all objects, so that a change in the tree is known before the
    // events on its objects. A new object is announced through its parent alone, as it has nothing
    // to compare with.
    for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
        const auto before = m_last.constFind(it.key());
        if (before != m_last.constEnd()) announceChildren(it.key(), before->children, it->children);
    }
    for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
        const auto before = m_last.constFind(it.key());
        if (!it.key() || before == m_last.constEnd()) continue;
        QAccessibleInterface* iface = node(it.key());
        if (before->name != it->name) {
            QAccessibleEvent e(iface, QAccessible::NameChanged);
            announceEvent(&e);
        }
        // Objects without a value interface are passed over; an entry's text change is told by
        // announceText.
        if (before->value != it->value && iface->valueInterface()) {
            QAccessibleValueChangeEvent e(iface, iface->valueInterface()->currentValue());
            announceEvent(&e);
        }
        if (before->checked != it->checked) {
            QAccessible::State changed;
            // The event names the state that changed, not its new value, so this is true for
            // unchecking as well.
            changed.checked = true;
            QAccessibleStateChangeEvent e(iface, changed);
            announceEvent(&e);
        }
        if (before->editable != it->editable) {
            // Edit mode began or ended: the field takes typing, or no longer does.
            atspiStateChanged(iface, QStringLiteral("editable"), it->editable);
            atspiStateChanged(iface, QStringLiteral("read-only"), !it->editable);
        }
        if (it.key()->isEntry()) announceText(iface, *before, *it);
        if (listOf(*it.key())) announceList(it.key(), iface, *before, *it);
        // Only gaining the focus is announced, and last, after the object's other changes have
        // been told.
        if (it->focused && !before->focused) {
            QAccessibleEvent e(iface, QAccessible::Focus);
            announceEvent(&e);
        }
    }
    // The next comparison starts from here, so each difference is announced once.
    m_last = std::move(now);
}

}  // namespace tabulon::desktop::accessible

namespace tabulon::desktop {

// Null removes the listener; events then go to Qt alone.
void setAnnouncementListener(AnnouncementListener listener) { accessible::g_listener = listener; }
void announce(QAccessibleEvent* event) { accessible::announceEvent(event); }

}  // namespace tabulon::desktop
