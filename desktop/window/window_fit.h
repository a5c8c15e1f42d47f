#pragma once
// How the window fits the screen: the zoom it can show the whole form at,
// and a saved place put back inside the screen's available area.

#include <QRect>
#include <QSize>

#include "engine/form.h"

namespace tabulon::desktop {

// Below this the form's letters are too small to read: a screen too small
// for the form at this zoom gets scroll bars instead.
inline constexpr int kMinFitZoom = 50;
inline constexpr int kMaxFitZoom = 400;

// The largest zoom, at most `wanted`, at which the form fits in `room`
// (logical pixels); never below kMinFitZoom, nor above `wanted`.
int fittingZoom(const Form& form, int wanted, QSize room);

// `frame` (a window with its frame) moved and shrunk as little as needs be
// to lie inside `available`. `frameMargins` is what the frame adds to the
// window's own size; the result is the window's own geometry.
QRect keptInside(const QRect& geometry, const QMargins& frameMargins, const QRect& available);

}  // namespace tabulon::desktop
