#pragma once
// Inside the form's accessible tree, shared by its parts:
//   tree.cpp    which objects stand in the tree, their names, the registry of
//               nodes, the factory;
//   values.cpp  roles, states, values and actions (accessibleFacts);
//   text.cpp    an entry's text, cursor and selection, and editing it;
//   events.cpp  listening, and announcing what changed after each burst.
// Nothing here is for use outside desktop/accessibility/.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QStringList>
#include <QPointer>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/accessibility/accessibility.h"
#include "desktop/accessibility/atspi_bridge.h"

class QTimer;

namespace tabulon {
class RecordCursor;
}

namespace tabulon::desktop::accessible {

inline QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// ---- what an object is (values.cpp) ----

inline bool isPress(const Object& o) { return o.kind() == Kind::Button || o.form().pressable(o); }
inline AccessibleRole roleOf(const Object& o) { return o.accessibility().role; }
inline bool hasRole(const Object& o) { return roleOf(o) != AccessibleRole::ByKind; }
inline bool isToggle(const Object& o) { return roleOf(o) == AccessibleRole::Toggle; }
inline bool hasValue(const Object& o) { return roleOf(o) == AccessibleRole::Value; }
inline bool settable(const Object& o) { return hasValue(o) && !o.accessibility().setMethod.empty(); }

// What a press on the object presses: itself, or for a toggle the part a
// click would press now (the knob that shows); null when nothing would.
const Object* pressTarget(const Object& o);
// The list a field shows, or the list itself.
const Object* listOf(const Object& o);
// The state a control's own method reports, or nothing when it fails.
Value stateOf(const Object& o);
// A value as it shows: figures that roll over past the top of the range
// show it modulo the range. Nothing when its method fails.
std::optional<qlonglong> reading(const Object& o);

// ---- where an object stands in the tree (tree.cpp) ----

// How an object stands in the accessible tree:
//   Skip    hidden, or nothing to tell (an empty text, a list inside its field)
//   Flatten a plain box or group: its contents stand in its place
//   Node    an object of its own
enum class Exposure { Skip, Flatten, Node };
Exposure exposure(const Object& o);

// The lines of a text that are in view, from its top line, as one line.
QString shownText(const Object& t);
// The text that names a field, and the field a text is the caption of.
const Object* captionOf(const Object& field);
const Object* captionedBy(const Object& text);
QString nameOf(const Object& o);
std::vector<const Object*> exposedChildren(const Object& o);
// The object that stands in the tree for `o`: a toggle it is part of, else
// itself or its nearest exposed container; null for the page.
const Object* standIn(const Object* o);
// The object that stands for `o`'s place in the tree: itself or its nearest exposed container; null for the view.
const Object* exposedParent(const Object& o);

// ---- text (text.cpp) ----

// Character offsets (UTF-16, as assistive technology counts) and an entry's byte offsets.
int characters(const std::string& text, int bytes);
int bytesAt(const std::string& text, int chars);
// The unit of text (character, word, line, ...) around `offset`, clamped
// into the text, in time that grows with the text only: [start, end).
std::pair<int, int> unitAt(const QString& text, int offset, QAccessible::TextBoundaryType type);

// ---- listening (events.cpp) ----

// Whether anyone listens: the platform's bridge (AT-SPI while a screen
// reader runs), or whoever turned accessibility on with QAccessible::setActive.
// Without a listener no change is compared or announced.
struct Listening : QAccessible::ActivationObserver {
    bool active = false;
    void accessibilityActiveChanged(bool a) override;
};
Listening& listening();
bool announcing();
// Hands an event to the listener set with setAnnouncementListener, then to Qt.
void announceEvent(QAccessibleEvent* e);

class FormViewAccessible;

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
    void selection(int index, int* start, int* end) const override;
    int selectionCount() const override;
    void addSelection(int start, int end) override;
    void removeSelection(int) override;
    void setSelection(int, int start, int end) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int start, int end) const override;
    int characterCount() const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override;
    // Where each character is drawn, and the character under a point, on the screen.
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override;

    // Editing where typing would edit now, as a paste over the range does.
    void deleteText(int start, int end) override { edit(start, end, {}); }
    void insertText(int offset, const QString& text) override { edit(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override { edit(start, end, text); }

    // For AT-SPI: a toggle, actions, a list's Selection.
    // A check box is a check box to AT-SPI as to Qt, not a toggle button.
    bool isToggle() const override { return accessible::isToggle(*m_object) && !m_object->isCheckBox(); }
    bool hasActions() const override { return !actionNames().isEmpty(); }
    bool hasSelection() const override { return listOf(*m_object) != nullptr; }
    QList<int> selectedRows() const override;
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

    // Rows came or went before this one: it is the same item under a new number.
    void setRow(int row) { m_row = row; }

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
    explicit FormViewAccessible(FormView* view);
    ~FormViewAccessible() override;

    FormView* view() const;
    Form* form() const;

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int i) const override;
    int indexOfChild(const QAccessibleInterface* c) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    // One interface for each object for as long as the view lives.
    QAccessibleInterface* node(const Object* o) const;
    QAccessibleInterface* item(const Object* list, int row) const;
    QRect screenRect(const Object& o) const;

    // Someone began or stopped listening: what each object tells is read
    // from the first (the state they begin from), and dropped at the last.
    void listen(bool on);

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
    void snapshot(Snapshot& out, const Snapshot* before = nullptr) const;
    void changed();
    QAccessibleInterface* nodeOrView(const Object* o) { return o ? node(o) : this; }
    // Children that came or went: each with its place, as clients keep their copy of the tree.
    void announceChildren(const Object* parent, const std::vector<const Object*>& before, const std::vector<const Object*>& now);
    void announceText(QAccessibleInterface* iface, const Told& before, const Told& now);
    void announceList(const Object* o, QAccessibleInterface* iface, const Told& before, const Told& now);
    void announce();
    // The list's rows first..last went (their interfaces with them), and
    // those after them move by `by` places, keeping their interfaces.
    void renumberItems(const Object* list, int first, int last, int by);

    QPointer<FormView> m_view;
    QTimer* m_announce;
    std::vector<std::pair<RecordCursor*, int>> m_listeners;
    Snapshot m_last;
    bool m_told = false;  // m_last holds what was told since someone listens
    mutable QHash<const Object*, QAccessible::Id> m_ids;
    mutable QHash<QPair<const Object*, int>, QAccessible::Id> m_itemIds;
};

}  // namespace tabulon::desktop::accessible
