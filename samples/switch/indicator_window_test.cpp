// The indicator button in the window: mouse clicks on the view, the lamp
// checked in grabbed images.

#include <QTest>
#include <gtest/gtest.h>

#include "desktop/testing/samples_window.h"

namespace tabulon::desktop {
namespace {

QColor qcolor(Color c) { return QColor(c.r, c.g, c.b); }

TEST(IndicatorWindow, EachClickOnRecalcTogglesTheLampItShows) {
    testing::SamplesWindow w(testing::Sound::Muted, 7);
    Object& button = *w.find("diode").container();
    const struct {
        const Object* clicked;
        QColor lamp;
    } rows[] = {{nullptr, qcolor(colors::Green)},
                {&button, qcolor(colors::Red)},
                {&button, qcolor(colors::Green)},
                {&w.find("diode"), qcolor(colors::Red)}};
    for (const auto& r : rows) {
        if (r.clicked) w.click(*r.clicked);
        EXPECT_EQ(w.shown({"diode"}).front(), r.lamp);
        EXPECT_EQ(w.form->invoke(button, "getState", {}).asLogical(), r.lamp == qcolor(colors::Red));
    }
}

}  // namespace
}  // namespace tabulon::desktop
