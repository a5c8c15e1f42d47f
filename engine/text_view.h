#pragma once
// How a multi-line field lays out its text: its paragraphs broken into lines
// at word boundaries to fit between its margins, the lines it shows from its
// top line on, and a scroll bar where the lines are more than it shows. The
// engine moves the cursor, scrolls and hit-tests the bar with it and the
// painter draws with it, so both agree on where each line, each character
// and each part of the bar is. Lines are measured in twips by the screen's
// fonts, through the TextMeasure the desktop installs; headless, by an
// estimate of each character's width.
//
//   change                          | top line shown
//   --------------------------------+---------------------------------------
//   setValue (a record move, code)  | the first
//   typing, a cursor move, an undo  | as it was, or the least scroll that
//                                   | shows the cursor's line
//   PageUp / PageDown               | a page up or down, the cursor with it
//   the wheel, the bar              | as they scroll it; the cursor stays
//   a text grown shorter            | no later than shows a full page

#include <string_view>
#include <vector>

#include "engine/list_view.h"
#include "engine/object.h"

namespace tabulon {

class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // The width of `line` (no line break in it) in twips.
    virtual double width(std::string_view line, TextStyle style) const = 0;
    // Where each line of `text` starts, in bytes (the first at 0), when each
    // paragraph is broken at word boundaries to fit `width` twips; a word
    // wider than that is broken where it must be.
    virtual std::vector<int> lineStarts(std::string_view text, TextStyle style, int width) const = 0;
};

// The measure every layout uses from now on; null for the estimate. The
// desktop sets its fonts' once, before any form is shown.
void setTextMeasure(const TextMeasure* measure);
const TextMeasure& textMeasure();

// Everything in twips relative to the field's own top-left corner.
struct TextLayout {
    Rect lines;           // where the lines are drawn: the inner area less the margins and the bar
    int lineHeight = 0;   // one line in the field's font
    int shown = 1;        // lines that fit, at least one
    int top = 1;          // the first line shown (1-based): the field's top line, no later than shows a full page
    std::vector<int> starts;  // each line's first byte; at least one line
    bool hasBar = false;      // only when the lines overflow
    Rect bar, up, down, track, thumb;

    int lineCount() const { return static_cast<int>(starts.size()); }
    int lastTopLine() const { return std::max(1, lineCount() - shown + 1); }  // 1-based
    // The line (0-based) the cursor at byte `at` stands on: a place where a
    // wrapped line ends and the next begins is the next one's start.
    int lineOf(int at) const;
    // The bytes of line `i` without its line break: [begin, end).
    std::pair<int, int> lineBytes(const std::string& text, int i) const;
};

// The layout of a multi-line field's text as it stands, from its top line.
TextLayout textLayout(const Object& field);

// The place in line `line` (0-based) of the field's text nearest `x` twips
// from the lines' left edge, between two characters.
int placeInLine(const Object& field, const TextLayout& l, int line, double x);
// How far from the lines' left edge the place `at` in its line lies, in twips.
double placeX(const Object& field, const TextLayout& l, int at);

// The first line shown for the bar's thumb at `thumbTop` (a y in the field).
int textTopLineForThumb(const Object& field, int thumbTop);

}  // namespace tabulon
