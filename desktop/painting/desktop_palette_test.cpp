// The form draws in its own colours whatever the desktop's palette: on a dark
// or a high-contrast desktop the form looks as it does on a light one, its
// buttons keeping the face and letters the form gives them. And the key focus
// ring shows against what is behind it on every control Tab reaches, at every
// zoom, in the desktop's highlight where the desktop asks for high contrast.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "desktop/painting/painter.h"
#include "desktop/window/window_host.h"
#include "form/catalogue_form.h"
#include "form/samples_form.h"

namespace tabulon::desktop {
namespace {

// A desktop palette on the application while it lives; the one before it comes back afterwards.
class DesktopPalette {
public:
    explicit DesktopPalette(const QPalette& palette) : m_before(QApplication::palette()) { QApplication::setPalette(palette); }
    ~DesktopPalette() { QApplication::setPalette(m_before); }
    DesktopPalette(const DesktopPalette&) = delete;
    DesktopPalette& operator=(const DesktopPalette&) = delete;

private:
    QPalette m_before;
};

QPalette paletteOf(QColor window, QColor text, QColor highlight, QColor highlighted) {
    QPalette p(window, window);
    for (QPalette::ColorRole back : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
        p.setColor(back, window);
    for (QPalette::ColorRole fore : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(fore, text);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, highlighted);
    return p;
}

struct DesktopCase {
    const char* name;
    QPalette palette;
    bool highContrast;
};

// A light desktop (the style's own), a dark one as desktops ship it, and
// high-contrast ones, light on black and black on white.
std::vector<DesktopCase> desktops() {
    return {{"light", QApplication::style()->standardPalette(), false},
            {"dark", paletteOf(QColor(0x35, 0x35, 0x35), Qt::white, QColor(0x2a, 0x82, 0xda), Qt::white), false},
            {"high contrast black", paletteOf(Qt::black, Qt::white, QColor(0x1a, 0xeb, 0xff), Qt::black), true},
            {"high contrast white", paletteOf(Qt::white, Qt::black, QColor(0x37, 0x00, 0x6e), Qt::white), true}};
}

TEST(DesktopPalette, HighContrastIsToldFromThePalette) {
    for (const DesktopCase& d : desktops()) EXPECT_EQ(highContrast(d.palette), d.highContrast) << d.name;
}

int distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

QColor qcolor(Color c) { return QColor(c.r, c.g, c.b); }

void everyObjectOf(Object& o, std::vector<Object*>& out) {
    out.push_back(&o);
    for (const auto& c : o.children()) everyObjectOf(*c, out);
}

// The built-in forms look the same on every desktop, and each button shows its own face
// around its label, with the label's letters on it.
TEST(DesktopPalette, TheFormsKeepTheirOwnColoursOnAnyDesktop) {
    WindowHost host;
    QTemporaryDir dir;
    const std::unique_ptr<Form> forms[] = {buildSamplesForm(host),
                                           buildCatalogueForm(host, dir.filePath("catalogue.db").toStdString())};
    for (const auto& form : forms) {
        form->open();
        const QImage light = [&] {
            DesktopPalette desktop(QApplication::style()->standardPalette());
            return renderForm(*form);
        }();
        std::vector<Object*> objects;
        everyObjectOf(form->page(), objects);
        for (const DesktopCase& d : desktops()) {
            DesktopPalette desktop(d.palette);
            const QImage img = renderForm(*form);
            // Only a high-contrast desktop's focus ring may tell them apart.
            if (!d.highContrast || !form->keyFocus()) {
                EXPECT_TRUE(img == light) << form->title() << " on a " << d.name << " desktop differs from a light one";
            }
            const Scale s(100);
            for (const Object* b : objects) {
                if (b->kind() != Kind::Button || !b->shown()) continue;
                const QRect face = s.rect(b->absoluteRect()).toAlignedRect().adjusted(3, 3, -3, -3);
                QRegion bare(face);
                for (const auto& c : b->children()) bare -= s.rect(c->absoluteRect()).toAlignedRect();
                // The face's colour as most of it shows: the median of each channel (the style shades it).
                std::vector<int> channels[3];
                for (const QRect& r : bare)
                    for (int y = r.top(); y <= r.bottom(); ++y)
                        for (int x = r.left(); x <= r.right(); ++x) {
                            const QColor c = img.pixelColor(x, y);
                            channels[0].push_back(c.red());
                            channels[1].push_back(c.green());
                            channels[2].push_back(c.blue());
                        }
                ASSERT_FALSE(channels[0].empty()) << b->labelText();
                int median[3];
                for (int k = 0; k < 3; ++k) {
                    auto mid = channels[k].begin() + channels[k].size() / 2;
                    std::nth_element(channels[k].begin(), mid, channels[k].end());
                    median[k] = *mid;
                }
                const QColor shown(median[0], median[1], median[2]);
                EXPECT_LE(distance(shown, qcolor(b->look().fill)), 60)
                    << form->title() << ": the face of \"" << b->labelText() << "\" on a " << d.name << " desktop is "
                    << shown.name().toStdString();
                const Object* label = b->label();
                ASSERT_NE(label, nullptr) << b->labelText();
                const QRect letters = s.rect(label->absoluteRect()).toAlignedRect() & img.rect();
                bool inked = false;
                for (int y = letters.top(); y <= letters.bottom() && !inked; ++y)
                    for (int x = letters.left(); x <= letters.right() && !inked; ++x)
                        inked = distance(img.pixelColor(x, y), qcolor(label->look().textColor)) <= 60;
                EXPECT_TRUE(inked) << form->title() << ": the letters of \"" << b->labelText() << "\" on a " << d.name
                                   << " desktop";
            }
        }
    }
}

// A part of the form as the window draws it, at a zoom.
QImage renderArea(const Form& form, const Scale& s, const QRect& px) {
    QImage img(px.size(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    QPainter p(&img);
    p.translate(-px.topLeft());
    p.setClipRect(px);
    paintForm(p, form, s, s.twips(px));
    return img;
}

// The zooms the ring must show at: the smallest View > Zoom offers, the usual and a large one.
constexpr int kRingZooms[] = {50, 100, 200};
// What sets a mark apart from what is behind it, for a shape on screen (not text).
constexpr qreal kMarkContrast = 3.0;

// Each control the samples page's Tab order reaches, in that order: where the
// key focus comes to it, each side of it (a band the ring may lie in, inside
// or outside the edge) changes over a quarter of its length or more to a
// colour that stands out from the one before; on a high-contrast desktop
// the sides take the desktop's highlight as well.
TEST(DesktopPalette, TheFocusRingShowsOnEveryControlAtEveryZoom) {
    measureTextWithFonts();
    for (const DesktopCase& d : desktops()) {
        DesktopPalette desktop(d.palette);
        const QColor highlight = d.palette.color(QPalette::Highlight);
        for (int zoom : kRingZooms) {
            WindowHost host;
            const std::unique_ptr<Form> form = buildSamplesForm(host);
            form->open();
            const std::vector<Object*> stops = form->tabStops();
            ASSERT_FALSE(stops.empty());
            const Scale s(zoom);
            const int reach = static_cast<int>(std::ceil(focusRingReach(s))) + 2;
            for (Object* stop : stops) {
                const QRect r = s.rect(stop->absoluteRect()).toAlignedRect();
                const QRect area = r.adjusted(-reach - 2, -reach - 2, reach + 2, reach + 2);
                const QImage before = renderArea(*form, s, area);
                form->key(Key::Tab);
                ASSERT_EQ(form->keyFocus(), stop) << "Tab goes on in the order tabStops gives";
                const QImage after = renderArea(*form, s, area);
                const QRect local = r.translated(-area.topLeft());
                // Each side's band, from `reach` outside the edge to `reach` inside it.
                const QRect sides[] = {{local.left() - reach, local.top() - reach, local.width() + 2 * reach, 2 * reach},
                                       {local.left() - reach, local.bottom() - reach + 1, local.width() + 2 * reach, 2 * reach},
                                       {local.left() - reach, local.top() - reach, 2 * reach, local.height() + 2 * reach},
                                       {local.right() - reach + 1, local.top() - reach, 2 * reach, local.height() + 2 * reach}};
                const int lengths[] = {local.width(), local.width(), local.height(), local.height()};
                const char* sideNames[] = {"top", "bottom", "left", "right"};
                for (int side = 0; side < 4; ++side) {
                    int standsOut = 0, highlighted = 0;
                    const QRect band = sides[side] & after.rect();
                    for (int y = band.top(); y <= band.bottom(); ++y)
                        for (int x = band.left(); x <= band.right(); ++x) {
                            const QColor was = before.pixelColor(x, y), is = after.pixelColor(x, y);
                            if (contrastRatio(was, is) >= kMarkContrast) ++standsOut;
                            if (is == highlight && was != is) ++highlighted;
                        }
                    const std::string what = d.name + std::string(" desktop, ") + std::to_string(zoom) + " %, " +
                                             stop->describe() + ", " + sideNames[side] + " side";
                    EXPECT_GE(standsOut * 4, lengths[side]) << what << ": " << standsOut << " px stand out";
                    if (d.highContrast) {
                        EXPECT_GE(highlighted, lengths[side]) << what << ": " << highlighted << " px highlighted";
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tabulon::desktop
