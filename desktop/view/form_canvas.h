#pragma once
// What the running form's view and design mode's view have in common: a
// widget the size of a form at a zoom, its points in the form's twips, and
// Tab kept for the form's own order (the key focus, or the design's stored
// order) rather than the window's.

#include <QWidget>

#include "desktop/painting/painter.h"
#include "engine/form.h"

namespace tabulon::desktop {

class FormCanvas : public QWidget {
    Q_OBJECT
public:
    explicit FormCanvas(QWidget* parent = nullptr) : QWidget(parent) {}

    // The zoom in percent; the widget takes the form's size at it.
    void setZoom(int percent);
    int zoom() const { return m_zoom; }
    Scale scale() const { return Scale(m_zoom, devicePixelRatioF()); }
    QSize sizeHint() const override;

protected:
    // The form drawn; null while there is none.
    virtual const Form* canvasForm() const = 0;
    // The widget takes the size of the form drawn, at the zoom.
    void fitToForm();
    Point formPoint(QPointF px) const { return scale().twips(px); }
    // Tab and Backtab are the form's keys, not the window's.
    bool focusNextPrevChild(bool) override { return false; }

private:
    int m_zoom = 100;
};

}  // namespace tabulon::desktop
