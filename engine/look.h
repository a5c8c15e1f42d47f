#pragma once
// Short constructors for looks, so that a sample's objects read as a table.

#include "engine/object.h"

namespace tabulon {

inline Look boxLook(Color fill, FrameStyle style = FrameStyle::None, int width = 0, Color frameColor = colors::Black) {
    Look l;
    l.fill = fill;
    l.frame = Frame{style, width, frameColor};
    return l;
}

inline Look textLook(TextStyle font, Color letters, Paragraph paragraph = Paragraph::Left,
                     Color fill = colors::Transparent, Frame frame = {}) {
    Look l;
    l.fill = fill;
    l.frame = frame;
    l.font = font;
    l.textColor = letters;
    l.paragraph = paragraph;
    return l;
}

// Adds a Text with its contents in one step.
inline Object& addText(Object& into, std::string_view name, Rect r, Look look, std::string text) {
    Object& t = into.add(Kind::Text, name, r, look);
    t.setText(std::move(text));
    return t;
}

// A push button with its label text as the first child.
inline Object& addButton(Object& into, std::string_view name, Rect r, Rect labelRect, std::string label,
                         TextStyle font = TextStyle::Label, Color letters = colors::Black,
                         Paragraph paragraph = Paragraph::Centred) {
    Object& b = into.add(Kind::Button, name, r, boxLook(colors::LightGrey));
    addText(b, "", labelRect, textLook(font, letters, paragraph), std::move(label));
    return b;
}

}  // namespace tabulon
