// Which of the form's objects stand in the accessible tree and where, what
// they are called, the registry of their nodes, and the factory that gives a
// form's view its tree.
#include "desktop/accessibility/nodes.h"

#include <QMessageBox>
#include <QStatusBar>
#include <QTextDocumentFragment>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "desktop/view/form_view.h"
#include "engine/reading_order.h"

namespace tabulon::desktop::accessible {

namespace {

bool overlap(const Rect& a, const Rect& b) { return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h; }

// What the tree derives from where the texts and fields lie, which asked
// object by object would cost a walk of all their siblings each time: each
// field's caption, the field each caption names, the texts that are shadows,
// and each object's exposed children. Built a container at a time as it is
// asked for, and dropped when anything in the form changes, so that telling
// the whole tree costs time that grows with the objects, not their square.
class TreeIndex {
public:
    // The index of `form` as it is now.
    static TreeIndex& of(const Form& form) {
        static TreeIndex index;
        if (index.m_form != &form || index.m_stamp != form.changeStamp()) {
            index.m_form = &form;
            index.m_stamp = form.changeStamp();
            index.m_containers.clear();
            index.m_children.clear();
        }
        return index;
    }

    const Object* captionOf(const Object& field) { return find(container(*field.container()).captionOf, &field); }
    const Object* captionedBy(const Object& text) { return find(container(*text.container()).fieldOf, &text); }
    bool isShadow(const Object& text) { return container(*text.container()).shadows.contains(&text); }

    // Computed by `make` the first time they are asked for.
    template <typename Make>
    std::vector<const Object*> exposedChildren(const Object& o, Make make) {
        if (auto it = m_children.find(&o); it != m_children.end()) return it->second;
        std::vector<const Object*> kids = make();
        m_children.emplace(&o, kids);
        return kids;
    }

private:
    struct Container {
        std::unordered_map<const Object*, const Object*> captionOf;  // field -> its caption
        std::unordered_map<const Object*, const Object*> fieldOf;    // caption -> the first shown field it names
        std::unordered_set<const Object*> shadows;
    };

    static const Object* find(const std::unordered_map<const Object*, const Object*>& m, const Object* key) {
        const auto it = m.find(key);
        return it == m.end() ? nullptr : it->second;
    }

    Container& container(const Object& c) {
        if (auto it = m_containers.find(&c); it != m_containers.end()) return it->second;
        Container& out = m_containers[&c];
        std::vector<const Object*> texts, fields;
        for (const auto& child : c.children()) {
            if (child->kind() == Kind::Text) texts.push_back(child.get());
            if (child->kind() == Kind::Field) fields.push_back(child.get());
        }
        findShadows(texts, out);
        findCaptions(texts, fields, out);
        return out;
    }

    // A text is a shadow when a later shown text with the same words overlaps it.
    static void findShadows(const std::vector<const Object*>& texts, Container& out) {
        std::unordered_map<std::string_view, std::vector<const Object*>> byWords;
        for (const Object* t : texts) byWords[t->text()].push_back(t);
        for (const auto& [words, same] : byWords)
            for (std::size_t i = 0; i < same.size(); ++i)
                for (std::size_t j = i + 1; j < same.size(); ++j)
                    if (same[j]->visible() && overlap(same[j]->rect(), same[i]->rect())) {
                        out.shadows.insert(same[i]);
                        break;
                    }
    }

