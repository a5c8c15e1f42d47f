#include "desktop/view/form_view.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

#include "engine/text_view.h"

namespace tabulon::desktop {

namespace {

// The inspector's outline, in logical pixels.
constexpr int kOutlineWidth = 2;

const Object* buttonAt(const Form& form, Point p) {
    for (const Object* o = form.objectAt(p); o; o = o->container())
        if (o->kind() == Kind::Button) return o;
    return nullptr;
}

}  // namespace

void prepareRepaints() {
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

FormView::FormView(QWidget* parent) : FormCanvas(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    measureTextWithFonts();
}

void FormView::setForm(Form* form) {
    m_form = form;
    m_downButton = m_pressedLook = nullptr;
    fitToForm();
}

void FormView::invalidate(const Rect& area, bool immediate) {
    QRect r = scale().covering(area).adjusted(-1, -1, 1, 1);
    // The key focus ring of a small object lies around it: a repaint of the
    // object, or of the one the focus left, covers the ring as well.
    const Object* focus = m_form ? m_form->keyFocus() : nullptr;
    if (focus != m_seenKeyFocus || (focus && r.intersects(scale().covering(focus->absoluteRect())))) {
        const int around = static_cast<int>(std::ceil(focusRingReach(scale()))) + 1;
        r.adjust(-around, -around, around, around);
    }
    if (immediate && isVisible()) repaint(r);
    else update(r);
    // A moved key focus repaints where it was and where it is.
    if (m_form && m_form->keyFocus() != m_seenKeyFocus) {
        m_seenKeyFocus = m_form->keyFocus();
        if (m_seenKeyFocus) emit keyFocusMoved(scale().covering(m_seenKeyFocus->absoluteRect()));
    }
    emit formChanged();
}

void FormView::setOutlined(const Object* o) {
    if (o == m_outlined) return;
    for (const Object* changed : {m_outlined, o})
        if (changed) update(scale().covering(changed->absoluteRect()).adjusted(-kOutlineWidth, -kOutlineWidth, kOutlineWidth, kOutlineWidth));
    m_outlined = o;
}

void FormView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    if (!m_form) {
        p.fillRect(event->rect(), palette().window());
        return;
    }
    const Scale s = scale();
    paintForm(p, *m_form, s, s.twips(event->rect()), PaintState{m_pressedLook});
    if (m_outlined && m_outlined->shown()) {
        // On the object's edge, half outside it, within what a repaint of the object covers.
        p.setPen(QPen(QColor(255, 0, 255), kOutlineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(s.rect(m_outlined->absoluteRect()));
    }
}

void FormView::showPressed(const Object* button) {
    if (button == m_pressedLook) return;
    for (const Object* o : {m_pressedLook, button})
        if (o) update(scale().covering(o->absoluteRect()).adjusted(-1, -1, 1, 1));
    m_pressedLook = button;
}

void FormView::mousePressEvent(QMouseEvent* event) {
    if (!m_form || event->button() != Qt::LeftButton) return;
    const Point p = formPoint(event->position());
    m_downButton = buttonAt(*m_form, p);
    showPressed(m_downButton);
    m_form->mouseDown(p);
    // A press in the entry that now has the focus puts its cursor there; a drag selects.
    Object& active = m_form->active();
    m_selecting = nullptr;
    const Rect at = active.absoluteRect();
    const bool onBar = active.isEntry() && active.multiLine() && [&] {
        const TextLayout l = textLayout(active);
        return l.hasBar && l.bar.contains({p.x - at.x, p.y - at.y});
    }();
    if (active.isEntry() && active.shown() && at.contains(p) && !onBar) {
        const bool extend = event->modifiers() & Qt::ShiftModifier;
        active.moveCursor(entryCursorAt(active, scale(), this, event->position()), extend ? Selecting::Yes : Selecting::No);
        m_selecting = &active;
    }
}

void FormView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_form || event->button() != Qt::LeftButton) return;
    m_downButton = nullptr;
    m_selecting = nullptr;
    showPressed(nullptr);
    m_form->mouseUp(formPoint(event->position()));
}

void FormView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_form) return;
    const Point p = formPoint(event->position());
    if (m_downButton) showPressed(buttonAt(*m_form, p) == m_downButton ? m_downButton : nullptr);
    if (event->modifiers() & Qt::ControlModifier) {
        // A button's label is part of the button, as it is to a click.
        const Object* o = m_form->objectAt(p);
        if (const Object* b = buttonAt(*m_form, p); b && o == b->label()) o = b;
        emit inspectAt(o);
    }
    if (m_selecting && &m_form->active() == m_selecting)
        m_selecting->moveCursor(entryCursorAt(*m_selecting, scale(), this, event->position()), Selecting::Yes);
    m_form->mouseMove(p);
}

