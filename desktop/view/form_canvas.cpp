/*
 * Keeps the widget fixed at its form's size for the current zoom.
 */
#include "desktop/view/form_canvas.h"

namespace tabulon::desktop {

void FormCanvas::setZoom(int percent) {
    if (percent == m_zoom) return;
    m_zoom = percent;
    fitToForm();
}

QSize FormCanvas::sizeHint() const {
    const Form* form = canvasForm();
    return form ? Scale(m_zoom).formSize(*form) : QSize(1, 1);
}

void FormCanvas::fitToForm() {
    setFixedSize(sizeHint());
    // An unchanged size brings no repaint by itself.
    update();
}

}  // namespace tabulon::desktop
