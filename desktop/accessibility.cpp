#include "desktop/accessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWindow>
#include <climits>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <optional>
#include <vector>

#include "desktop/atspi_bridge.h"
#include "desktop/window/form_view.h"
#include "data/record_source.h"

namespace tabulon::desktop {

namespace {

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// How an object stands in the accessible tree:
//   Skip    hidden, or nothing to tell (an empty text, a list inside its field)
//   Flatten a plain box or group: its contents stand in its place
//   Node    an object of its own
enum class Exposure { Skip, Flatten, Node };

bool isPress(const Object& o) { return o.kind() == Kind::Button || o.form().pressable(o); }
AccessibleRole roleOf(const Object& o) { return o.accessibility().role; }
bool hasRole(const Object& o) { return roleOf(o) != AccessibleRole::ByKind; }
bool isToggle(const Object& o) { return roleOf(o) == AccessibleRole::Toggle; }
bool hasValue(const Object& o) { return roleOf(o) == AccessibleRole::Value; }
bool settable(const Object& o) { return hasValue(o) && !o.accessibility().setMethod.empty(); }

// What a press on the object presses: itself, or for a toggle the part a
// click would press now (the knob that shows); null when nothing would.
const Object* pressTarget(const Object& o) {
    if (isPress(o) || roleOf(o) == AccessibleRole::Button) return &o;
    if (!isToggle(o)) return nullptr;
    std::vector<const Object*> todo{&o};
    while (!todo.empty()) {
        const Object* at = todo.back();
        todo.pop_back();
        for (const auto& c : at->children()) {
            if (!c->visible()) continue;
            if (isPress(*c)) return c.get();
            todo.push_back(c.get());
        }
    }
    return nullptr;
}

// The list a field shows, or the list itself.
const Object* listOf(const Object& o) {
    if (o.kind() == Kind::List) return &o;
    if (o.kind() == Kind::Field && o.first() && o.first()->kind() == Kind::List) return o.first();
    return nullptr;
}

// The lines of a text that are in view, from its top line, as one line.
QString shownText(const Object& t) {
    const QStringList lines = qstr(t.text()).split('\n');
    const int pitch = lineHeight(t.look().font) * (t.lineSpacing() == LineSpacing::Single2 ? 3 : 2) / 2;
    const int rows = std::max(1, t.innerRect().h / std::max(1, pitch));
    return lines.mid(t.topLine() - 1, rows).join(' ').simplified();
}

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

// A value is read as one control: of its parts only what can be pressed
// stands on its own; a toggle's parts not even that, since the toggle is
// pressed as a whole. A group's contents are read in it, as the page's are;
// any other object is read alone.
void collect(const Object& o, bool pressesOnly, std::vector<const Object*>& out) {
    for (const auto& c : o.children()) {
        const Exposure e = exposure(*c);
        if (e == Exposure::Node && (!pressesOnly || isPress(*c))) out.push_back(c.get());
        else if (e == Exposure::Flatten) collect(*c, pressesOnly, out);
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

// The state a control's own method reports, or nothing when it fails.
Value stateOf(const Object& o) {
    const std::string& method = o.accessibility().stateMethod;
    if (method.empty()) return {};
    try {
        return const_cast<Form&>(o.form()).invoke(const_cast<Object&>(o), method, {});
    } catch (const EngineError&) {
        return {};
    }
}

// A value as it shows: figures that roll over past the top of the range
// show it modulo the range. Nothing when its method fails.
std::optional<qlonglong> reading(const Object& o) {
    const Value v = stateOf(o);
    if (!v.isNumber()) return std::nullopt;
    qlonglong n = v.asLongInt();
    const Accessibility& a = o.accessibility();
    if (a.rollover == Rollover::Yes && a.maximum > a.minimum) {
        const qlonglong span = qlonglong(a.maximum) - a.minimum + 1;
        n = a.minimum + ((n - a.minimum) % span + span) % span;
    }
    return n;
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

// Whether anyone listens: the platform's bridge (AT-SPI while a screen
// reader runs), or whoever turned accessibility on with QAccessible::setActive.
// Without a listener no change is compared or announced.
struct Listening : QAccessible::ActivationObserver {
    bool active = false;
    void accessibilityActiveChanged(bool a) override {
        active = a;
        if (a) extendAtspiBridge();
    }
};
Listening& listening() {
    static Listening l;
    return l;
}
bool announcing() { return QAccessible::isActive() || listening().active; }

AnnouncementListener g_listener = nullptr;

void announceEvent(QAccessibleEvent* e) {
    if (g_listener) g_listener(e);
    QAccessible::updateAccessibility(e);
}

class FormViewAccessible;

// Character offsets (UTF-16, as assistive technology counts) and an entry's byte offsets.
int characters(const std::string& text, int bytes) { return int(QString::fromUtf8(text.data(), bytes).size()); }
int bytesAt(const std::string& text, int chars) {
    return int(QString::fromUtf8(text.data(), qsizetype(text.size())).left(std::max(0, chars)).toUtf8().size());
}

// A form object to assistive technology. Every call may come from outside
// with any argument (an AT-SPI client): ranges are clamped, and nothing is
// changed that the keys and the mouse could not change now.
class ObjectAccessible : public QAccessibleInterface,
                         public QAccessibleValueInterface,
                         public QAccessibleActionInterface,
                         public QAccessibleTextInterface,
                         public QAccessibleEditableTextInterface,
                         public AtspiFacts {
public:
    ObjectAccessible(FormViewAccessible* root, const Object* o) : m_root(root), m_object(o) {}
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return accessibleFacts(*m_object, FactsValue::Skip).role; }
    QAccessible::State state() const override { return accessibleFacts(*m_object, FactsValue::Skip).state; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // A value: a number in its range, set through its own method where it has one.
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override { return m_object->accessibility().maximum; }
    QVariant minimumValue() const override { return m_object->accessibility().minimum; }
    QVariant minimumStepSize() const override { return std::max(1, m_object->accessibility().step); }

    // A button, key, knob or toggle is pressed as a click on it presses it.
    QStringList actionNames() const override { return pressTarget(*m_object) ? QStringList{pressAction()} : QStringList{}; }
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // An entry, one line or several: its text, cursor and selection.
    void selection(int index, int* start, int* end) const override {
        const auto [from, to] = std::minmax(m_object->cursor(), m_object->anchor());
        *start = *end = 0;
        if (index != 0 || from == to) return;
        *start = characters(m_object->entryText(), from);
        *end = characters(m_object->entryText(), to);
    }
    int selectionCount() const override { return m_object->cursor() != m_object->anchor() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { entry().moveCursor(entry().cursor()); }
    void setSelection(int, int start, int end) override {
        entry().moveCursor(bytesAt(entry().entryText(), start));
        entry().moveCursor(bytesAt(entry().entryText(), end), Selecting::Yes);
    }
    int cursorPosition() const override { return characters(m_object->entryText(), m_object->cursor()); }
    void setCursorPosition(int position) override { entry().moveCursor(bytesAt(entry().entryText(), position)); }
    QString text(int start, int end) const override {
        const QString all = allText();
        start = std::clamp(start, 0, int(all.size()));
        end = std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(allText().size()); }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override;
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    // Editing where typing would edit now, as a paste over the range does.
    void deleteText(int start, int end) override { edit(start, end, {}); }
    void insertText(int offset, const QString& text) override { edit(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override { edit(start, end, text); }

    // For AT-SPI: a toggle, actions, a list's Selection.
    bool isToggle() const override { return tabulon::desktop::isToggle(*m_object); }
    bool hasActions() const override { return !actionNames().isEmpty(); }
    bool hasSelection() const override { return listOf(*m_object) != nullptr; }
    QList<int> selectedRows() const override {
        const Object* list = listOf(*m_object);
        return list && list->selection() >= 1 && list->selection() <= list->itemCount() ? QList<int>{list->selection() - 1}
                                                                                           : QList<int>{};
    }
    bool selectRow(int row) override;
    // One item stays highlighted, as the mouse and keys leave it.
    bool deselectRow(int) override { return false; }

    const Object* target() const { return m_object; }

private:
    QString allText() const { return qstr(m_object->entryText()); }
    // The form's objects are the form's to change; assistive technology moves a cursor as the keys do.
    Object& entry() const { return const_cast<Object&>(*m_object); }
    void edit(int start, int end, const QString& text);

    FormViewAccessible* m_root;
    const Object* m_object;
};

// A row of a list.
class ItemAccessible : public QAccessibleInterface, public AtspiFacts {
public:
    ItemAccessible(FormViewAccessible* root, const Object* list, int row) : m_root(root), m_list(list), m_row(row) {}
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? qstr(m_list->items()[std::size_t(m_row - 1)]) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

    bool isToggle() const override { return false; }
    bool hasActions() const override { return false; }
    bool hasSelection() const override { return false; }
    QList<int> selectedRows() const override { return {}; }
    bool selectRow(int) override { return false; }
    bool deselectRow(int) override { return false; }

private:
    FormViewAccessible* m_root;
    const Object* m_list;
    int m_row;  // 1-based
};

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

// The view: the page's objects are its children. After each burst of
// changes it compares what each object tells with what it told before and
// announces the differences.
class FormViewAccessible : public QAccessibleWidget {
public:
    explicit FormViewAccessible(FormView* view) : QAccessibleWidget(view, QAccessible::Client), m_view(view) {
        m_announce = new QTimer(view);
        m_announce->setSingleShot(true);
        m_announce->setInterval(0);
        QObject::connect(m_announce, &QTimer::timeout, m_announce, [this] { announce(); });
        QObject::connect(view, &FormView::formChanged, m_announce, [this] { changed(); });
        // Edit mode begins and ends with nothing repainted; what the fields take
        // changes all the same.
        if (form())
            for (const auto& r : form()->recordSources())
                m_listeners.emplace_back(r.get(), r->addOnChange([timer = QPointer<QTimer>(m_announce)] {
                    if (timer && announcing() && !timer->isActive()) timer->start();
                }));
        snapshot(m_last);
    }
    ~FormViewAccessible() override {
        // The form outlives its window's view, as the window relies on too.
        for (auto [source, id] : m_listeners) source->removeOnChange(id);
        for (QAccessible::Id id : std::as_const(m_ids)) QAccessible::deleteAccessibleInterface(id);
        for (QAccessible::Id id : std::as_const(m_itemIds)) QAccessible::deleteAccessibleInterface(id);
    }

    FormView* view() const { return m_view; }
    Form* form() const { return m_view ? m_view->form() : nullptr; }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && form()) return qstr(form()->title());
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return form() ? int(exposedChildren(form()->page()).size()) : 0; }
    QAccessibleInterface* child(int i) const override {
        if (!form()) return nullptr;
        const auto kids = exposedChildren(form()->page());
        return i >= 0 && i < int(kids.size()) ? node(kids[std::size_t(i)]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        for (int i = 0; i < childCount(); ++i)
            if (child(i) == c) return i;
        return -1;
    }
    QAccessibleInterface* focusChild() const override {
        const Object* o = form() ? standIn(form()->keyFocus()) : nullptr;
        return o ? node(o) : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c->rect().contains(x, y)) return c;
        return nullptr;
    }

    // One interface for each object for as long as the view lives.
    QAccessibleInterface* node(const Object* o) const {
        if (auto it = m_ids.constFind(o); it != m_ids.constEnd()) return QAccessible::accessibleInterface(*it);
        auto* iface = new ObjectAccessible(const_cast<FormViewAccessible*>(this), o);
        m_ids.insert(o, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    QAccessibleInterface* item(const Object* list, int row) const {
        const auto key = qMakePair(list, row);
        if (auto it = m_itemIds.constFind(key); it != m_itemIds.constEnd()) return QAccessible::accessibleInterface(*it);
        auto* iface = new ItemAccessible(const_cast<FormViewAccessible*>(this), list, row);
        m_itemIds.insert(key, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    QRect screenRect(const Object& o) const {
        const QRect r = m_view->scale().covering(o.absoluteRect());
        return QRect(m_view->mapToGlobal(r.topLeft()), r.size());
    }

private:
    // What an object told when last looked at.
    struct Told {
        QString name, value;
        bool checked = false, focused = false, editable = false;
        std::vector<const Object*> children;  // as exposed
        QString text;                         // an entry's
        int cursor = 0;
        QStringList items;  // a list's
        int selection = 0;
        std::uint64_t revision = 0;
    };
    using Snapshot = QHash<const Object*, Told>;  // the view itself under null

    // What each object tells now. An entry's text is read again only when
    // the entry has changed since `before`, so a burst elsewhere (a timer's
    // tick) costs nothing for a long text that sits in a field.
    void snapshot(Snapshot& out, const Snapshot* before = nullptr) const {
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

    void changed() {
        if (announcing() && !m_announce->isActive()) m_announce->start();
    }

    QAccessibleInterface* nodeOrView(const Object* o) { return o ? node(o) : this; }

    // Children that came or went: each with its place, as clients keep their copy of the tree.
    void announceChildren(const Object* parent, const std::vector<const Object*>& before, const std::vector<const Object*>& now) {
        if (before == now) return;
        QAccessibleInterface* p = nodeOrView(parent);
        for (int i = int(before.size()) - 1; i >= 0; --i)
            if (std::find(now.begin(), now.end(), before[std::size_t(i)]) == now.end())
                atspiChildrenChanged(p, ChildChange::Removed, i, node(before[std::size_t(i)]));
        for (int i = 0; i < int(now.size()); ++i)
            if (std::find(before.begin(), before.end(), now[std::size_t(i)]) == before.end())
                atspiChildrenChanged(p, ChildChange::Added, i, node(now[std::size_t(i)]));
    }

    void announceText(QAccessibleInterface* iface, const Told& before, const Told& now) {
        if (before.text != now.text) {
            const QString& a = before.text;
            const QString& b = now.text;
            int head = 0;
            while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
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
        if (before.cursor != now.cursor) {
            QAccessibleTextCursorEvent e(iface, now.cursor);
            announceEvent(&e);
        }
    }

    void announceList(const Object* o, QAccessibleInterface* iface, const Told& before, const Told& now) {
        const Object* list = listOf(*o);
        for (int row = int(before.items.size()); row > int(now.items.size()); --row)
            atspiChildrenChanged(iface, ChildChange::Removed, row - 1, item(list, row));
        for (int row = 1; row <= std::min(before.items.size(), now.items.size()); ++row)
            if (before.items[row - 1] != now.items[row - 1]) {
                QAccessibleEvent e(item(list, row), QAccessible::NameChanged);
                announceEvent(&e);
            }
        for (int row = int(before.items.size()) + 1; row <= int(now.items.size()); ++row)
            atspiChildrenChanged(iface, ChildChange::Added, row - 1, item(list, row));
        if (before.selection == now.selection) return;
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

    void announce() {
        Snapshot now;
        snapshot(now, &m_last);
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
            if (before->value != it->value && iface->valueInterface()) {
                QAccessibleValueChangeEvent e(iface, iface->valueInterface()->currentValue());
                announceEvent(&e);
            }
            if (before->checked != it->checked) {
                QAccessible::State changed;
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
            if (it->focused && !before->focused) {
                QAccessibleEvent e(iface, QAccessible::Focus);
                announceEvent(&e);
            }
        }
        m_last = std::move(now);
    }

    QPointer<FormView> m_view;
    QTimer* m_announce;
    std::vector<std::pair<RecordSource*, int>> m_listeners;
    Snapshot m_last;
    mutable QHash<const Object*, QAccessible::Id> m_ids;
    mutable QHash<QPair<const Object*, int>, QAccessible::Id> m_itemIds;
};

// ---- ObjectAccessible ----

// The unit of text (character, word, line, ...) around `offset`, clamped
// into the text, in time that grows with the text only: [start, end).
std::pair<int, int> unitAt(const QString& text, int offset, QAccessible::TextBoundaryType type) {
    const int n = int(text.size());
    const int at = std::clamp(offset, 0, n);
    switch (type) {
        case QAccessible::CharBoundary: return {std::min(at, n), std::min(at + 1, n)};
        case QAccessible::WordBoundary: {
            if (n == 0) return {0, 0};
            const int o = at == n ? n - 1 : at;
            const auto inWord = [&](int k) { return text[k].isLetterOrNumber() || text[k] == '_'; };
            const bool word = inWord(o);
            int s = o, e = o;
            while (s > 0 && inWord(s - 1) == word) --s;
            while (e < n && inWord(e) == word) ++e;
            return {s, e};
        }
        case QAccessible::SentenceBoundary:
        case QAccessible::ParagraphBoundary:
        case QAccessible::LineBoundary: {
            const int s = at == 0 ? 0 : int(text.lastIndexOf('\n', at - 1)) + 1;
            const int nl = int(text.indexOf('\n', at));
            return {s, nl < 0 ? n : nl + 1};
        }
        case QAccessible::NoBoundary: break;
    }
    return {0, n};
}

QString ObjectAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const {
    const QString all = allText();
    std::tie(*start, *end) = unitAt(all, offset == -1 ? int(all.size()) : offset, type);
    return all.mid(*start, *end - *start);
}

QString ObjectAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const {
    const QString all = allText();
    const auto [s, e] = unitAt(all, offset == -1 ? int(all.size()) : offset, type);
    (void)e;
    if (s == 0) {
        *start = *end = 0;
        return {};
    }
    std::tie(*start, *end) = unitAt(all, s - 1, type);
    return all.mid(*start, *end - *start);
}

QString ObjectAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const {
    const QString all = allText();
    const auto [s, e] = unitAt(all, offset == -1 ? int(all.size()) : offset, type);
    (void)s;
    if (e >= all.size()) {
        *start = *end = int(all.size());
        return {};
    }
    std::tie(*start, *end) = unitAt(all, e, type);
    return all.mid(*start, *end - *start);
}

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

QVariant ObjectAccessible::currentValue() const {
    const std::optional<qlonglong> n = reading(*m_object);
    return n ? QVariant(*n) : QVariant();
}

// A setting from outside is clamped into the range and to its step, and
// runs the control's own method as a call would; a read-only value, or one
// while a box waits for an answer, stays as it is.
void ObjectAccessible::setCurrentValue(const QVariant& value) {
    const Accessibility& a = m_object->accessibility();
    if (!settable(*m_object) || !isValid() || m_root->form()->inModal()) return;
    bool ok = false;
    const double wanted = value.toDouble(&ok);
    if (!ok || !std::isfinite(wanted) || a.maximum < a.minimum) return;
    const int step = std::max(1, a.step);
    const double steps = std::round((std::clamp(wanted, double(a.minimum), double(a.maximum)) - a.minimum) / step);
    const qlonglong n = std::min<qlonglong>(a.minimum + qlonglong(steps) * step, a.maximum);
    Form& form = *m_root->form();
    form.guarded([&] { form.invoke(entry(), a.setMethod, {Value(std::int32_t(n))}); });
}

void ObjectAccessible::doAction(const QString& name) {
    if (name != pressAction() || !isValid() || m_root->form()->inModal()) return;
    const Object* press = pressTarget(*m_object);
    if (!press || !press->shown()) return;
    const Rect a = press->absoluteRect();
    m_root->form()->click({a.x + a.w / 2, a.y + a.h / 2});
}

void ObjectAccessible::edit(int start, int end, const QString& text) {
    Form* form = isValid() ? m_root->form() : nullptr;
    if (!form || form->inModal() || !form->acceptsTyping(*m_object)) return;
    const int count = characterCount();
    start = std::clamp(start, 0, count);
    end = std::clamp(end, 0, count);
    if (end < start) std::swap(start, end);
    if (start == end && text.isEmpty()) return;
    // The field takes the focus, as it would for the keys; the range becomes the selection and the text replaces it.
    form->setActive(entry());
    entry().moveCursor(bytesAt(entry().entryText(), start));
    entry().moveCursor(bytesAt(entry().entryText(), end), Selecting::Yes);
    if (text.isEmpty()) form->key(Key::Delete);
    else form->paste(text.toStdString());
}

bool ObjectAccessible::selectRow(int row) {
    const Object* list = listOf(*m_object);
    if (!list || !isValid() || m_root->form()->inModal() || row < 0 || row >= list->itemCount()) return false;
    const_cast<Object*>(list)->setSelection(row + 1);
    return true;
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

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String(FormView::staticMetaObject.className()) && object->isWidgetType())
        return new FormViewAccessible(static_cast<FormView*>(object));
    if (className == QLatin1String("QStatusBar")) return new StatusBarAccessible(static_cast<QStatusBar*>(object));
    if (className == QLatin1String("QMessageBox")) return new MessageBoxAccessible(static_cast<QMessageBox*>(object));
    return nullptr;
}

}  // namespace

AccessibleFacts accessibleFacts(const Object& o, FactsValue value) {
    AccessibleFacts f;
    f.name = nameOf(o);
    const Form& form = o.form();
    f.state.focusable = o.kind() == Kind::Button || o.kind() == Kind::Field || o.kind() == Kind::List ||
                        form.pressable(o) || pressTarget(o);
    f.state.focused = form.keyFocus() && standIn(form.keyFocus()) == &o;
    const Accessibility& a = o.accessibility();
    switch (a.role) {
        case AccessibleRole::Toggle: {
            const Value state = stateOf(o);
            const bool on = state.type() == Type::Logical && state.asLogical();
            f.role = QAccessible::Button;
            f.state.checkable = true;
            f.state.checked = on;
            f.value = qstr(on ? a.onWord : a.offWord);
            return f;
        }
        case AccessibleRole::Value:
            // One the user sets is a slider; a read-only one a gauge, or figures when they roll over.
            f.role = settable(o)                   ? QAccessible::Slider
                     : a.rollover == Rollover::Yes ? QAccessible::StaticText
                                                   : QAccessible::ProgressBar;
            f.state.readOnly = !settable(o);
            if (f.state.readOnly) f.state.focusable = false;
            if (const std::optional<qlonglong> n = reading(o)) f.value = QString::number(*n);
            return f;
        case AccessibleRole::Button: f.role = QAccessible::Button; return f;
        case AccessibleRole::Text:
            f.role = QAccessible::StaticText;
            f.state.readOnly = true;
            return f;
        case AccessibleRole::List: f.role = QAccessible::List; return f;
        case AccessibleRole::Group: f.role = QAccessible::Grouping; return f;
        case AccessibleRole::Image: f.role = QAccessible::Graphic; return f;
        case AccessibleRole::ByKind: break;
    }
    switch (o.kind()) {
        case Kind::Button: f.role = QAccessible::Button; break;
        case Kind::Text:
            f.role = QAccessible::StaticText;
            f.state.readOnly = true;
            break;
        case Kind::Bitmap: f.role = QAccessible::Graphic; break;
        case Kind::Field:
        case Kind::List:
            if (const Object* list = listOf(o)) {
                f.role = QAccessible::List;
                f.value = qstr(list->selectedText());
            } else {
                f.role = QAccessible::EditableText;
                f.state.editable = form.acceptsTyping(o);
                f.state.readOnly = !f.state.editable;
                f.state.multiLine = o.multiLine();
                if (value == FactsValue::Read)
                    f.value = qstr(o.isEntry() ? o.entryText() : o.value().isString() ? o.value().asString() : o.value().toDisplay());
            }
            break;
        default: f.role = form.pressable(o) ? QAccessible::Button : QAccessible::Pane; break;
    }
    return f;
}

void setAnnouncementListener(AnnouncementListener listener) { g_listener = listener; }

void installFormAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        QAccessible::installActivationObserver(&listening());
        if (QAccessible::isActive()) extendAtspiBridge();
        return true;
    }();
    (void)installed;
}

}  // namespace tabulon::desktop
