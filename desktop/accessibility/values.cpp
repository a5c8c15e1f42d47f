// What an object is to assistive technology (its role, state and value),
// and what assistive technology may do with it: press it, set its value,
// pick a row of its list.
#include "desktop/accessibility/nodes.h"

#include <algorithm>
#include <cmath>

namespace tabulon::desktop::accessible {

// What a press on the object presses: itself, or for a toggle the part a
// click would press now (the knob that shows); null when nothing would.
const Object* pressTarget(const Object& o) {
    if (isPress(o) || roleOf(o) == AccessibleRole::Button || o.isCheckBox()) return &o;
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

// The state a control's own method reports, or nothing when it fails; a
// check box's is its value.
Value stateOf(const Object& o) {
    const std::string& method = o.accessibility().stateMethod;
    if (o.isCheckBox() && method.empty()) return o.value();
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

QList<int> ObjectAccessible::selectedRows() const {
    const Object* list = listOf(*m_object);
    return list && list->selection() >= 1 && list->selection() <= list->itemCount() ? QList<int>{list->selection() - 1}
                                                                                       : QList<int>{};
}

bool ObjectAccessible::selectRow(int row) {
    const Object* list = listOf(*m_object);
    if (!list || !isValid() || m_root->form()->inModal() || row < 0 || row >= list->itemCount()) return false;
    const_cast<Object*>(list)->setSelection(row + 1);
    return true;
}

}  // namespace tabulon::desktop::accessible

namespace tabulon::desktop {

AccessibleFacts accessibleFacts(const Object& o, FactsValue value) {
    using namespace accessible;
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
            f.role = o.isCheckBox() ? QAccessible::CheckBox : QAccessible::Button;
            f.state.checkable = true;
            f.state.checked = on;
            // A check box holding no value is neither.
            f.state.checkStateMixed = o.isCheckBox() && !state.isAssigned();
            f.state.readOnly = o.isCheckBox() && o.readOnly();
            f.value = f.state.checkStateMixed ? QString() : qstr(on ? a.onWord : a.offWord);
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

}  // namespace tabulon::desktop