    // Texts are filed in square cells by the area they cover, so that a
    // field looks only at the texts near its left and top edges. A text of
    // many cells, or of no proper size, is looked at by every field.
    static constexpr std::int64_t kCell = 512;
    static constexpr std::int64_t kMaxCells = 256;
    static std::int64_t cellOf(std::int64_t twips) { return twips >= 0 ? twips / kCell : -((-twips + kCell - 1) / kCell); }
    static std::uint64_t cellKey(std::int64_t cx, std::int64_t cy) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx)) << 32) | static_cast<std::uint32_t>(cy);
    }
    struct Area {
        std::int64_t left, top, right, bottom;  // inclusive
        std::int64_t cells() const { return (cellOf(right) - cellOf(left) + 1) * (cellOf(bottom) - cellOf(top) + 1); }
    };

    static void findCaptions(const std::vector<const Object*>& texts, const std::vector<const Object*>& fields, Container& out) {
        // The texts that can name a field, each with its place in stored order.
        std::vector<const Object*> named;
        for (const Object* t : texts)
            if (t->visible() && !shownText(*t).isEmpty()) named.push_back(t);
        std::unordered_map<std::uint64_t, std::vector<int>> cells;
        std::vector<int> everywhere;
        for (int i = 0; i < int(named.size()); ++i) {
            const Rect r = named[std::size_t(i)]->rect();
            const Area a{r.x, r.y, std::int64_t{r.x} + r.w, std::int64_t{r.y} + r.h};
            if (r.w < 0 || r.h < 0 || a.cells() > kMaxCells) {
                everywhere.push_back(i);
                continue;
            }
            for (std::int64_t cx = cellOf(a.left); cx <= cellOf(a.right); ++cx)
                for (std::int64_t cy = cellOf(a.top); cy <= cellOf(a.bottom); ++cy) cells[cellKey(cx, cy)].push_back(i);
        }
        std::vector<int> near;
        for (const Object* field : fields) {
            const Rect f = field->rect();
            const std::int64_t line = lineHeight(field->look().font);
            // A caption beside the first line ends in the first area, one above the field in the second.
            const Area beside{f.x - line, f.y, f.x, f.y + line};
            const Area above{f.x + std::min(0, f.w), f.y - line, std::int64_t{f.x} + std::max(0, f.w), f.y};
            near = everywhere;
            bool all = false;
            for (const Area& a : {beside, above}) {
                if (a.cells() > kMaxCells * 16) {
                    all = true;
                    break;
                }
                for (std::int64_t cx = cellOf(a.left); cx <= cellOf(a.right); ++cx)
                    for (std::int64_t cy = cellOf(a.top); cy <= cellOf(a.bottom); ++cy)
                        if (auto it = cells.find(cellKey(cx, cy)); it != cells.end())
                            near.insert(near.end(), it->second.begin(), it->second.end());
            }
            if (all) {
                near.resize(named.size());
                std::iota(near.begin(), near.end(), 0);
            }
            std::sort(near.begin(), near.end());
            near.erase(std::unique(near.begin(), near.end()), near.end());
            if (const Object* caption = nearestCaption(*field, named, near)) {
                out.captionOf.emplace(field, caption);
                if (field->visible()) out.fieldOf.emplace(caption, field);
            }
        }
    }

    // The text that names a field as a person reads it: just left of its
    // first line or just above it, no more than a line away; the nearest of
    // those, the first in stored order of equally near ones.
    static const Object* nearestCaption(const Object& field, const std::vector<const Object*>& named, const std::vector<int>& near) {
        const Rect f = field.rect();
        const int line = lineHeight(field.look().font);
        const Object* best = nullptr;
        int bestGap = INT_MAX;
        for (const int i : near) {
            const Rect t = named[std::size_t(i)]->rect();
            const bool besideFirstLine = t.y < f.y + line && t.y + t.h > f.y && t.x + t.w <= f.x;
            const bool above = t.x < f.x + f.w && t.x + t.w > f.x && t.y + t.h <= f.y;
            const int gap = besideFirstLine ? f.x - (t.x + t.w) : above ? f.y - (t.y + t.h) : -1;
            if (gap >= 0 && gap <= line && gap < bestGap) {
                best = named[std::size_t(i)];
                bestGap = gap;
            }
        }
        return best;
    }

    const Form* m_form = nullptr;
    std::uint64_t m_stamp = 0;
    std::unordered_map<const Object*, Container> m_containers;
    std::unordered_map<const Object*, std::vector<const Object*>> m_children;
};

// A text drawn under a later one that shows the same words where it lies (a
// shadow, a two-tone title) is decoration: the words are read once.
bool isShadow(const Object& t) {
    return t.kind() == Kind::Text && t.container() && TreeIndex::of(t.form()).isShadow(t);
}

