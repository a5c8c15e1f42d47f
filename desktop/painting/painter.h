#pragma once
// Draws a form from its objects' state alone: kind, position, look, text,
// visibility and children in stored order. Nothing else decides what the
// form looks like, so the window, --screenshot and the driver's screenshot
// line all show the same picture.

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <limits>

#include "engine/form.h"

namespace tabulon::desktop {

// Twips to logical pixels at a zoom (15 twips a pixel at 100 %). Each edge
// is snapped to a whole device pixel, so frames stay crisp at any zoom and
// device pixel ratio and neighbouring areas meet without a seam.
class Scale {
public:
    explicit Scale(int zoomPercent = 100, qreal devicePixelRatio = 1.0);
    int zoom() const { return m_zoom; }
    qreal devicePixelRatio() const { return m_dpr; }
    double pxPerTwip() const { return m_pxPerTwip; }

    qreal px(int twips) const;
    QRectF rect(const Rect& twips) const;
    // Whole logical pixels covering an area: what to repaint for it.
    QRect covering(const Rect& twips) const;
    // A point on the widget as a form position in twips.
    Point twips(QPointF px) const;
    Rect twips(const QRect& px) const;
    QSize formSize(const Form& form) const;

private:
    int m_zoom;
    qreal m_dpr;
    double m_pxPerTwip;
};

// What the window knows beyond the engine's state: the button the mouse holds down.
struct PaintState {
    const Object* pressedButton = nullptr;
};

// Draws what of the form meets `dirty` (form twips).
void paintForm(QPainter& p, const Form& form, const Scale& scale, const Rect& dirty, const PaintState& state = {});

// The place in an entry's text (a byte offset, between characters) nearest
// to a point of the view, as the entry is drawn on `device`: on its one
// line, or on the line of a multi-line field under the point.
int entryCursorAt(const Object& entry, const Scale& scale, QPaintDevice* device, QPointF px);
// Where the character at byte `at` of an entry's text is drawn, in pixels of
// the view: as wide as the character, as tall as its line; scrolled out of
// the field, where it would be drawn. Empty past the end of the text.
QRectF entryCharacterRect(const Object& entry, const Scale& scale, QPaintDevice* device, int at);

// Lines of multi-line fields are broken by the screen's fonts from the
// first call on (engine/text_view.h); needs a QGuiApplication.
void measureTextWithFonts();

// A text's lines as drawn: its own lines, each broken at word boundaries to
// fit its inner area less a margin of 15 twips a side; the same at every zoom.
// A text with room for one line only is not broken.
QStringList shownLines(const Object& text);

// How far the widest of a text's lines, as drawn at a scale on `device`,
// would reach past its inner area on the left or right, in logical pixels;
// 0 when every line shows whole. (The inner area cuts off what lies past it.)
qreal textOverflow(const Object& text, const Scale& scale, QPaintDevice* device);

// How two colours stand apart, from 1 (the same light) to 21 (black on
// white): the ratio of their relative luminances, each plus 0.05.
qreal contrastRatio(const QColor& a, const QColor& b);

// A desktop palette is taken for a high-contrast one when every pair it
// shows text on (window, base, button and highlight, each with its text)
// stands 7 to 1 apart or more. Qt gives no high-contrast hint of its own on
// every desktop; the window's text alone is no sign, since ordinary light
// and dark palettes put it 12 to 18 to 1 apart, but their highlight, a
// mid-tone blue under white, stands some 4 to 1 from its text.
inline constexpr qreal kHighContrast = 7.0;
bool highContrast(const QPalette& palette);

// How far past its object the key focus ring may reach, in logical pixels:
// a repaint of the object covers this much around it.
qreal focusRingReach(const Scale& scale);

// The most bytes the image of a whole form may take: 2 GiB, a little over
// 23,000 pixels square. A form whose image would be larger is refused before
// anything is allocated, rather than left to the allocator, which may hand
// out tens of gigabytes to be painted for minutes, or abort the program.
inline constexpr qsizetype kMaxImageBytes = std::numeric_limits<int>::max();

// The whole form as an image at a zoom. Needs a QApplication (fonts, the platform's button style).
// A null image when the form is larger than one image can hold (kMaxImageBytes).
QImage renderForm(const Form& form, int zoomPercent = 100, qreal devicePixelRatio = 1.0);

}  // namespace tabulon::desktop
