#include "desktop/window/window_fit.h"

#include <algorithm>

#include "desktop/painting/painter.h"

namespace tabulon::desktop {

int fittingZoom(const Form& form, int wanted, QSize room) {
    const int floor = std::min(wanted, kMinFitZoom);
    // The form grows with the zoom, so the first that fits going down is the largest.
    for (int z = wanted; z > floor; --z) {
        const QSize s = Scale(z).formSize(form);
        if (s.width() <= room.width() && s.height() <= room.height()) return z;
    }
    return floor;
}

QRect keptInside(const QRect& geometry, const QMargins& frameMargins, const QRect& available) {
    const QRect inner = available.marginsRemoved(frameMargins);
    if (inner.isEmpty()) return geometry;
    QRect r = geometry;
    r.setSize(r.size().boundedTo(inner.size()).expandedTo(QSize(1, 1)));
    // Position within the inner area, the window's top-left corner first.
    r.moveLeft(std::clamp(r.left(), inner.left(), inner.right() - r.width() + 1));
    r.moveTop(std::clamp(r.top(), inner.top(), inner.bottom() - r.height() + 1));
    return r;
}

}  // namespace tabulon::desktop