// A value is read as one control: of its parts only what can be pressed
// stands on its own; a toggle's parts not even that, since the toggle is
// pressed as a whole. A group's contents are read in it, as the page's are;
// any other object is read alone. Contents come in the order a person reads
// them, the order Tab takes (engine/reading_order.h), each child's own
// contents together where the child is read, as Tab keeps a sample's stops.
void collect(const Object& o, bool pressesOnly, std::vector<const Object*>& out) {
    std::vector<Rect> places;
    std::vector<std::vector<const Object*>> groups;
    for (const auto& c : o.children()) {
        std::vector<const Object*> group;
        const Exposure e = exposure(*c);
        if (e == Exposure::Node && (!pressesOnly || isPress(*c))) group.push_back(c.get());
        else if (e == Exposure::Flatten) collect(*c, pressesOnly, group);
        if (group.empty()) continue;
        places.push_back(c->rect());
        groups.push_back(std::move(group));
    }
    for (const std::size_t i : readingOrder(places)) out.insert(out.end(), groups[i].begin(), groups[i].end());
}

// The status bar, named, with the message it shows as its description; a
// new message is announced.
class StatusBarAccessible : public QAccessibleWidget {
public:
    explicit StatusBarAccessible(QStatusBar* bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {
        QObject::connect(bar, &QStatusBar::messageChanged, bar, [this](const QString& message) {
            QAccessibleEvent e(this, QAccessible::DescriptionChanged);
            announceEvent(&e);
            if (!message.isEmpty()) atspiAnnouncement(this, message);
        });
    }
    QString text(QAccessible::Text t) const override {
        auto* bar = static_cast<QStatusBar*>(widget());
        if (t == QAccessible::Name) return QStatusBar::tr("Status line");
        if (t == QAccessible::Description || t == QAccessible::Value) return bar->currentMessage();
        return QAccessibleWidget::text(t);
    }
};

// A message box: an alert with its title as its name and its text as its
// description, modal while it waits for an answer.
class MessageBoxAccessible : public QAccessibleWidget {
public:
    explicit MessageBoxAccessible(QMessageBox* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text t) const override {
        auto* box = static_cast<QMessageBox*>(widget());
        if (t == QAccessible::Name) return box->windowTitle();
        if (t == QAccessible::Description) {
            QStringList parts;
            for (const QString& s : {box->text(), box->informativeText()})
                if (!s.isEmpty()) parts << (Qt::mightBeRichText(s) ? QTextDocumentFragment::fromHtml(s).toPlainText() : s);
            return parts.join('\n');
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = widget()->isModal();
        return s;
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String(FormView::staticMetaObject.className()) && object->isWidgetType())
        return new FormViewAccessible(static_cast<FormView*>(object));
    if (className == QLatin1String("QStatusBar")) return new StatusBarAccessible(static_cast<QStatusBar*>(object));
    if (className == QLatin1String("QMessageBox")) return new MessageBoxAccessible(static_cast<QMessageBox*>(object));
    return nullptr;
}

}  // namespace

// The lines of a text that are in view, from its top line, as one line.
QString shownText(const Object& t) {
    const QStringList lines = qstr(t.text()).split('\n');
    const int pitch = lineHeight(t.look().font) * (t.lineSpacing() == LineSpacing::Single2 ? 3 : 2) / 2;
    const int rows = std::max(1, t.innerRect().h / std::max(1, pitch));
    return lines.mid(t.topLine() - 1, rows).join(' ').simplified();
}

// The text that names a field, in the field's container (see TreeIndex).
const Object* captionOf(const Object& field) {
    if (field.kind() != Kind::Field || !field.container()) return nullptr;
    return TreeIndex::of(field.form()).captionOf(field);
}

// The field a text is the caption of, if any.
const Object* captionedBy(const Object& text) {
    if (text.kind() != Kind::Text || !text.container()) return nullptr;
    return TreeIndex::of(text.form()).captionedBy(text);
}

Exposure exposure(const Object& o) {
    if (!o.visible()) return Exposure::Skip;
    switch (o.kind()) {
        case Kind::Button:
        case Kind::Field:
        case Kind::Bitmap: return Exposure::Node;
        case Kind::List: return o.container()->kind() == Kind::Field ? Exposure::Skip : Exposure::Node;
        case Kind::Text: return shownText(o).isEmpty() || isShadow(o) ? Exposure::Skip : Exposure::Node;
        default: return hasRole(o) || o.form().pressable(o) ? Exposure::Node : Exposure::Flatten;
    }
}

std::vector<const Object*> exposedChildren(const Object& o) {
    return TreeIndex::of(o.form()).exposedChildren(o, [&] {
        std::vector<const Object*> out;
        if (o.kind() == Kind::Page || roleOf(o) == AccessibleRole::Group) collect(o, false, out);
        else if (hasValue(o)) collect(o, true, out);
        return out;
    });
}

// The object that stands in the tree for `o`: a toggle it is part of, else
// itself or its nearest exposed container; null for the page.
const Object* standIn(const Object* o) {
    const Object* toggle = nullptr;
    for (const Object* up = o; up && up->kind() != Kind::Page; up = up->container())
        if (isToggle(*up)) toggle = up;
    if (toggle) return toggle;
    for (const Object* up = o; up && up->kind() != Kind::Page; up = up->container()) {
        if (up->kind() == Kind::List && up->container()->kind() == Kind::Field) return up->container();
        if (exposure(*up) == Exposure::Node) return up;
    }
    return nullptr;
}

QString nameOf(const Object& o) {
    if (const Object* caption = captionOf(o)) {
        QString name = shownText(*caption);
        if (name.endsWith(':')) name.chop(1);
        return name.trimmed();
    }
    if (!o.accessibility().name.empty()) return qstr(o.accessibility().name);
    switch (o.kind()) {
        case Kind::Button: return qstr(o.labelText()).simplified();
        case Kind::Text: return shownText(o);
        case Kind::Field:
        case Kind::List: return qstr(o.name());
        default: break;
    }
    // A key or knob: the text on it, else what the control it belongs to is called.
    for (const auto& c : o.children())
        if (c->kind() == Kind::Text && c->visible() && !shownText(*c).isEmpty()) return shownText(*c);
    for (const Object* up = o.container(); up; up = up->container())
        if (!up->accessibility().name.empty()) return qstr(up->accessibility().name);
    return qstr(o.name());
}

// The object that stands for `o`'s place in the tree: itself or its nearest exposed container; null for the view.
const Object* exposedParent(const Object& o) {
    for (const Object* up = o.container(); up && up->kind() != Kind::Page; up = up->container())
        if (exposure(*up) == Exposure::Node) return up;
    return nullptr;
}

// ---- ObjectAccessible ----

bool ObjectAccessible::isValid() const { return m_root->view() && m_root->form(); }
QWindow* ObjectAccessible::window() const { return m_root->window(); }
QRect ObjectAccessible::rect() const { return isValid() ? m_root->screenRect(*m_object) : QRect(); }

QAccessibleInterface* ObjectAccessible::parent() const {
    const Object* p = exposedParent(*m_object);
    return p ? m_root->node(p) : static_cast<QAccessibleInterface*>(m_root);
}

int ObjectAccessible::childCount() const {
    if (const Object* list = listOf(*m_object)) return list->itemCount();
    return int(exposedChildren(*m_object).size());
}

QAccessibleInterface* ObjectAccessible::child(int i) const {
    if (i < 0 || i >= childCount()) return nullptr;
    if (const Object* list = listOf(*m_object)) return m_root->item(list, i + 1);
    return m_root->node(exposedChildren(*m_object)[std::size_t(i)]);
}

int ObjectAccessible::indexOfChild(const QAccessibleInterface* c) const {
    for (int i = 0; i < childCount(); ++i)
        if (child(i) == c) return i;
    return -1;
}

QAccessibleInterface* ObjectAccessible::childAt(int x, int y) const {
    for (int i = 0; i < childCount(); ++i)
        if (QAccessibleInterface* c = child(i); c->rect().contains(x, y)) return c;
    return nullptr;
}

QString ObjectAccessible::text(QAccessible::Text t) const {
    if (!isValid()) return {};
    const AccessibleFacts f = accessibleFacts(*m_object);
    switch (t) {
        case QAccessible::Name: return f.name;
        case QAccessible::Value: return f.value;
        case QAccessible::Description: return QString::fromStdString(m_object->accessibility().description);
        default: return {};
    }
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>> ObjectAccessible::relations(QAccessible::Relation match) const {
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> out;
    if (!isValid()) return out;
    if (const Object* caption = captionOf(*m_object); caption && (match & QAccessible::Label))
        out.append({m_root->node(caption), QAccessible::Label});
    if (const Object* field = captionedBy(*m_object); field && (match & QAccessible::Labelled))
        out.append({m_root->node(field), QAccessible::Labelled});
    return out;
}

void* ObjectAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::ValueInterface && hasValue(*m_object)) return static_cast<QAccessibleValueInterface*>(this);
    if (t == QAccessible::ActionInterface && pressTarget(*m_object)) return static_cast<QAccessibleActionInterface*>(this);
    if (t == QAccessible::TextInterface && m_object->isEntry()) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface && isValid() && m_root->form()->acceptsTyping(*m_object))
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return nullptr;
}

