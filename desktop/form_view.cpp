/*
 * Shows one form at a zoom and passes the user's input to it. Mouse positions go from pixels to
 * twips through the current scale before the form sees them, and areas to redraw come back the
 * other way. The view keeps two pointers of its own into the form: the button the mouse went down
 * on, and the button now drawn as pressed. Without a form, input is ignored and only the window
 * colour is painted.
 */
#include "desktop/form_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

namespace tabulon::desktop {

namespace {

// The nearest button at a point, climbing from the object hit to its containers, so that a press
// on something inside a button counts as a press on the button. Null where no button encloses the
// point.
const Object* buttonAt(const Form& form, Point p) {
    for (const Object* o = form.objectAt(p); o; o = o->container())
        if (o->kind() == Kind::Button) return o;
    return nullptr;
}

}  // namespace

FormView::FormView(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent has to fill its whole area, even with no
    // form.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves arrive with no button held too; the form is told of those as well.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void FormView::setForm(Form* form) {
    m_form = form;
    // Both point into the form shown before and must not outlive the change.
    m_downButton = m_pressedLook = nullptr;
    setFixedSize(sizeHint());
    update();
}

void FormView::setZoom(int percent) {
    if (percent == m_zoom) return;
    m_zoom = percent;
    setFixedSize(sizeHint());
    update();
}

QSize FormView::sizeHint() const { return m_form ? Scale(m_zoom).formSize(*m_form) : QSize(1, 1); }

void FormView::invalidate(const Rect& area, bool immediate) {
    const QRect r = scale().covering(area).adjusted(-1, -1, 1, 1);
    // repaint draws before this returns, while update only queues the area for the event loop.
    if (immediate && isVisible()) repaint(r);
    else update(r);
}

void FormView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    if (!m_form) {
        p.fillRect(event->rect(), palette().window());
        return;
    }
    const Scale s = scale();
    paintForm(p, *m_form, s, s.twips(event->rect()), PaintState{m_pressedLook});
}

Point FormView::formPoint(QPointF px) const { return scale().twips(px); }

void FormView::showPressed(const Object* button) {
    if (button == m_pressedLook) return;
    // The old and the new button are both queued; painting comes later, when m_pressedLook already
    // holds the new one.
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
}

void FormView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_form || event->button() != Qt::LeftButton) return;
    m_downButton = nullptr;
    showPressed(nullptr);
    m_form->mouseUp(formPoint(event->position()));
}

void FormView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_form) return;
    const Point p = formPoint(event->position());
    // Dragging off the button lifts it and dragging back presses it again; another button passed
    // on the way stays up.
    if (m_downButton) showPressed(buttonAt(*m_form, p) == m_downButton ? m_downButton : nullptr);
    m_form->mouseMove(p);
}

void FormView::leaveEvent(QEvent*) {
    if (m_form) m_form->mouseLeave();
}

void FormView::wheelEvent(QWheelEvent* event) {
    if (!m_form) return;
    // One notch (120) scrolls the rows a notch scrolls on this desktop; a wheel up is negative rows.
    m_wheelRemainder += event->angleDelta().y();
    // Division truncates toward zero and the rest is carried over: three deltas of 50 make 150, so
    // one notch goes out and 30 stay. At 3 lines a notch, the form gets -3 rows.
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches) m_form->wheel(formPoint(event->position()), -notches * QApplication::wheelScrollLines());
}

void FormView::keyPressEvent(QKeyEvent* event) {
    if (!m_form) return;
    static const std::pair<int, Key> keys[] = {
        {Qt::Key_Return, Key::Enter},       {Qt::Key_Enter, Key::Enter},   {Qt::Key_Tab, Key::Tab},
        {Qt::Key_Backtab, Key::BackTab},    {Qt::Key_Escape, Key::Escape}, {Qt::Key_Backspace, Key::Backspace},
        {Qt::Key_Up, Key::Up},              {Qt::Key_Down, Key::Down},     {Qt::Key_PageUp, Key::PageUp},
        {Qt::Key_PageDown, Key::PageDown},
    };
    for (const auto& [qt, key] : keys)
        if (event->key() == qt) {
            m_form->key(key);
            return;
        }
    // A space types into a field and pushes a button that has the focus.
    if (event->key() == Qt::Key_Space && m_form->active().kind() != Kind::Field) {
        m_form->key(Key::Space);
        return;
    }
    const QString text = event->text();
    // Only the first character is tested, but the whole text is sent, as UTF-8. Anything
    // unprintable goes to the base class, which lets the parent widget have it.
    if (!text.isEmpty() && text.at(0).isPrint()) m_form->typeText(text.toStdString());
    else QWidget::keyPressEvent(event);
}

}  // namespace tabulon::desktop
