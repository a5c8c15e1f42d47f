// The indicator button in the window: mouse clicks on the view, the lamp
// checked in pictures of the window.

#include <gtest/gtest.h>

#include "desktop/testing/window_under_test.h"

namespace tabulon::desktop {
namespace {

TEST(IndicatorWindow, EachClickOnRecalcTogglesTheLampItShows) {
    testing::WindowUnderTest w(testing::Sound::Muted, 7);
    Object& button = *w.find("diode").container();
    const struct {
        const Object* clicked;
        Color lamp;
    } rows[] = {{nullptr, colors::Green}, {&button, colors::Red}, {&button, colors::Green}, {&w.find("diode"), colors::Red}};
    for (const auto& r : rows) {
        if (r.clicked) w.click(*r.clicked);
        EXPECT_EQ(w.coloursOf({"diode"}).front(), r.lamp);
        EXPECT_EQ(w.form().invoke(button, "getState", {}).asLogical(), r.lamp == colors::Red);
    }
}

}  // namespace
}  // namespace tabulon::desktop
