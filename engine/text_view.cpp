#include "engine/text_view.h"

#include <algorithm>
#include <cmath>

#include "engine/utf8.h"

namespace tabulon {

namespace {

// The space a text keeps from the sides of its inner area (the painter's margin).
constexpr int kTextMargin = 15;

// Headless: every character as wide as the fonts' widest on average, so that
// a line broken here is no longer than the screen's.
class EstimatedMeasure : public TextMeasure {
public:
    double width(std::string_view line, TextStyle style) const override {
        double n = 0;
        for (std::size_t i = 0; i < line.size(); i = utf8::next(line, i)) ++n;
        return n * charWidth(style);
    }
    std::vector<int> lineStarts(std::string_view text, TextStyle style, int width) const override {
        std::vector<int> starts{0};
        const int perLine = std::max(1, static_cast<int>(width / charWidth(style)));
        std::size_t lineStart = 0, lastSpace = std::string_view::npos;
        int n = 0;  // characters on the line so far
        for (std::size_t i = 0; i < text.size(); i = utf8::next(text, i)) {
            if (text[i] == '\n') {
                starts.push_back(static_cast<int>(i + 1));
                lineStart = i + 1;
                lastSpace = std::string_view::npos;
                n = 0;
                continue;
            }
            // Spaces may run past the edge; a character that would not fit starts a line.
            if (n >= perLine && text[i] != ' ') {
                const std::size_t at = lastSpace != std::string_view::npos && lastSpace >= lineStart ? lastSpace + 1 : i;
                starts.push_back(static_cast<int>(at));
                lineStart = at;
                lastSpace = std::string_view::npos;
                n = 0;
                for (std::size_t k = at; k < i; k = utf8::next(text, k)) ++n;
            }
            if (text[i] == ' ') lastSpace = i;
            ++n;
        }
        return starts;
    }

private:
    static double charWidth(TextStyle style) {
        switch (style) {
            case TextStyle::Title: return 260;
            case TextStyle::Wheel: return 125;
            default: return 90;
        }
    }
};

const TextMeasure* g_measure = nullptr;

}  // namespace

void setTextMeasure(const TextMeasure* measure) { g_measure = measure; }

const TextMeasure& textMeasure() {
    static const EstimatedMeasure estimate;
    return g_measure ? *g_measure : estimate;
}

int TextLayout::lineOf(int at) const {
    const auto it = std::upper_bound(starts.begin(), starts.end(), at);
    return std::max(0, static_cast<int>(it - starts.begin()) - 1);
}

std::pair<int, int> TextLayout::lineBytes(const std::string& text, int i) const {
    const int begin = starts[static_cast<std::size_t>(i)];
    int end = i + 1 < lineCount() ? starts[static_cast<std::size_t>(i) + 1] : static_cast<int>(text.size());
    // A line break ends its line; the space a line was broken at stays on it.
    if (end > begin && text[static_cast<std::size_t>(end) - 1] == '\n') --end;
    return {begin, end};
}

TextLayout textLayout(const Object& field) {
    TextLayout l;
    const Rect in = field.innerRect();
    l.lineHeight = lineHeight(field.look().font);
    l.shown = std::max(1, in.h / l.lineHeight);
    const std::string& text = field.entryText();
    const TextMeasure& m = textMeasure();
    l.lines = {in.x + kTextMargin, in.y, in.w - 2 * kTextMargin, in.h};
    l.starts = m.lineStarts(text, field.look().font, std::max(1, l.lines.w));
    l.top = std::clamp(field.topLine(), 1, l.lastTopLine());
    // A bar needs room for its two arrows; a field too small for them scrolls by keys and wheel only.
    if (l.lineCount() <= l.shown || in.w < 3 * kScrollBarWidth || in.h < 2 * kScrollBarWidth) return l;
    l.hasBar = true;
    l.lines.w -= kScrollBarWidth;
    l.starts = m.lineStarts(text, field.look().font, std::max(1, l.lines.w));
    l.top = std::clamp(field.topLine(), 1, l.lastTopLine());
    l.bar = {in.x + in.w - kScrollBarWidth, in.y, kScrollBarWidth, in.h};
    l.up = {l.bar.x, l.bar.y, kScrollBarWidth, kScrollBarWidth};
    l.down = {l.bar.x, l.bar.y + l.bar.h - kScrollBarWidth, kScrollBarWidth, kScrollBarWidth};
    l.track = {l.bar.x, l.up.y + l.up.h, kScrollBarWidth, l.bar.h - 2 * kScrollBarWidth};
    const int count = l.lineCount();
    // The thumb stands for the lines shown, never shorter than half a square so it can be grabbed.
    const int thumbH = std::clamp(static_cast<int>(static_cast<long long>(l.track.h) * l.shown / count),
                                  std::min(kScrollBarWidth / 2, l.track.h), l.track.h);
    const int travel = l.track.h - thumbH;
    const int top = l.top;
    const int y = l.track.y + (l.lastTopLine() > 1 ? static_cast<int>(static_cast<long long>(travel) * (top - 1) / (l.lastTopLine() - 1)) : 0);
    l.thumb = {l.track.x, y, kScrollBarWidth, thumbH};
    return l;
}

namespace {
double alignment(const Object& field, const TextLayout& l, double lineWidth) {
    switch (field.look().paragraph) {
        case Paragraph::Centred: return std::max(0.0, (l.lines.w - lineWidth) / 2);
        case Paragraph::Right: return std::max(0.0, l.lines.w - lineWidth);
        case Paragraph::Left: break;
    }
    return 0;
}
}  // namespace

double placeX(const Object& field, const TextLayout& l, int at) {
    const std::string& t = field.entryText();
    const auto [begin, end] = l.lineBytes(t, l.lineOf(at));
    const TextStyle style = field.look().font;
    const std::string_view line(t.data() + begin, static_cast<std::size_t>(end - begin));
    const double offset = alignment(field, l, textMeasure().width(line, style));
    return offset + textMeasure().width(line.substr(0, static_cast<std::size_t>(std::clamp(at, begin, end) - begin)), style);
}

int placeInLine(const Object& field, const TextLayout& l, int line, double x) {
    const std::string& t = field.entryText();
    line = std::clamp(line, 0, l.lineCount() - 1);
    const auto [begin, end] = l.lineBytes(t, line);
    const TextStyle style = field.look().font;
    const std::string_view text(t.data() + begin, static_cast<std::size_t>(end - begin));
    x -= alignment(field, l, textMeasure().width(text, style));
    // The boundary nearest x; the end of a wrapped line is the next one's start, so it stops before its last space.
    int best = begin;
    double bestDistance = std::abs(x);
    for (std::size_t b = 0; b < text.size();) {
        b = utf8::next(text, b);
        const double d = std::abs(textMeasure().width(text.substr(0, b), style) - x);
        if (d < bestDistance) {
            best = begin + static_cast<int>(b);
            bestDistance = d;
        }
    }
    const bool wrapped = line + 1 < l.lineCount() && best == l.starts[static_cast<std::size_t>(line) + 1];
    return wrapped ? static_cast<int>(utf8::previous(t, static_cast<std::size_t>(best))) : best;
}

int textTopLineForThumb(const Object& field, int thumbTop) {
    const TextLayout l = textLayout(field);
    if (!l.hasBar) return field.topLine();
    const int travel = l.track.h - l.thumb.h;
    if (travel <= 0) return field.topLine();
    const long long offset = std::clamp(thumbTop - l.track.y, 0, travel);
    return 1 + static_cast<int>((offset * (l.lastTopLine() - 1) + travel / 2) / travel);
}

}  // namespace tabulon
