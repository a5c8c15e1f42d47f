#include "desktop/accessibility.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <vector>

#include "desktop/form_view.h"

namespace tabulon::desktop {

namespace {

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// How an object stands in the accessible tree:
//   Skip    hidden, or nothing to tell (an empty text, a list inside its field)
//   Flatten a plain box or group: its contents stand in its place
//   Node    an object of its own
enum class Exposure { Skip, Flatten, Node };

bool isPress(const Object& o) { return o.kind() == Kind::Button || o.form().pressable(o); }
bool hasRole(const Object& o) { return o.accessibility().role != AccessibleRole::ByKind; }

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

Exposure exposure(const Object& o) {
    if (!o.visible()) return Exposure::Skip;
    switch (o.kind()) {
        case Kind::Button:
        case Kind::Field:
        case Kind::Bitmap: return Exposure::Node;
        case Kind::List: return o.container()->kind() == Kind::Field ? Exposure::Skip : Exposure::Node;
        case Kind::Text: return shownText(o).isEmpty() ? Exposure::Skip : Exposure::Node;
        default: return hasRole(o) || o.form().pressable(o) ? Exposure::Node : Exposure::Flatten;
    }
}

// A control with a role is read as one: of its parts only what can be pressed stands on its own.
void collect(const Object& o, bool pressesOnly, std::vector<const Object*>& out) {
    for (const auto& c : o.children()) {
        const Exposure e = exposure(*c);
        if (e == Exposure::Node && (!pressesOnly || isPress(*c))) out.push_back(c.get());
        else if (e == Exposure::Flatten) collect(*c, pressesOnly, out);
    }
}

std::vector<const Object*> exposedChildren(const Object& o) {
    std::vector<const Object*> out;
    const bool leaf = o.kind() != Kind::Page && !hasRole(o);
    if (!leaf) collect(o, hasRole(o), out);
    return out;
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

QString nameOf(const Object& o) {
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
    void accessibilityActiveChanged(bool a) override { active = a; }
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

class ObjectAccessible : public QAccessibleInterface,
                         public QAccessibleValueInterface,
                         public QAccessibleActionInterface,
                         public QAccessibleTextInterface {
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
    void* interface_cast(QAccessible::InterfaceType t) override;

    // A meter or a counter: its level or reading as a number.
    QVariant currentValue() const override { return stateOf(*m_object).isNumber() ? QVariant(qlonglong(stateOf(*m_object).asLongInt())) : QVariant(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return m_object->accessibility().maximum; }
    QVariant minimumValue() const override { return m_object->accessibility().minimum; }
    QVariant minimumStepSize() const override { return 1; }

    // A button, key or knob is pressed as a click on it presses it.
    QStringList actionNames() const override { return isPress(*m_object) ? QStringList{pressAction()} : QStringList{}; }
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // A one-line entry: its text, cursor and selection.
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
    QString text(int start, int end) const override { return allText().mid(start, end - start); }
    int characterCount() const override { return int(allText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    const Object* target() const { return m_object; }

private:
    QString allText() const { return qstr(m_object->entryText()); }
    // The form's objects are the form's to change; assistive technology moves a cursor as the keys do.
    Object& entry() const { return const_cast<Object&>(*m_object); }

    FormViewAccessible* m_root;
    const Object* m_object;
};

// A row of a list.
class ItemAccessible : public QAccessibleInterface {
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
    QAccessible::State state() const override {
        QAccessible::State s;
        s.selectable = true;
        s.selected = isValid() && m_list->selection() == m_row;
        s.invisible = !isValid() || m_row < m_list->topRow() || m_row >= m_list->topRow() + m_list->visibleRows();
        return s;
    }

private:
    FormViewAccessible* m_root;
    const Object* m_list;
    int m_row;  // 1-based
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
        QObject::connect(view, &FormView::formChanged, m_announce, [this] {
            if (announcing() && !m_announce->isActive()) m_announce->start();
        });
        snapshot(m_last);
    }
    ~FormViewAccessible() override {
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
        return form() && form()->keyFocus() && exposure(*form()->keyFocus()) == Exposure::Node ? node(form()->keyFocus()) : nullptr;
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
    struct Told {
        QString name, value;
        bool checked = false, focused = false;
        std::uint64_t revision = 0;
    };
    // What each object tells now. An entry's text is read again only when
    // the entry has changed since `before`, so a burst elsewhere (a timer's
    // tick) costs nothing for a long text that sits in a field.
    void snapshot(QHash<const Object*, Told>& out, const QHash<const Object*, Told>* before = nullptr) const {
        out.clear();
        if (!form()) return;
        std::vector<const Object*> todo = exposedChildren(form()->page());
        while (!todo.empty()) {
            const Object* o = todo.back();
            todo.pop_back();
            const auto last = before ? before->constFind(o) : QHash<const Object*, Told>::const_iterator();
            const bool keepText = before && o->isEntry() && last != before->constEnd() && last->revision == o->revision();
            const AccessibleFacts f = accessibleFacts(*o, keepText ? FactsValue::Skip : FactsValue::Read);
            out.insert(o, Told{f.name, keepText ? last->value : f.value, bool(f.state.checked), bool(f.state.focused),
                               o->revision()});
            for (const Object* c : exposedChildren(*o)) todo.push_back(c);
        }
    }
    void announce() {
        QHash<const Object*, Told> now;
        snapshot(now, &m_last);
        bool sameObjects = now.size() == m_last.size();
        for (auto it = now.keyBegin(); sameObjects && it != now.keyEnd(); ++it) sameObjects = m_last.contains(*it);
        if (!sameObjects) {
            QAccessibleEvent e(const_cast<FormViewAccessible*>(this), QAccessible::ObjectReorder);
            announceEvent(&e);
        }
        for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
            const auto before = m_last.constFind(it.key());
            if (before == m_last.constEnd()) continue;
            QAccessibleInterface* iface = node(it.key());
            if (before->name != it->name) {
                QAccessibleEvent e(iface, QAccessible::NameChanged);
                announceEvent(&e);
            }
            if (before->value != it->value) {
                QAccessibleValueChangeEvent e(iface, it->value);
                announceEvent(&e);
            }
            if (before->checked != it->checked) {
                QAccessible::State changed;
                changed.checked = true;
                QAccessibleStateChangeEvent e(iface, changed);
                announceEvent(&e);
            }
            if (it->focused && !before->focused) {
                QAccessibleEvent e(iface, QAccessible::Focus);
                announceEvent(&e);
            }
        }
        m_last = std::move(now);
    }

    QPointer<FormView> m_view;
    QTimer* m_announce;
    QHash<const Object*, Told> m_last;
    mutable QHash<const Object*, QAccessible::Id> m_ids;
    mutable QHash<QPair<const Object*, int>, QAccessible::Id> m_itemIds;
};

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
        default: return {};
    }
}

void* ObjectAccessible::interface_cast(QAccessible::InterfaceType t) {
    const AccessibleRole r = m_object->accessibility().role;
    if (t == QAccessible::ValueInterface && (r == AccessibleRole::Meter || r == AccessibleRole::Counter))
        return static_cast<QAccessibleValueInterface*>(this);
    if (t == QAccessible::ActionInterface && isPress(*m_object)) return static_cast<QAccessibleActionInterface*>(this);
    if (t == QAccessible::TextInterface && m_object->isEntry() && !m_object->multiLine())
        return static_cast<QAccessibleTextInterface*>(this);
    return nullptr;
}

void ObjectAccessible::doAction(const QString& name) {
    if (name != pressAction() || !isValid() || !isPress(*m_object) || !m_object->shown()) return;
    const Rect a = m_object->absoluteRect();
    m_root->form()->click({a.x + a.w / 2, a.y + a.h / 2});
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

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String(FormView::staticMetaObject.className()) && object->isWidgetType())
        return new FormViewAccessible(static_cast<FormView*>(object));
    return nullptr;
}

}  // namespace

AccessibleFacts accessibleFacts(const Object& o, FactsValue value) {
    AccessibleFacts f;
    f.name = nameOf(o);
    const Form& form = o.form();
    f.state.focusable = o.kind() == Kind::Button || o.kind() == Kind::Field || o.kind() == Kind::List || form.pressable(o);
    f.state.focused = form.keyFocus() == &o;
    const Value state = stateOf(o);
    switch (o.accessibility().role) {
        case AccessibleRole::Switch:
        case AccessibleRole::Indicator: {
            const bool on = state.type() == Type::Logical && state.asLogical();
            const bool isSwitch = o.accessibility().role == AccessibleRole::Switch;
            f.role = QAccessible::Button;
            f.state.checkable = true;
            f.state.checked = on;
            f.value = isSwitch ? (on ? "on" : "off") : (on ? "set" : "clear");
            return f;
        }
        case AccessibleRole::Meter:
        case AccessibleRole::Counter:
            f.role = o.accessibility().role == AccessibleRole::Meter ? QAccessible::ProgressBar : QAccessible::StaticText;
            f.state.readOnly = true;
            f.value = state.isNumber() ? QString::number(state.asLongInt()) : QString();
            return f;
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
                f.state.editable = true;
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
        return true;
    }();
    (void)installed;
}

}  // namespace tabulon::desktop
