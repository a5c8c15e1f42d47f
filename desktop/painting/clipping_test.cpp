// Objects stay inside themselves as the painter draws them: a text is cut off
// at the edges of its inner area whatever its font and however many lines it
// has room for, a frame wider than half its object covers the object and no
// more, and a child is cut off at its container's edges. And the captions of
// the built-in forms, drawn so, still show whole at every zoom.

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "desktop/painting/painter.h"
#include "desktop/window/window_host.h"
#include "engine/look.h"
#include "form/catalogue_form.h"
#include "form/samples_form.h"

namespace tabulon::desktop {
namespace {

using namespace colors;

// The zooms View > Zoom offers run from 50 % to 300 %; these reach both ends and the odd steps between.
constexpr int kZooms[] = {50, 75, 100, 125, 150, 200, 300};

struct ClipCase {
    const char* name;
    // Adds the object to the page and returns it, and the area (form twips) it must stay in.
    std::function<std::pair<Object*, Rect>(Object& page)> add;
};

Rect innerOf(const Object& o) {
    const Rect a = o.absoluteRect();
    return o.innerRect().translated(a.x, a.y);
}

const ClipCase kClipCases[] = {
    {"aOneLineLabelWiderThanItsBox",
     [](Object& page) {
         Object& t = addText(page, "", {600, 600, 600, 195}, textLook(TextStyle::BoldLabel, Black, Paragraph::Centred),
                             "A caption much wider than its box");
         return std::pair{&t, innerOf(t)};
     }},
    {"aLeftAlignedLabelWiderThanItsBox",
     [](Object& page) {
         Object& t = addText(page, "", {600, 600, 600, 195}, textLook(TextStyle::Label, Black), "Wider than its box, left aligned");
         return std::pair{&t, innerOf(t)};
     }},
    {"aTitleWiderThanItsBox",
     [](Object& page) {
         Object& t = addText(page, "", {600, 600, 1500, 435}, textLook(TextStyle::Title, Black, Paragraph::Centred),
                             "Object Control Samples");
         return std::pair{&t, innerOf(t)};
     }},
    {"aLongWordInATextOfSeveralLines",
     [](Object& page) {
         Object& t = addText(page, "", {600, 600, 600, 900}, textLook(TextStyle::Label, Black),
                             "Supercalifragilisticexpialidocious words wrap");
         return std::pair{&t, innerOf(t)};
     }},
    {"aFramedTextInsideItsFrame",
     [](Object& page) {
         Object& t = addText(page, "", {600, 600, 900, 300},
                             textLook(TextStyle::BoldLabel, Red, Paragraph::Left, Transparent,
                                      Frame{FrameStyle::WideA, 30, Transparent}),
                             "Framed and far too long for it");
         return std::pair{&t, innerOf(t)};
     }},
    {"aSolidFrameThickerThanHalfItsBox",
     [](Object& page) {
         Object& b = page.add(Kind::Box, "", {600, 600, 300, 150}, boxLook(Transparent, FrameStyle::Solid, 120));
         return std::pair{&b, b.absoluteRect()};
     }},
    {"aWideFrameThickerThanHalfItsBox",
     [](Object& page) {
         Object& b = page.add(Kind::Box, "", {600, 600, 300, 150}, boxLook(Transparent, FrameStyle::WideB, 60));
         return std::pair{&b, b.absoluteRect()};
     }},
    {"aRaisedFrameThickerThanItsBox",
     [](Object& page) {
         Object& b = page.add(Kind::Box, "", {600, 600, 150, 90}, boxLook(Transparent, FrameStyle::Outside3D, 120));
         return std::pair{&b, b.absoluteRect()};
     }},
    {"aChildPastItsContainer",
     [](Object& page) {
         Object& box = page.add(Kind::Box, "", {600, 600, 600, 450}, boxLook(Transparent));
         Object& child = box.add(Kind::Box, "", {300, 225, 900, 900}, boxLook(Red, FrameStyle::Solid, 15));
         return std::pair{&child, box.absoluteRect()};
     }},
};

// Each object drawn on a plain page, at every zoom: every pixel it changes
// lies within its area, and it changes some.
TEST(Clipping, ObjectsStayInsideThemselves) {
    for (const ClipCase& c : kClipCases) {
        WindowHost host;
        Form form(host, "clip", 3000, 3000);
        form.page().setColor(White);
        const auto [object, area] = c.add(form.page());
        for (int zoom : kZooms) {
            object->setVisible(true);
            const QImage with = renderForm(form, zoom);
            object->setVisible(false);
            const QImage without = renderForm(form, zoom);
            const QRect inside = Scale(zoom).rect(area).toAlignedRect();
            int changed = 0, outside = 0;
            for (int y = 0; y < with.height(); ++y)
                for (int x = 0; x < with.width(); ++x)
                    if (with.pixel(x, y) != without.pixel(x, y)) {
                        ++changed;
                        if (!inside.contains(x, y)) ++outside;
                    }
            EXPECT_GT(changed, 0) << c.name << " at " << zoom << " %: nothing drawn";
            EXPECT_EQ(outside, 0) << c.name << " at " << zoom << " %: pixels outside " << inside.x() << ',' << inside.y()
                                  << ' ' << inside.width() << 'x' << inside.height();
        }
    }
}

void everyTextOf(const Object& o, std::vector<const Object*>& out) {
    if (!o.visible()) return;
    if (o.kind() == Kind::Text && !o.text().empty()) out.push_back(&o);
    for (const auto& c : o.children()) everyTextOf(*c, out);
}

// Captions whose stored boxes are narrower than their words in the screen's
// fonts (which stand in for the form's own, narrower faces) and still lose a
// pixel or more at their ends at some zoom, although a line a little too
// wide is narrowed and moved into its margins. None today; one that comes
// to be cut goes here, to stay in sight (and this list true).
const std::set<std::string> kCutByTheirLayout = {};

// The captions of the built-in forms show whole at every zoom: no line of
// any text reaches past its inner area, where it would be cut off.
TEST(Clipping, TheBuiltInFormsCaptionsShowWholeAtEveryZoom) {
    WindowHost host;
    QTemporaryDir dir;
    const std::unique_ptr<Form> forms[] = {buildSamplesForm(host),
                                           buildCatalogueForm(host, dir.filePath("catalogue.db").toStdString())};
    // A screen's 96 dots an inch, as the window and the screenshots draw at.
    QImage screen(1, 1, QImage::Format_RGB32);
    screen.setDotsPerMeterX(3780);
    screen.setDotsPerMeterY(3780);
    std::set<std::string> cut;
    for (const auto& form : forms) {
        form->open();
        std::vector<const Object*> texts;
        everyTextOf(form->page(), texts);
        ASSERT_FALSE(texts.empty());
        for (const Object* t : texts)
            for (int zoom : kZooms) {
                const qreal over = textOverflow(*t, Scale(zoom), &screen);
                if (over <= 0.5) continue;
                cut.insert(t->text());
                EXPECT_TRUE(kCutByTheirLayout.count(t->text()))
                    << form->title() << ": \"" << t->text() << "\" at " << zoom << " % is cut by " << over << " px";
            }
    }
    for (const std::string& caption : kCutByTheirLayout)
        EXPECT_TRUE(cut.count(caption)) << "\"" << caption << "\" shows whole now: take it off the list";
}

}  // namespace
}  // namespace tabulon::desktop
