#include "desktop/painting/painter.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>
#include <QHash>
#include <QStaticText>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "desktop/painting/fonts.h"
#include "engine/list_view.h"
#include "engine/text_view.h"
#include "engine/utf8.h"

namespace tabulon::desktop {

// ---- Scale ----

Scale::Scale(int zoomPercent, qreal devicePixelRatio)
    : m_zoom(zoomPercent), m_dpr(devicePixelRatio > 0 ? devicePixelRatio : 1.0),
      m_pxPerTwip(zoomPercent / 1500.0) {}

qreal Scale::px(int twips) const { return std::round(twips * m_pxPerTwip * m_dpr) / m_dpr; }

QRectF Scale::rect(const Rect& r) const {
    const qreal l = px(r.x), t = px(r.y);
    return QRectF(l, t, px(r.x + r.w) - l, px(r.y + r.h) - t);
}

QRect Scale::covering(const Rect& r) const {
    const int l = static_cast<int>(std::floor(r.x * m_pxPerTwip)), t = static_cast<int>(std::floor(r.y * m_pxPerTwip));
    const int rr = static_cast<int>(std::ceil((r.x + r.w) * m_pxPerTwip));
    const int b = static_cast<int>(std::ceil((r.y + r.h) * m_pxPerTwip));
    return QRect(l, t, rr - l, b - t);
}

Point Scale::twips(QPointF p) const {
    return {static_cast<int>(std::floor(p.x() / m_pxPerTwip)), static_cast<int>(std::floor(p.y() / m_pxPerTwip))};
}

Rect Scale::twips(const QRect& r) const {
    const Point tl = twips(QPointF(r.left(), r.top()));
    const int w = static_cast<int>(std::ceil(r.width() / m_pxPerTwip)) + 1;
    const int h = static_cast<int>(std::ceil(r.height() / m_pxPerTwip)) + 1;
    return {tl.x, tl.y, w, h};
}

QSize Scale::formSize(const Form& form) const {
    return QSize(static_cast<int>(std::ceil(px(form.rect().w))), static_cast<int>(std::ceil(px(form.rect().h))));
}

namespace {

using namespace colors;

// The space a text keeps from the sides of its inner area.
constexpr int kTextMargin = 15;
// A frame's outer band; a thicker 3-D frame adds an inner band inside it.
constexpr int kBand = 15;
constexpr Color kBevelLight = Color::rgb(223, 223, 223);

QColor qcolor(Color c) { return QColor(c.r, c.g, c.b); }

bool meets(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

Rect shrunk(const Rect& r, int by) { return {r.x + by, r.y + by, r.w - 2 * by, r.h - 2 * by}; }

// The part of `a` inside `b`; empty (no width or height) where they do not meet.
Rect intersected(const Rect& a, const Rect& b) {
    const int l = std::max(a.x, b.x), t = std::max(a.y, b.y);
    const int r = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
    return {l, t, std::max(0, r - l), std::max(0, bottom - t)};
}

// Lines of a text as it is shown: its own lines, each broken at word
// boundaries to fit `width` twips. Measured in twips, so the breaks are the
// same at every zoom; cached, since texts change far less often than they are drawn.
const QStringList& wrappedLines(const std::string& text, TextStyle style, int width) {
    static QHash<QString, QStringList> cache;
    const QString source = QString::fromStdString(text);
    const QString key = QString::number(static_cast<int>(style)) + ':' + QString::number(width) + ':' + source;
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    if (cache.size() > 4096) cache.clear();

    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    for (const QString& para : source.split('\n')) {
        if (para.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(para, measuringFont(style));
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            lines << para.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return *cache.insert(key, lines);
}

// The width a text's words are broken at. A text whose inner area holds one
// line only (a button's label) is not broken, since its second line would be
// cut off: it is drawn whole on its one line, as a word too long for its line is.
int breakWidth(const Object& text, const Rect& inner) {
    const int width = inner.w - 2 * kTextMargin;
    return inner.h < 2 * lineHeight(text.look().font) ? std::numeric_limits<int>::max() / 2 : width;
}

// How a one-line entry lays out its text: one line in the middle of its inner
// area between the margins, moved left while it has the focus as far as it
// takes to keep the cursor in view.
//
// Only the part of the text that can show is laid out, so that a keystroke
// in a long text costs what one in a short text does. No character of the
// form's fonts is narrower than a pixel, so the field shows at most as many
// characters as it is pixels wide: the line is laid out from that many
// characters before the cursor to as many after it (from the start, without
// the focus). What lies beyond is outside the field either way.
struct EntryLine {
    QFont font;
    QRectF box;  // logical pixels
    int from = 0, to = 0;  // the bytes of the text laid out
    qreal scroll = 0;      // from the left end of those
    bool focused = false;
};

// Measuring a line shapes it, and drawing it shapes it again. The form
// draws the same few texts over and over (a turning odometer wheel's digits
// on every tick), so a line is shaped once and kept with its width, by font,
// device and text; past a few thousand (a long list scrolled through) the
// store starts afresh.
struct ShapedLine {
    qreal width;
    QRectF ink;  // what its letters cover, from the start of its baseline
    QStaticText text;
};

const ShapedLine& shapedLine(const QFontMetricsF& fm, const QFont& font, const QPaintDevice* device,
                             const QString& text) {
    static QHash<QString, ShapedLine> lines;
    const QString key = font.key() + QChar(0x1f) + QString::number(device->logicalDpiY()) + QChar(0x1f) +
                        QString::number(device->devicePixelRatioF()) + QChar(0x1f) + text;
    if (auto it = lines.constFind(key); it != lines.constEnd()) return *it;
    if (lines.size() >= 4096) lines.clear();
    QStaticText shaped(text);
    shaped.setTextFormat(Qt::PlainText);
    shaped.setTextWidth(-1);
    return *lines.insert(key, ShapedLine{fm.horizontalAdvance(text), fm.tightBoundingRect(text), shaped});
}

// The width of text[from, to): bytes, on character boundaries.
qreal advance(const QFontMetricsF& fm, const std::string& text, int from, int to) {
    return fm.horizontalAdvance(QString::fromUtf8(text.data() + from, static_cast<qsizetype>(to - from)));
}

// An entry shows its cursor and selection while it takes the keys: not
// while Tab has moved on to a button, though it stays the active object.
bool takesTyping(const Object& o) {
    const Object* keys = o.form().keyFocus();
    return &o.form().active() == &o && (!keys || keys == &o);
}

EntryLine entryLine(const Object& o, const Rect& inner, const Scale& s, QPaintDevice* device) {
    EntryLine e;
    e.font = styleFont(o.look().font, s.pxPerTwip(), device->logicalDpiY());
    const int h = lineHeight(o.look().font);
    e.box = s.rect({inner.x + kTextMargin, inner.y + (inner.h - h) / 2, inner.w - 2 * kTextMargin, h});
    e.focused = takesTyping(o);
    const std::string& t = o.entryText();
    const int shown = static_cast<int>(std::ceil(e.box.width())) + 2;
    std::size_t from = e.focused ? static_cast<std::size_t>(o.cursor()) : 0, to = from;
    for (int k = 0; k < shown && from > 0; ++k) from = utf8::previous(t, from);
    for (int k = 0; k < shown && to < t.size(); ++k) to = utf8::next(t, to);
    e.from = static_cast<int>(from);
    e.to = static_cast<int>(to);
    const QFontMetricsF fm(e.font, device);
    if (e.focused) e.scroll = std::max<qreal>(0, advance(fm, t, e.from, o.cursor()) - e.box.width() + 2);
    // Right-aligned, a text that fits ends at the right margin, the cursor's width before it.
    if (o.look().paragraph == Paragraph::Right && e.from == 0 && e.to == static_cast<int>(t.size())) {
        const qreal room = e.box.width() - 2 - advance(fm, t, 0, e.to);
        if (room > 0) e.scroll = -room;
    }
    return e;
}

// Where a line `width` pixels wide starts in its line box: a line too long
// for its box stands out of it evenly on both sides (centred) or on the
// right, where its inner area cuts it off.
qreal lineStart(const QRectF& line, Paragraph paragraph, qreal width) {
    return paragraph == Paragraph::Centred ? line.left() + (line.width() - width) / 2
           : paragraph == Paragraph::Right ? std::max(line.left(), line.right() - width)
                                           : line.left();
}

// What of a line is drawn: a centred line without the spaces at its ends;
// the spaces a line was broken after take no room on it.
QString lineText(const QString& s, Paragraph paragraph) {
    QString shown = paragraph == Paragraph::Centred ? s.trimmed() : s;
    while (shown.endsWith(' ')) shown.chop(1);
    return shown;
}

// Whether a line fits `widthPx` as measured when it was broken (in twips, unhinted).
bool fitsWhenMeasured(const QString& s, TextStyle style, qreal widthPx, const Scale& scale) {
    return QFontMetricsF(measuringFont(style)).horizontalAdvance(s) * scale.pxPerTwip() <= widthPx + 0.5;
}

// The screen's fonts stand in for the form's own faces and run a little
// wider than them: a caption laid out to fit its box in the form's faces
// comes out a few pixels too wide. Such a line, drawn `width` pixels wide in
// a line box `widthPx` wide, is narrowed to the box rather than cut; a line
// too long for its box by more is cut at the box's edges.
constexpr qreal kMostNarrowed = 0.85;

bool narrowedToFit(const QString& s, TextStyle style, qreal width, qreal widthPx, const Scale& scale) {
    return width > widthPx + 0.5 && (width * kMostNarrowed <= widthPx || fitsWhenMeasured(s, style, widthPx, scale));
}

// Where a line is drawn across its line box: from x, its advances narrowed
// by k (1 when not narrowed).
struct LinePlace {
    qreal x;
    qreal k = 1;
};

// A line `width` pixels wide whose letters cover `ink` (from its start) is
// first placed in its line box as its paragraph says, narrowed as above.
// At small sizes the letters' edges reach up to a pixel or two past their
// advances, which the margins beside the line box take, as far as they go:
// letters that would reach past the area (the inner area, or a list's row)
// move in from that side, and where they cover more than the whole area
// they are narrowed to it, by no more than kMostNarrowed all told. A line
// longer than that is left to be cut at the area's edges.
LinePlace placeLine(const QString& s, TextStyle style, const QRectF& line, const QRectF& area, Paragraph paragraph,
                    qreal width, const QRectF& ink, const Scale& scale) {
    LinePlace at{lineStart(line, paragraph, width)};
    if (narrowedToFit(s, style, width, line.width(), scale)) at = {line.left(), line.width() / width};
    if (ink.width() <= 0) return at;
    if (ink.width() * at.k > area.width()) {
        const qreal k = area.width() / ink.width();
        if (k < kMostNarrowed) return at;
        at.k = k;
    }
    const qreal left = at.x + ink.left() * at.k, right = at.x + ink.right() * at.k;
    if (left < area.left()) at.x += area.left() - left;
    else if (right > area.right()) at.x -= right - area.right();
    return at;
}

// Where a text's lines fall on the form: its inner area, the box of each
// line that shows (from topLine on, until the inner area ends) and its text.
struct TextLines {
    Rect inner;
    std::vector<std::pair<Rect, QString>> lines;
};

TextLines textLines(const Object& o, const Rect& inner) {
    TextLines out{inner, {}};
    if (o.text().empty() || inner.empty()) return out;
    const Look& look = o.look();
    const int width = inner.w - 2 * kTextMargin;
    const QStringList& lines = wrappedLines(o.text(), look.font, breakWidth(o, inner));
    const int height = lineHeight(look.font);
    const int pitch = o.lineSpacing() == LineSpacing::Single2 ? height * 3 / 2 : height;
    for (int i = std::max(0, o.topLine() - 1), row = 0; i < lines.size(); ++i, ++row) {
        const int y = inner.y + row * pitch;
        if (y >= inner.y + inner.h) break;
        out.lines.push_back({{inner.x + kTextMargin, y, width, pitch}, lines[i]});
    }
    return out;
}
// The lines of a multi-line field broken as wrappedLines breaks a text's,
// measured with the fonts in twips, so that they are the same at every zoom.
class FontMeasure : public TextMeasure {
public:
    double width(std::string_view line, TextStyle style) const override {
        return QFontMetricsF(measuringFont(style)).horizontalAdvance(QString::fromUtf8(line.data(), qsizetype(line.size())));
    }
    std::vector<int> lineStarts(std::string_view text, TextStyle style, int width) const override {
        std::vector<int> starts{0};
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        std::size_t from = 0;
        while (true) {
            const std::size_t nl = text.find('\n', from);
            const std::string_view para = text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
            if (!para.empty()) {
                const QString s = QString::fromUtf8(para.data(), qsizetype(para.size()));
                QTextLayout layout(s, measuringFont(style));
                layout.setTextOption(option);
                layout.beginLayout();
                bool first = true;
                for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                    line.setLineWidth(std::max(1, width));
                    if (!first) starts.push_back(static_cast<int>(from) + static_cast<int>(s.left(line.textStart()).toUtf8().size()));
                    first = false;
                }
                layout.endLayout();
            }
            if (nl == std::string_view::npos) break;
            from = nl + 1;
            starts.push_back(static_cast<int>(from));
        }
        return starts;
    }
};

// How a multi-line field is drawn at a zoom: its layout in twips, its font
// at that zoom, and where on the view its lines lie.
struct FieldLines {
    TextLayout layout;
    QFont font;
    QRectF box;  // the lines' area, logical pixels of the view
    qreal pitch = 0;  // one line, in pixels

    FieldLines(const Object& o, const Scale& s, QPaintDevice* device) : layout(textLayout(o)) {
        font = styleFont(o.look().font, s.pxPerTwip(), device->logicalDpiY());
        const Rect a = o.absoluteRect();
        box = s.rect(layout.lines.translated(a.x, a.y));
        pitch = s.px(layout.lineHeight);
    }
    // The top of line i (0-based) as shown from the layout's top line.
    qreal top(const Object&, int i) const { return box.top() + (i - (layout.top - 1)) * pitch; }
    // Where the place `at` lies across its line, in pixels of the view.
    qreal x(const Object& o, const QFontMetricsF& fm, int at) const {
        const std::string& t = o.entryText();
        const auto [begin, end] = layout.lineBytes(t, layout.lineOf(at));
        const QString line = QString::fromUtf8(t.data() + begin, end - begin);
        const qreal width = fm.horizontalAdvance(line);
        const qreal offset = o.look().paragraph == Paragraph::Centred ? std::max<qreal>(0, (box.width() - width) / 2)
                             : o.look().paragraph == Paragraph::Right  ? std::max<qreal>(0, box.width() - width)
                                                                       : 0;
        return box.left() + offset + advance(fm, t, begin, std::clamp(at, begin, end));
    }
};

class FormPainter {
public:
    FormPainter(QPainter& p, const Scale& s, const PaintState& state) : m_p(p), m_s(s), m_state(state) {}

    void object(const Object& o, int ox, int oy, const Rect& dirty) {
        if (!o.visible()) return;
        const Rect a = o.rect().translated(ox, oy);
        if (!meets(a, dirty)) return;
        own(o, a);
        if (!o.children().empty()) {
            // Children lie within their container.
            m_p.save();
            m_p.setClipRect(m_s.rect(a), Qt::IntersectClip);
            for (const auto& c : o.children()) object(*c, a.x, a.y, dirty);
            m_p.restore();
        }
    }

private:
    void own(const Object& o, const Rect& a) {
        const Look& look = o.look();
        if (o.kind() == Kind::Button) {
            button(o, a);
            return;
        }
        if (!look.fill.transparent) m_p.fillRect(m_s.rect(a), qcolor(look.fill));
        frame(look.frame, a);
        const Rect inner = o.innerRect().translated(a.x, a.y);
        switch (o.kind()) {
            case Kind::Text: text(o, inner); break;
            case Kind::Field: field(o, inner); break;
            case Kind::List: list(o, a); break;
            case Kind::Bitmap: picture(o, inner); break;
            default: break;
        }
    }

    // A transparent colour draws nothing: a frame "with no frame colour" keeps its width but shows no line.
    void fill(const Rect& r, Color c) {
        if (!r.empty() && !c.transparent) m_p.fillRect(m_s.rect(r), qcolor(c));
    }

    // A band `t` twips wide inside `r`: top and left in one colour, bottom
    // and right in the other. A band wider than half of `r` covers it and
    // goes no further: an object's frame lies within the object.
    void band(const Rect& r, int t, Color topLeft, Color bottomRight) {
        const auto within = [&](Rect b) { return intersected(b, r); };
        fill(within({r.x, r.y, r.w - t, t}), topLeft);
        fill(within({r.x, r.y + t, t, r.h - 2 * t}), topLeft);
        fill(within({r.x, r.y + r.h - t, r.w, t}), bottomRight);
        fill(within({r.x + r.w - t, r.y, t, r.h - t}), bottomRight);
    }

    // Sunken: the shadow (the frame's colour) at the top and left; raised:
    // the light there. A frame thicker than one band gets a softer inner band.
    void bevel(const Rect& r, const Frame& f, bool raised) {
        const int outer = f.width > kBand ? f.width / 2 : f.width;
        const Color dark = f.color;
        if (raised) band(r, outer, White, dark);
        else band(r, outer, dark, White);
        if (f.width > outer) {
            if (raised) band(shrunk(r, outer), f.width - outer, kBevelLight, Grey);
            else band(shrunk(r, outer), f.width - outer, Grey, kBevelLight);
        }
    }

    void frame(const Frame& f, const Rect& r) {
        if (f.width <= 0) return;
        switch (f.style) {
            case FrameStyle::None: break;
            case FrameStyle::Solid: band(r, f.width, f.color, f.color); break;
            case FrameStyle::Inside3D: bevel(r, f, false); break;
            case FrameStyle::Outside3D: bevel(r, f, true); break;
            // Wide frame A: one line of twice the thickness.
            case FrameStyle::WideA: band(r, 2 * f.width, f.color, f.color); break;
            // Wide frame B: the line with a white line inside it, an etched edge.
            case FrameStyle::WideB:
                band(r, f.width, f.color, f.color);
                band(shrunk(r, f.width), f.width, White, White);
                break;
        }
    }

    // The platform's button bevel, shaded from the button's own face: the
    // desktop's palette (a dark one) must not change the form's colours,
    // which its labels were chosen against.
    void button(const Object& o, const Rect& a) {
        QStyleOptionButton opt;
        opt.rect = m_s.rect(a).toAlignedRect();
        opt.palette = QPalette(qcolor(o.look().fill.transparent ? LightGrey : o.look().fill));
        opt.state = QStyle::State_Enabled;
        opt.state |= m_state.pressedButton == &o ? QStyle::State_Sunken : QStyle::State_Raised;
        QApplication::style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &m_p, nullptr);
    }

    // One line of text in the box `line` (a line's height), aligned within it,
    // its letters kept within `area` where they can be (placeLine).
    void textLine(const QString& s, const QRectF& line, const QRectF& area, const Look& look, const QFontMetricsF& fm) {
        const qreal a = fm.ascent(), d = fm.descent();
        // Centred in its line; a font taller than the line keeps its descenders, where ink is.
        const qreal baseline = a + d <= line.height() ? line.top() + (line.height() - a - d) / 2 + a
                                                       : line.bottom() - d;
        const QString shown = lineText(s, look.paragraph);
        // Every caller has set the font the metrics are of.
        const ShapedLine& shaped = shapedLine(fm, m_p.font(), m_p.device(), shown);
        const LinePlace at = placeLine(shown, look.font, line, area, look.paragraph, shaped.width, shaped.ink, m_s);
        if (at.k != 1) {
            // Glyph advances rounded to device pixels (some screens, some scale
            // factors), or a screen font wider than the form's face, widen a
            // line that was laid out to fit: narrow it back.
            m_p.save();
            m_p.translate(at.x, baseline);
            m_p.scale(at.k, 1);
            m_p.drawText(QPointF(0, 0), shown);
            m_p.restore();
            return;
        }
        m_p.drawStaticText(QPointF(at.x, baseline - a), shaped.text);  // placed by its top, one ascent above the baseline
    }

    // The text's lines from topLine on, one line height apart (a wider
    // spacing for TextSingleSpacing2), cut off at the edges of the inner
    // area, as every object's contents are: a word wider than its line is
    // cut at the sides, whatever the font.
    void text(const Object& o, const Rect& inner) {
        const TextLines shown = textLines(o, inner);
        if (shown.lines.empty()) return;
        const Look& look = o.look();
        const QFont font = styleFont(look.font, m_s.pxPerTwip(), m_p.device()->logicalDpiY());
        const QFontMetricsF fm(font, m_p.device());
        m_p.save();
        m_p.setClipRect(m_s.rect(inner), Qt::IntersectClip);
        m_p.setFont(font);
        m_p.setPen(qcolor(look.textColor));
        for (const auto& [line, text] : shown.lines) textLine(text, m_s.rect(line), m_s.rect(inner), look, fm);
        m_p.restore();
    }

    // A field's letters: in its font at the zoom and its text colour, cut
    // off at its inner area. The caller restores the painter when done.
    void startLetters(const Object& o, const Rect& inner, const QFont& font) {
        m_p.save();
        m_p.setClipRect(m_s.rect(inner), Qt::IntersectClip);
        m_p.setFont(font);
        m_p.setPen(qcolor(o.look().textColor));
    }

    // The selected part `sel` of a line drawn from `at`: white on navy.
    void selected(const QRectF& sel, QPointF at, const QString& line) {
        m_p.fillRect(sel, qcolor(Navy));
        m_p.save();
        m_p.setClipRect(sel, Qt::IntersectClip);
        m_p.setPen(qcolor(White));
        m_p.drawText(at, line);
        m_p.restore();
    }

    // The cursor at the left of `place` (its width not used), as tall as it, a
    // pixel wide at 100 % and wider as the zoom grows, in the text colour.
    void caret(const Object& o, QRectF place) {
        place.setWidth(std::max<qreal>(1, std::round(m_s.zoom() / 100.0)));
        m_p.fillRect(place, qcolor(o.look().textColor));
    }

    // A field shows its value on one line, or a multi-line field its wrapped
    // lines from the top; a field that holds a list shows the list.
    void field(const Object& o, const Rect& inner) {
        if (o.isCheckBox()) return checkBox(o, inner);
        if (o.isEntry() && !o.multiLine() && !inner.empty()) return entry(o, inner);
        if (o.isEntry() && o.multiLine() && !inner.empty()) return fieldLines(o, inner);
        if (!o.value().isString() || o.value().asString().empty() || inner.empty()) return;
        const QFont font = styleFont(o.look().font, m_s.pxPerTwip(), m_p.device()->logicalDpiY());
        const QFontMetricsF fm(font, m_p.device());
        startLetters(o, inner, font);
        const int h = lineHeight(o.look().font);
        const int width = inner.w - 2 * kTextMargin;
        if (o.multiLine()) {
            const QStringList& lines = wrappedLines(o.value().asString(), o.look().font, width);
            for (int i = 0; i < lines.size() && i * h < inner.h; ++i)
                textLine(lines[i], m_s.rect({inner.x + kTextMargin, inner.y + i * h, width, h}), m_s.rect(inner), o.look(), fm);
        } else {
            const Rect line{inner.x + kTextMargin, inner.y + (inner.h - h) / 2, width, h};
            textLine(QString::fromStdString(o.value().asString()), m_s.rect(line), m_s.rect(inner), o.look(), fm);
        }
        m_p.restore();
    }

    // A multi-line entry: its lines from its top line, and while it has the
    // focus its selection (white on navy) and its cursor; a scroll bar where
    // it holds more lines than it shows.
    void fieldLines(const Object& o, const Rect& inner) {
        const FieldLines tl(o, m_s, m_p.device());
        const TextLayout& l = tl.layout;
        const QFontMetricsF fm(tl.font, m_p.device());
        const std::string& t = o.entryText();
        const bool focused = takesTyping(o);
        const auto [from, to] = std::minmax({o.cursor(), o.anchor()});
        const qreal a = fm.ascent(), d = fm.descent();
        startLetters(o, inner, tl.font);
        const int first = l.top - 1;
        for (int i = first; i < l.lineCount() && i <= first + l.shown; ++i) {
            const auto [begin, end] = l.lineBytes(t, i);
            const qreal top = tl.top(o, i);
            const qreal baseline = a + d <= tl.pitch ? top + (tl.pitch - a - d) / 2 + a : top + tl.pitch - d;
            const QString line = QString::fromUtf8(t.data() + begin, end - begin);
            const qreal x0 = tl.x(o, fm, begin);
            m_p.drawText(QPointF(x0, baseline), line);
            if (focused && from < to && from <= end && to >= begin) {
                const qreal l0 = tl.x(o, fm, std::max(from, begin)), l1 = tl.x(o, fm, std::min(to, end));
                const QRectF sel(QPointF(l0, top), QPointF(std::max(l1, l0 + (to > end ? fm.horizontalAdvance(' ') : 0)), top + tl.pitch));
                selected(sel, QPointF(x0, baseline), line);
            }
        }
        if (focused) caret(o, QRectF(tl.x(o, fm, o.cursor()), tl.top(o, l.lineOf(o.cursor())), 0, tl.pitch));
        m_p.restore();
        if (l.hasBar) {
            const Rect at = o.absoluteRect();
            ListLayout bar;
            bar.track = l.track;
            bar.up = l.up;
            bar.down = l.down;
            bar.thumb = l.thumb;
            scrollBar(bar, Rect{at.x, at.y, 0, 0});
        }
    }

    // A check box: a sunken white square, as tall as a line of the field's
    // font at most, placed as the paragraph says (in the middle of its
    // line), with a tick in the text colour when on and a dash when it
    // holds no value.
    void checkBox(const Object& o, const Rect& inner) {
        const int side = std::min({lineHeight(o.look().font), inner.w, inner.h});
        if (side <= 2 * kBand) return;
        const Paragraph para = o.look().paragraph;
        const int x = para == Paragraph::Centred ? inner.x + (inner.w - side) / 2
                      : para == Paragraph::Right ? inner.x + inner.w - side
                                                 : inner.x;
        const Rect box{x, inner.y + (inner.h - side) / 2, side, side};
        fill(box, White);
        bevel(box, Frame{FrameStyle::Inside3D, kBand, Grey}, false);
        const QRectF mark = m_s.rect(shrunk(box, 2 * kBand));
        const Value& v = o.value();
        m_p.save();
        m_p.setRenderHint(QPainter::Antialiasing);
        const qreal pen = std::max<qreal>(1.5, mark.width() / 5);
        if (!v.isAssigned()) {
            m_p.fillRect(QRectF(mark.left(), mark.center().y() - pen / 2, mark.width(), pen), qcolor(Grey));
        } else if (v.type() == Type::Logical && v.asLogical()) {
            m_p.setPen(QPen(qcolor(o.look().textColor), pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF tick[3] = {{mark.left() + mark.width() * 0.1, mark.top() + mark.height() * 0.5},
                                     {mark.left() + mark.width() * 0.4, mark.top() + mark.height() * 0.8},
                                     {mark.left() + mark.width() * 0.9, mark.top() + mark.height() * 0.2}};
            m_p.drawPolyline(tick, 3);
        }
        m_p.restore();
    }

    // A one-line entry: its text on one line, and while it has the focus its
    // selection (white on navy) and its cursor, scrolled to keep the cursor in view.
    void entry(const Object& o, const Rect& inner) {
        const EntryLine e = entryLine(o, inner, m_s, m_p.device());
        const QFontMetricsF fm(e.font, m_p.device());
        const std::string& t = o.entryText();
        const QString shown = QString::fromUtf8(t.data() + e.from, static_cast<qsizetype>(e.to - e.from));
        // A place in the text as a distance from where the laid-out part starts.
        const auto at = [&](int bytes) { return advance(fm, t, e.from, std::clamp(bytes, e.from, e.to)); };
        const qreal a = fm.ascent(), d = fm.descent();
        const qreal baseline = a + d <= e.box.height() ? e.box.top() + (e.box.height() - a - d) / 2 + a : e.box.bottom() - d;
        const qreal x0 = e.box.left() - e.scroll;
        startLetters(o, inner, e.font);
        m_p.drawText(QPointF(x0, baseline), shown);
        if (e.focused) {
            const auto [from, to] = std::minmax({o.cursor(), o.anchor()});
            if (from != to)
                selected(QRectF(QPointF(x0 + at(from), e.box.top()), QPointF(x0 + at(to), e.box.bottom())),
                         QPointF(x0, baseline), shown);
            caret(o, QRectF(x0 + at(o.cursor()), e.box.top(), 0, e.box.height()));
        }
        m_p.restore();
    }

    void list(const Object& o, const Rect& a) {
        const ListLayout l = listLayout(o);
        const Rect rows = l.rows.translated(a.x, a.y);
        const QFont font = styleFont(o.look().font, m_s.pxPerTwip(), m_p.device()->logicalDpiY());
        const QFontMetricsF fm(font, m_p.device());
        m_p.save();
        m_p.setClipRect(m_s.rect(rows), Qt::IntersectClip);
        m_p.setFont(font);
        Look rowLook = o.look();
        rowLook.paragraph = Paragraph::Left;
        for (int item = o.topRow(), row = 0; item <= o.itemCount(); ++item, ++row) {
            const Rect r{rows.x, rows.y + row * l.rowHeight, rows.w, l.rowHeight};
            if (r.y >= rows.y + rows.h) break;
            const bool selected = item == o.selection();
            if (selected) fill(r, Navy);
            m_p.setPen(qcolor(selected ? White : o.look().textColor));
            const QRectF line = m_s.rect({r.x + kTextMargin, r.y, r.w - 2 * kTextMargin, r.h});
            textLine(QString::fromStdString(o.items()[item - 1]), line, m_s.rect(r), rowLook, fm);
        }
        m_p.restore();
        if (l.hasBar) scrollBar(l, a);
    }

    void scrollBar(const ListLayout& l, const Rect& a) {
        fill(l.track.translated(a.x, a.y), kBevelLight);
        for (const Rect& part : {l.up, l.down, l.thumb}) {
            const Rect r = part.translated(a.x, a.y);
            fill(r, LightGrey);
            bevel(r, Frame{FrameStyle::Outside3D, 30, Black}, true);
        }
        arrow(l.up.translated(a.x, a.y), -1);
        arrow(l.down.translated(a.x, a.y), 1);
    }

    // A small black triangle pointing up (-1) or down (1) in the middle of `r`.
    void arrow(const Rect& r, int direction) {
        const QRectF box = m_s.rect(r);
        const qreal w = box.width() / 4, h = box.height() / 6;
        const QPointF c = box.center();
        const QPointF tri[3] = {{c.x() - w, c.y() - direction * h}, {c.x() + w, c.y() - direction * h},
                                {c.x(), c.y() + direction * h}};
        m_p.save();
        m_p.setRenderHint(QPainter::Antialiasing);
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(Qt::black);
        m_p.drawPolygon(tri, 3);
        m_p.restore();
    }

    // One picture pixel for 15 twips, from the inner area's top-left corner.
    void picture(const Object& o, const Rect& inner) {
        const Picture& pic = o.picture();
        if (pic.w <= 0 || pic.h <= 0 || pic.pixels.size() < static_cast<std::size_t>(pic.w) * pic.h) return;
        QImage img(pic.w, pic.h, QImage::Format_RGB32);
        for (int y = 0; y < pic.h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < pic.w; ++x) {
                const Color c = pic.pixels[static_cast<std::size_t>(y) * pic.w + x];
                row[x] = qRgb(c.r, c.g, c.b);
            }
        }
        m_p.save();
        m_p.setClipRect(m_s.rect(inner), Qt::IntersectClip);
        m_p.drawImage(m_s.rect({inner.x, inner.y, pic.w * 15, pic.h * 15}), img);
        m_p.restore();
    }

    QPainter& m_p;
    const Scale& m_s;
    const PaintState& m_state;
};

// The key focus ring, `w` pixels a line (one at 100 %, more as the zoom
// grows). Its light and dark dashes show on any face, white, black or red.
// Where the object leaves room it lies just inside the edge; a small object
// (a switch's knob at 50 %) gets it just outside, where it does not cover the
// object, except on a side where its container ends. On a high-contrast desktop it is a band of the desktop's highlight
// two lines wide between edges in the colour that stands out on it.
qreal ringLine(const Scale& s) { return std::max<qreal>(1, std::round(s.zoom() / 100.0 * s.devicePixelRatio()) / s.devicePixelRatio()); }

// Strokes a ring `width` wide whose outer edge is `outer`.
void strokeRing(QPainter& p, const QRectF& outer, qreal width, QPen pen) {
    pen.setWidthF(width);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal h = width / 2;
    p.drawRect(outer.adjusted(h, h, -h, -h));
}

void focusRing(QPainter& p, const Form& form, const Scale& s, const Rect& dirty) {
    const Object* o = form.keyFocus();
    if (!o || !o->shown()) return;
    // What shows of the object's containers: the ring is cut off where they cut off the object.
    QRectF visible = s.rect(dirty);
    for (const Object* c = o->container(); c; c = c->container()) visible &= s.rect(c->absoluteRect());
    if (visible.isEmpty()) return;
    const QPalette desktop = QGuiApplication::palette();
    const bool strong = highContrast(desktop);
    const qreal w = ringLine(s);
    const qreal thickness = strong ? 4 * w : w;
    const QRectF r = s.rect(o->absoluteRect());
    // Inside, the ring keeps a gap from the edge and leaves room in the middle.
    const qreal gap = strong ? 0 : 2;
    const bool inside = std::min(r.width(), r.height()) >= 2 * (gap + thickness + w) + 2;
    // Outside, a side where the container ends at the object moves in to lie within it.
    const QRectF outer = inside ? r.adjusted(gap, gap, -gap, -gap)
                                : r.adjusted(-thickness, -thickness, thickness, thickness) & visible;
    p.save();
    p.setClipRect(visible, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (strong) {
        const QColor highlight = desktop.color(QPalette::Highlight);
        const QColor edge = contrastRatio(highlight, Qt::black) >= contrastRatio(highlight, Qt::white) ? Qt::black : Qt::white;
        strokeRing(p, outer, thickness, QPen(edge));
        strokeRing(p, outer.adjusted(w, w, -w, -w), 2 * w, QPen(highlight));
    } else {
        strokeRing(p, outer, w, QPen(Qt::white));
        QPen dashes(Qt::black);
        dashes.setDashPattern({2, 2});
        strokeRing(p, outer, w, dashes);
    }
    p.restore();
}

}  // namespace

int entryCursorAt(const Object& entry, const Scale& scale, QPaintDevice* device, QPointF px) {
    if (entry.multiLine()) {
        const FieldLines tl(entry, scale, device);
        const int line = tl.layout.top - 1 + static_cast<int>(std::floor((px.y() - tl.box.top()) / tl.pitch));
        const double x = (px.x() - tl.box.left()) / scale.pxPerTwip();
        return placeInLine(entry, tl.layout, std::clamp(line, 0, tl.layout.lineCount() - 1), x);
    }
    const Rect a = entry.absoluteRect();
    const EntryLine e = entryLine(entry, entry.innerRect().translated(a.x, a.y), scale, device);
    const QFontMetricsF fm(e.font, device);
    const std::string& t = entry.entryText();
    const qreal x = px.x() - (e.box.left() - e.scroll);
    std::vector<int> bounds{e.from};
    for (std::size_t b = static_cast<std::size_t>(e.from); b < static_cast<std::size_t>(e.to);)
        bounds.push_back(static_cast<int>(b = utf8::next(t, b)));
    const auto at = [&](int b) { return advance(fm, t, e.from, b); };
    // The first boundary at or right of x, or the one before it when that is nearer.
    const auto it = std::partition_point(bounds.begin(), bounds.end(), [&](int b) { return at(b) < x; });
    if (it == bounds.end()) return bounds.back();
    if (it == bounds.begin()) return e.from;
    return x - at(*(it - 1)) < at(*it) - x ? *(it - 1) : *it;
}

qreal textOverflow(const Object& text, const Scale& scale, QPaintDevice* device) {
    const Rect a = text.absoluteRect();
    const TextLines shown = textLines(text, text.innerRect().translated(a.x, a.y));
    const Look& look = text.look();
    const QFontMetricsF fm(styleFont(look.font, scale.pxPerTwip(), device->logicalDpiY()), device);
    const QRectF box = scale.rect(shown.inner);
    qreal over = 0;
    for (const auto& [lineTwips, s] : shown.lines) {
        const QRectF line = scale.rect(lineTwips);
        const QString drawn = lineText(s, look.paragraph);
        if (drawn.isEmpty()) continue;
        // What the letters cover, placed as they are drawn.
        const QRectF ink = fm.tightBoundingRect(drawn);
        const LinePlace at = placeLine(drawn, look.font, line, box, look.paragraph, fm.horizontalAdvance(drawn), ink, scale);
        over = std::max({over, box.left() - (at.x + ink.left() * at.k), at.x + ink.right() * at.k - box.right()});
    }
    return over;
}

QRectF entryCharacterRect(const Object& entry, const Scale& scale, QPaintDevice* device, int at) {
    const std::string& t = entry.entryText();
    if (at < 0 || at >= static_cast<int>(t.size())) return {};
    const int next = static_cast<int>(utf8::next(t, static_cast<std::size_t>(at)));
    if (entry.multiLine()) {
        const FieldLines tl(entry, scale, device);
        const QFontMetricsF fm(tl.font, device);
        const qreal x = tl.x(entry, fm, at);
        // A line break is as wide as nothing, at its line's end.
        const qreal w = t[static_cast<std::size_t>(at)] == '\n' ? 0 : advance(fm, t, at, next);
        return QRectF(x, tl.top(entry, tl.layout.lineOf(at)), w, tl.pitch);
    }
    const Rect a = entry.absoluteRect();
    const EntryLine e = entryLine(entry, entry.innerRect().translated(a.x, a.y), scale, device);
    const QFontMetricsF fm(e.font, device);
    // Outside the part laid out the character is outside the field: placed as if the rest were there.
    const qreal x0 = e.box.left() - e.scroll;
    const qreal x = at >= e.from ? x0 + advance(fm, t, e.from, at) : x0 - advance(fm, t, at, e.from);
    return QRectF(x, e.box.top(), advance(fm, t, at, next), e.box.height());
}

void measureTextWithFonts() {
    static const FontMeasure measure;
    setTextMeasure(&measure);
}

QStringList shownLines(const Object& text) {
    return wrappedLines(text.text(), text.look().font, breakWidth(text, text.innerRect()));
}

void paintForm(QPainter& p, const Form& form, const Scale& scale, const Rect& dirty, const PaintState& state) {
    // The strip of the form around the page shows the form's own colour, grey where it has none.
    const Color back = form.look().fill.transparent ? LightGrey : form.look().fill;
    p.fillRect(scale.rect(form.rect()).intersected(scale.rect(dirty)), qcolor(back));
    FormPainter(p, scale, state).object(form, 0, 0, dirty);
    focusRing(p, form, scale, dirty);
}

qreal contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](qreal v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const qreal la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool highContrast(const QPalette& palette) {
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {{QPalette::Window, QPalette::WindowText},
                                                                         {QPalette::Base, QPalette::Text},
                                                                         {QPalette::Button, QPalette::ButtonText},
                                                                         {QPalette::Highlight, QPalette::HighlightedText}};
    return std::all_of(std::begin(pairs), std::end(pairs), [&](const auto& pair) {
        return contrastRatio(palette.color(pair.first), palette.color(pair.second)) >= kHighContrast;
    });
}

qreal focusRingReach(const Scale& scale) { return 4 * ringLine(scale); }

QImage renderForm(const Form& form, int zoomPercent, qreal devicePixelRatio) {
    measureTextWithFonts();
    const Scale scale(zoomPercent, devicePixelRatio);
    const QSize pixels = scale.formSize(form) * devicePixelRatio;
    constexpr qsizetype kBytesPerPixel = 4;  // Format_RGB32
    if (qsizetype(pixels.width()) * pixels.height() > kMaxImageBytes / kBytesPerPixel) return {};
    QImage img(pixels, QImage::Format_RGB32);
    // Memory short of kMaxImageBytes gives a null image too, not a painted one.
    if (img.isNull()) return img;
    img.setDevicePixelRatio(devicePixelRatio);
    // A screen's 96 dots an inch, so the image's text matches the window's.
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    QPainter p(&img);
    paintForm(p, form, scale, form.rect());
    return img;
}

}  // namespace tabulon::desktop