bool FormView::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip || !m_form) return FormCanvas::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const Point p = formPoint(help->pos());
    const Object* b = buttonAt(*m_form, p);
    // Else what an object tells of itself beyond its look (a field, the column it shows).
    const Object* o = m_form->objectAt(p);
    if (b && !b->hint().empty()) QToolTip::showText(help->globalPos(), QString::fromStdString(b->hint()), this);
    else if (o && !o->accessibility().description.empty())
        QToolTip::showText(help->globalPos(), QString::fromStdString(o->accessibility().description), this);
    else QToolTip::hideText();
    return true;
}

void FormView::leaveEvent(QEvent*) {
    if (m_form) m_form->mouseLeave();
}

void FormView::wheelEvent(QWheelEvent* event) {
    if (!m_form) return;
    // One notch (120) scrolls the rows a notch scrolls on this desktop; a wheel up is negative rows.
    m_wheelRemainder += event->angleDelta().y();
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches) m_form->wheel(formPoint(event->position()), -notches * QApplication::wheelScrollLines());
}

void FormView::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_form || !m_contextMenu || m_form->inModal()) return;
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Mouse) {
        Object* hit = m_form->objectAt(formPoint(event->pos()));
        while (hit && hit->kind() != Kind::Field) hit = hit->container();
        if (!hit || !hit->isEntry()) return;
        // As a click would: the field takes the focus, keeping a selection it has.
        if (&m_form->active() != hit || m_form->keyFocus() != hit) m_form->setActive(*hit);
    } else {
        const Object& a = m_form->active();
        if (!a.isEntry() || m_form->keyFocus() != &a) return;
        at = mapToGlobal(scale().covering(a.absoluteRect()).bottomLeft());
    }
    m_contextMenu->exec(at);
}

void FormView::keyPressEvent(QKeyEvent* event) {
    if (!m_form) return;
    static const std::pair<int, Key> keys[] = {
        {Qt::Key_Return, Key::Enter},       {Qt::Key_Enter, Key::Enter},   {Qt::Key_Tab, Key::Tab},
        {Qt::Key_Backtab, Key::BackTab},    {Qt::Key_Escape, Key::Escape}, {Qt::Key_Backspace, Key::Backspace},
        {Qt::Key_Up, Key::Up},              {Qt::Key_Down, Key::Down},     {Qt::Key_PageUp, Key::PageUp},
        {Qt::Key_PageDown, Key::PageDown},  {Qt::Key_Left, Key::Left},     {Qt::Key_Right, Key::Right},
        {Qt::Key_Home, Key::Home},          {Qt::Key_End, Key::End},       {Qt::Key_Delete, Key::Delete},
    };
    const Selecting how = event->modifiers() & Qt::ShiftModifier ? Selecting::Yes : Selecting::No;
    // Ctrl+Home and Ctrl+End in a multi-line field reach the ends of its text.
    const Form::Reach reach = event->modifiers() & Qt::ControlModifier ? Form::Reach::Text : Form::Reach::Line;
    for (const auto& [qt, key] : keys)
        if (event->key() == qt) {
            m_form->key(key, how, reach);
            return;
        }
    // A space types into a field, toggles a check box and presses a button or box that has the key focus.
    const Object* focus = m_form->keyFocus();
    const Object& spaceTo = focus ? *focus : m_form->active();
    if (event->key() == Qt::Key_Space && (spaceTo.kind() != Kind::Field || spaceTo.isCheckBox())) {
        m_form->key(Key::Space);
        return;
    }
    // A key held with Ctrl is a command, never text to type.
    const QString text = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier) ? QString() : event->text();
    if (!text.isEmpty() && text.at(0).isPrint()) m_form->typeText(text.toStdString());
    else FormCanvas::keyPressEvent(event);
}

}  // namespace tabulon::desktop
