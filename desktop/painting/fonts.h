#pragma once
// The one place where the faces the form asks for become installed fonts.

#include <QFont>
#include <QStringList>

#include "engine/object.h"

namespace tabulon::desktop {

// What a text style asks for: the face by the form's name for it, a size in points, the weight.
struct StyleFace {
    const char* requested;
    int points;
    bool bold;
};
StyleFace styleFace(TextStyle style);

// The style's font at `pxPerTwip` logical pixels a twip (1 pt = 20 twips),
// for a device of `dpi` logical dots an inch. The size is kept fractional, so
// that a line measures at every zoom what it measured when it was broken.
QFont styleFont(TextStyle style, double pxPerTwip, int dpi);

// The style's font with one pixel standing for one twip and no hinting:
// lines broken with it break alike at every zoom.
const QFont& measuringFont(TextStyle style);

}  // namespace tabulon::desktop