// ---- ItemAccessible ----

bool ItemAccessible::isValid() const { return m_root->view() && m_row >= 1 && m_row <= m_list->itemCount(); }
QWindow* ItemAccessible::window() const { return m_root->window(); }
QAccessibleInterface* ItemAccessible::parent() const {
    return m_root->node(m_list->container()->kind() == Kind::Field ? m_list->container() : m_list);
}
QRect ItemAccessible::rect() const {
    if (!isValid()) return {};
    const QRect list = m_root->screenRect(*m_list);
    const int rows = std::max(1, m_list->visibleRows());
    const int h = list.height() / rows;
    return QRect(list.x(), list.y() + (m_row - m_list->topRow()) * h, list.width(), h);
}
QAccessible::State ItemAccessible::state() const {
    QAccessible::State s;
    s.selectable = true;
    s.focusable = true;
    s.selected = isValid() && m_list->selection() == m_row;
    s.focused = s.selected && m_root->form() && standIn(m_root->form()->keyFocus()) == standIn(m_list);
    s.invisible = !isValid() || m_row < m_list->topRow() || m_row >= m_list->topRow() + m_list->visibleRows();
    return s;
}

// ---- FormViewAccessible ----

FormView* FormViewAccessible::view() const { return m_view; }
Form* FormViewAccessible::form() const { return m_view ? m_view->form() : nullptr; }
QString FormViewAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name && form()) return qstr(form()->title());
    return QAccessibleWidget::text(t);
}
int FormViewAccessible::childCount() const { return form() ? int(exposedChildren(form()->page()).size()) : 0; }
QAccessibleInterface* FormViewAccessible::child(int i) const {
    if (!form()) return nullptr;
    const auto kids = exposedChildren(form()->page());
    return i >= 0 && i < int(kids.size()) ? node(kids[std::size_t(i)]) : nullptr;
}
int FormViewAccessible::indexOfChild(const QAccessibleInterface* c) const {
    for (int i = 0; i < childCount(); ++i)
        if (child(i) == c) return i;
    return -1;
}
QAccessibleInterface* FormViewAccessible::focusChild() const {
    const Object* o = form() ? standIn(form()->keyFocus()) : nullptr;
    return o ? node(o) : nullptr;
}
QAccessibleInterface* FormViewAccessible::childAt(int x, int y) const {
    for (int i = 0; i < childCount(); ++i)
        if (QAccessibleInterface* c = child(i); c->rect().contains(x, y)) return c;
    return nullptr;
}
QAccessibleInterface* FormViewAccessible::node(const Object* o) const {
    if (auto it = m_ids.constFind(o); it != m_ids.constEnd()) return QAccessible::accessibleInterface(*it);
    auto* iface = new ObjectAccessible(const_cast<FormViewAccessible*>(this), o);
    m_ids.insert(o, QAccessible::registerAccessibleInterface(iface));
    return iface;
}
QAccessibleInterface* FormViewAccessible::item(const Object* list, int row) const {
    const auto key = qMakePair(list, row);
    if (auto it = m_itemIds.constFind(key); it != m_itemIds.constEnd()) return QAccessible::accessibleInterface(*it);
    auto* iface = new ItemAccessible(const_cast<FormViewAccessible*>(this), list, row);
    m_itemIds.insert(key, QAccessible::registerAccessibleInterface(iface));
    return iface;
}
QRect FormViewAccessible::screenRect(const Object& o) const {
    const QRect r = m_view->scale().covering(o.absoluteRect());
    return QRect(m_view->mapToGlobal(r.topLeft()), r.size());
}

}  // namespace tabulon::desktop::accessible

namespace tabulon::desktop {

void installFormAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(accessible::factory);
        QAccessible::installActivationObserver(&accessible::listening());
        if (QAccessible::isActive()) extendAtspiBridge();
        return true;
    }();
    (void)installed;
}

}  // namespace tabulon::desktop
