// The title banner: a black title over a white copy 5 twips right and below,
// in a group that centres itself in its container.

#include "form/title_banner.h"

#include "engine/call.h"
#include "engine/look.h"

namespace tabulon {

using namespace colors;

namespace {

// Centres self in its container along the chosen axes. Positions are relative
// to the container, so only its width and height count. Each half is stored
// in a LongInt, which drops the half twip of an odd difference toward zero.
void centerText(Call& c) {
    const bool horz = c.argLogical(0), vert = c.argLogical(1);
    const Position p = getPosition(c.self());
    const Position box = getPosition(c.container());
    const std::int32_t x = horz ? LongInt((box.w - p.w) / 2.0) : p.x;
    const std::int32_t y = vert ? LongInt((box.h - p.h) / 2.0) : p.y;
    setPosition(c.self(), x, y, p.w, p.h);
}

}  // namespace

Object& addTitleBanner(Object& into, Point at, const std::string& text) {
    Object& frame = into.add(Kind::Box, "", {at.x, at.y, 4515, 840}, boxLook(Transparent, FrameStyle::Outside3D, 30));
    Object& panel = frame.add(Kind::Box, "", {105, 90, 4305, 630}, boxLook(Transparent, FrameStyle::Inside3D, 15));
    Object& group = panel.add(Kind::Group, "", {200, 75, 3920, 515});
    addText(group, "", {20, 20, 3840, 435}, textLook(TextStyle::Title, White, Paragraph::Centred), text);
    addText(group, "", {15, 15, 3840, 435}, textLook(TextStyle::Title, Black, Paragraph::Centred), text);

    group.method("centerText", {{"centerHorz", Type::Logical}, {"centerVert", Type::Logical}}, [](Call& c) {
        centerText(c);
        return Value();
    });
    group.method("open", [](Call& c) { return c.call("centerText", {Value(true), Value(false)}); });
    return frame;
}

}  // namespace tabulon
