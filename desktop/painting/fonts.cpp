#include "desktop/painting/fonts.h"

#include <array>
#include <cmath>
#include <string_view>

namespace tabulon::desktop {

namespace {

// The form's faces and the fonts Debian ships for them, the first installed
// one used. The banner's 21 pt line is 3840 twips wide: the regular cut of
// Liberation Sans runs about 400 twips past it at that size, the narrow cut
// fits with room to spare, so large sizes take the narrow cut.
QStringList installedFamilies(const StyleFace& face) {
    if (std::string_view(face.requested) == "Courier New") return {"Liberation Mono", "DejaVu Sans Mono"};
    if (face.points >= 18) return {"Liberation Sans Narrow", "Liberation Sans", "DejaVu Sans Condensed"};
    return {"Liberation Sans", "DejaVu Sans"};
}

QFont baseFont(TextStyle style) {
    const StyleFace face = styleFace(style);
    QFont f;
    f.setFamilies(installedFamilies(face));
    f.setBold(face.bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

}  // namespace

StyleFace styleFace(TextStyle style) {
    switch (style) {
        case TextStyle::Label: return {"MS Sans Serif", 8, false};
        case TextStyle::BoldLabel: return {"MS Sans Serif", 8, true};
        case TextStyle::Wheel: return {"Courier New", 10, true};
        case TextStyle::Title: return {"MS Sans Serif", 21, false};
    }
    return {"MS Sans Serif", 8, false};
}

QFont styleFont(TextStyle style, double pxPerTwip, int dpi) {
    QFont f = baseFont(style);
    const double px = styleFace(style).points * 20 * pxPerTwip;
    f.setPointSizeF(std::max(1.0, px * 72.0 / std::max(1, dpi)));
    // Whole-pixel advances would widen a line by up to a pixel a letter.
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

const QFont& measuringFont(TextStyle style) {
    static const std::array<QFont, 4> fonts = [] {
        std::array<QFont, 4> a;
        for (TextStyle s : {TextStyle::Label, TextStyle::BoldLabel, TextStyle::Wheel, TextStyle::Title}) {
            QFont f = baseFont(s);
            f.setPixelSize(styleFace(s).points * 20);
            f.setHintingPreference(QFont::PreferVerticalHinting);
            a[static_cast<int>(s)] = f;
        }
        return a;
    }();
    return fonts[static_cast<int>(style)];
}

}  // namespace tabulon::desktop
