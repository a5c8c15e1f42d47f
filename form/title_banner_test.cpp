// The title banner: its two-tone look and centerText along either axis.

#include <gtest/gtest.h>


#include "form/testing/form_fixture.h"

namespace tabulon {
namespace {

using testing::FormRun;

// The first text that reads the title is the white shadow; its container is the group.
constexpr const char* kGroup = "\"Object Control Samples\".container";

// The first group in the object tree: the banner's, on the samples page.
const Object* firstGroup(const Object& o) {
    if (o.kind() == Kind::Group) return &o;
    for (const auto& c : o.children())
        if (const Object* g = firstGroup(*c)) return g;
    return nullptr;
}

TEST(TitleBannerTest, TheShadowShowsFiveTwipsRightAndBelow) {
    FormRun run;
    const Object* found = firstGroup(run.form->page());
    ASSERT_NE(found, nullptr);
    const Object& group = *found;
    ASSERT_EQ(group.children().size(), 2u);
    const Object& shadow = *group.children()[0];
    const Object& title = *group.children()[1];
    EXPECT_EQ(shadow.text(), "Object Control Samples");
    EXPECT_EQ(title.text(), "Object Control Samples");
    EXPECT_EQ(shadow.look().textColor, colors::White);
    EXPECT_EQ(title.look().textColor, colors::Black);
    EXPECT_EQ(shadow.rect().x - title.rect().x, 5);
    EXPECT_EQ(shadow.rect().y - title.rect().y, 5);
    // Opening centred the group horizontally: (4305 - 3920) / 2, the half twip dropped.
    EXPECT_EQ(group.rect(), (Rect{192, 75, 3920, 515}));
}

TEST(TitleBannerTest, CentresAlongTheChosenAxes) {
    struct Row {
        const char* name;
        int w, h;  // the group's size before centring, at x 200, y 75 in the 4305 x 630 panel
        const char* axes;
        int x, y;
    };
    const Row rows[] = {
        {"neither axis", 3920, 515, "No, No", 200, 75},
        {"horizontally, as open does", 3920, 515, "Yes, No", 192, 75},
        {"vertically", 3920, 515, "No, Yes", 200, 57},
        {"both", 3920, 515, "Yes, Yes", 192, 57},
        {"an even difference", 3905, 515, "Yes, No", 200, 75},
        {"the container's size", 4305, 630, "Yes, Yes", 0, 0},
        {"wider than the container overhangs both sides", 4400, 515, "Yes, No", -47, 75},  // toward zero
        {"taller than the container", 3920, 701, "No, Yes", 200, -35},
    };
    for (const Row& r : rows) {
        FormRun run;
        const std::string script = std::string("call ") + kGroup + ".setPosition(200, 75, " + std::to_string(r.w) +
                                   ", " + std::to_string(r.h) + ")\ncall " + kGroup + ".centerText(" + r.axes +
                                   ")\nshow " + kGroup + ".x\nshow " + kGroup + ".y\n";
        EXPECT_EQ(run.run(script), "0 " + std::string(kGroup) + ".x = " + std::to_string(r.x) + "\n0 " + kGroup +
                                       ".y = " + std::to_string(r.y) + "\n")
            << r.name;
        EXPECT_EQ(run.status, 0) << r.name << ": " << run.err.str();
    }
}

TEST(TitleBannerTest, ANegativeSizeIsRefusedAndMovesNothing) {
    FormRun run;
    const Object* group = firstGroup(run.form->page());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(run.run(std::string("call ") + kGroup + ".setPosition(0, 0, -1, 515)\nshow " + kGroup + ".x\n"),
              "0 error erValueRange \"A size cannot be negative: -1 x 515 for " + group->describe() + "\"\n0 " +
                  std::string(kGroup) + ".x = 192\n");
}

}  // namespace
}  // namespace tabulon
