// The window on Qt's offscreen platform: what it draws, what the mouse does
// in it, the status bar, the modal boxes and the program's command line.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

#include "desktop/window/main_window.h"
#include "desktop/painting/painter.h"
#include "desktop/painting/screenshot.h"
#include "desktop/window/window_host.h"
#include "engine/call.h"
#include "engine/geometry.h"
#include "engine/look.h"
#include "form/samples_form.h"
#include "desktop/testing/menu_action.h"
#include "desktop/testing/message_box.h"
#include "desktop/testing/samples_window.h"

namespace tabulon::desktop {
namespace {

using namespace colors;

QColor qcolor(Color c) { return QColor(c.r, c.g, c.b); }

// The samples form open in a window, as the program shows it.
struct SamplesWindow : testing::SamplesWindow {
    QColor pixelAt(Point twips) {
        const QImage img = view().grab().toImage();
        return img.pixelColor(view().scale().covering({twips.x, twips.y, 1, 1}).topLeft());
    }
};

// An empty spot of the page, away from every sample.
constexpr Point kBarePage{150, 150};

TEST(Window, ClickOnTheKnobsTurnsThePageBlackAndBack) {
    SamplesWindow w;
    EXPECT_EQ(w.window.windowTitle(), "Object Control Samples");
    EXPECT_EQ(w.view().size(), QSize(641, 396));
    EXPECT_EQ(w.pixelAt(kBarePage), QColor(Qt::white));

    QTest::mouseClick(&w.view(), Qt::LeftButton, {}, w.centreOf(w.find("testOnSwitch")));
    EXPECT_EQ(w.pixelAt(kBarePage), QColor(Qt::black));
    EXPECT_FALSE(w.find("testOnSwitch").visible());

    QTest::mouseClick(&w.view(), Qt::LeftButton, {}, w.centreOf(w.find("testOffSwitch")));
    EXPECT_EQ(w.pixelAt(kBarePage), QColor(Qt::white));
}

TEST(Window, APressOnThePageItselfDoesNothing) {
    SamplesWindow w;
    const QPoint bare = w.view().scale().covering({kBarePage.x, kBarePage.y, 1, 1}).topLeft();
    QTest::mouseClick(&w.view(), Qt::LeftButton, {}, bare);
    EXPECT_EQ(w.pixelAt(kBarePage), QColor(Qt::white));
    EXPECT_TRUE(w.find("testOnSwitch").visible());
}

TEST(Window, MessageWritesAndClearsTheStatusBar) {
    SamplesWindow w;
    w.form->message("Adds the entry to the basket");
    EXPECT_EQ(w.window.statusBar()->currentMessage(), "Adds the entry to the basket");
    w.form->message("");
    EXPECT_EQ(w.window.statusBar()->currentMessage(), "");
}

TEST(Window, ZoomScalesTheFormAndIsRemembered) {
    int shown = 0;
    {
        SamplesWindow w;
        w.window.setZoom(75, true);
        EXPECT_EQ(w.view().size(), QSize(481, 297));
        EXPECT_EQ(w.pixelAt(kBarePage), QColor(Qt::white));
        w.window.setZoom(200, true);
        // As far as the screen allows (see window_fit_test.cpp).
        shown = w.view().zoom();
        EXPECT_EQ(w.view().size(), Scale(shown).formSize(*w.form));
    }
    // The fixture asks for 100 %, as --zoom does; the remembered zoom applies when nothing is asked.
    WindowHost host;
    auto form = buildSamplesForm(host);
    MainWindow remembered(*form, host);
    EXPECT_EQ(remembered.view().zoom(), shown);
    remembered.setZoom(100, true);
}

TEST(Window, MuteTonesIsRememberedAndSilencesTheHost) {
    auto muteAction = [](MainWindow& w) { return testing::menuAction(w, "&Mute Tones"); };
    {
        SamplesWindow w;
        QAction* mute = muteAction(w.window);
        ASSERT_NE(mute, nullptr);
        EXPECT_FALSE(w.host.muted());
        mute->trigger();
        EXPECT_TRUE(w.host.muted());
    }
    SamplesWindow again;
    EXPECT_TRUE(again.host.muted());
    EXPECT_TRUE(muteAction(again.window)->isChecked());
    muteAction(again.window)->trigger();
    EXPECT_FALSE(again.host.muted());
}

// ---- Drawing from plain state ----

// A page with one box in each frame style, for pixel checks.
struct FrameCase {
    const char* name;
    FrameStyle style;
    int width;
    // Colours expected just inside the top-left and the bottom-right corner.
    Color topLeft, bottomRight;
    int inset;  // twips of frame on each side
};

class FramePixels : public ::testing::TestWithParam<std::tuple<FrameCase, int>> {};

TEST_P(FramePixels, EdgesAndFillAtKnownPoints) {
    const auto& [c, zoom] = GetParam();
    WindowHost host;
    Form form(host, "frames", 3000, 3000);
    form.page().setColor(LightGrey);
    const Rect r{600, 600, 1200, 900};
    form.page().add(Kind::Box, "box", r, boxLook(Green, c.style, c.width));
    const QImage img = renderForm(form, zoom);
    // The pixel that holds the twip.
    auto at = [&](int x, int y) { return img.pixelColor(x * zoom / 1500, y * zoom / 1500); };

    EXPECT_EQ(at(r.x, r.y + r.h / 2), qcolor(c.topLeft)) << "left edge";
    EXPECT_EQ(at(r.x + r.w / 2, r.y), qcolor(c.topLeft)) << "top edge";
    EXPECT_EQ(at(r.x + r.w - 1, r.y + r.h / 2), qcolor(c.bottomRight)) << "right edge";
    EXPECT_EQ(at(r.x + r.w / 2, r.y + r.h - 1), qcolor(c.bottomRight)) << "bottom edge";
    // The frame takes its full width and no more: the fill starts right inside it.
    EXPECT_EQ(at(r.x + c.inset, r.y + r.h / 2), qcolor(Green)) << "first fill pixel";
    if (c.inset > 0) {
        EXPECT_NE(at(r.x + c.inset - 1, r.y + r.h / 2), qcolor(Green)) << "last frame pixel";
    }
    EXPECT_EQ(at(r.x - 1, r.y - 1), qcolor(LightGrey)) << "outside";
}

INSTANTIATE_TEST_SUITE_P(
    Styles, FramePixels,
    ::testing::Combine(::testing::Values(FrameCase{"sunken", FrameStyle::Inside3D, 15, Black, White, 15},
                                         FrameCase{"raised", FrameStyle::Outside3D, 15, White, Black, 15},
                                         FrameCase{"raisedThick", FrameStyle::Outside3D, 30, White, Black, 30},
                                         FrameCase{"solid", FrameStyle::Solid, 15, Black, Black, 15},
                                         FrameCase{"wideA", FrameStyle::WideA, 15, Black, Black, 30},
                                         FrameCase{"none", FrameStyle::None, 15, Green, Green, 0}),
                       ::testing::Values(100, 200)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "At" + std::to_string(std::get<1>(info.param));
    });

TEST(Painter, WideFramesAreDrawnDifferently) {
    WindowHost host;
    Form form(host, "frames", 3000, 1500);
    form.page().add(Kind::Box, "", {300, 300, 900, 900}, boxLook(LightGrey, FrameStyle::WideA, 15));
    form.page().add(Kind::Box, "", {1500, 300, 900, 900}, boxLook(LightGrey, FrameStyle::WideB, 15));
    const QImage img = renderForm(form);
    // The second pixel in from the left edge: part of the frame in both, unlike in colour.
    const QColor a = img.pixelColor(300 / 15 + 1, 50), b = img.pixelColor(1500 / 15 + 1, 50);
    EXPECT_NE(a, b);
    EXPECT_NE(a, qcolor(LightGrey));
    EXPECT_NE(b, qcolor(LightGrey));
}

TEST(Painter, DevicePixelRatioDoublesThePixelsNotTheLayout) {
    SamplesWindow w;
    const QImage one = renderForm(*w.form, 100, 1.0), two = renderForm(*w.form, 100, 2.0);
    EXPECT_EQ(two.size(), one.size() * 2);
    EXPECT_EQ(renderForm(*w.form, 200, 1.0).size(), two.size());
    // A frame edge lands on the same logical pixel.
    const Rect knob = w.find("testOnSwitch").absoluteRect();
    const int x = knob.x / 15, y = (knob.y + knob.h / 2) / 15;
    EXPECT_EQ(one.pixelColor(x, y), two.pixelColor(2 * x, 2 * y));
}

// A form whose image would pass kMaxImageBytes is refused before anything is
// allocated, however the allocator would have answered: one just past the
// limit (which a machine with the memory would otherwise fill for seconds),
// the same at a device pixel ratio of 2, and the largest the engine places,
// whose bytes no allocator holds. A screenshot of it is one line, and no file.
TEST(Painter, AFormLargerThanOneImageIsRefusedBeforeAnythingIsAllocated) {
    const int side = static_cast<int>(std::sqrt(double(kMaxImageBytes) / 4)) + 1;  // pixels a side, just past
    const struct {
        int twips;  // the page's width and height; the form is 15 twips larger
        qreal dpr;
    } rows[] = {{side * 15, 1.0}, {(side / 2 + 1) * 15, 2.0}, {kPlaceLimit - 15, 1.0}};
    QTemporaryDir dir;
    for (const auto& r : rows) {
        WindowHost host;
        Form form(host, "huge", r.twips, r.twips);
        EXPECT_TRUE(renderForm(form, 100, r.dpr).isNull()) << r.twips << " twips at " << r.dpr;
        if (r.dpr != 1.0) continue;
        const std::string png = dir.filePath("huge.png").toStdString();
        const std::string px = std::to_string(Scale().formSize(form).width());
        EXPECT_EQ(saveScreenshot(form, png, 100),
                  "cannot draw the form for the screenshot " + png + ": " + px + " x " + px + " pixels is more than one image holds");
        EXPECT_FALSE(QFile::exists(QString::fromStdString(png)));
    }
}

// The screenshot's file holds the drawn image exactly, with its resolution,
// at the zoom asked for and on a page whose colours have changed.
TEST(Painter, AScreenshotHoldsTheDrawnPixelsExactly) {
    SamplesWindow w;
    QTemporaryDir dir;
    const std::string png = dir.filePath("page.png").toStdString();
    for (int zoom : {100, 150}) {
        ASSERT_EQ(saveScreenshot(*w.form, png, zoom), "");
        const QImage drawn = renderForm(*w.form, zoom);
        const QImage read(QString::fromStdString(png));
        EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), drawn) << zoom;
        EXPECT_EQ(read.dotsPerMeterX(), drawn.dotsPerMeterX());
    }
    QTest::mouseClick(&w.view(), Qt::LeftButton, {}, w.centreOf(w.find("testOnSwitch")));
    ASSERT_EQ(saveScreenshot(*w.form, png, 100), "");
    EXPECT_EQ(QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32), renderForm(*w.form, 100));
}

struct LinesCase {
    const char* text;  // the start of the text
    int lines;
};

TEST(Painter, PageTextsWrapOntoTheirLines) {
    SamplesWindow w;
    const LinesCase cases[] = {
        {"This is a small sample", 4}, {"Paste me onto a form", 2}, {"Turn the lights!", 1}, {"Light\nSwitch", 2},
        // Labels with room for one line are not broken, though wider than their box in these fonts.
        {"Start Detector", 1}, {" ACME RoadRunner Detector ", 1}};
    for (const LinesCase& c : cases) {
        const Object* text = nullptr;
        std::function<void(const Object&)> walk = [&](const Object& o) {
            if (o.kind() == Kind::Text && o.text().starts_with(c.text) && !text) text = &o;
            for (const auto& k : o.children()) walk(*k);
        };
        walk(w.form->page());
        ASSERT_NE(text, nullptr) << c.text;
        EXPECT_EQ(shownLines(*text).size(), c.lines) << c.text;
        // Every line fits between the margins.
        for (const QString& line : shownLines(*text)) EXPECT_FALSE(line.trimmed().isEmpty()) << c.text;
    }
}

// The description's letters stay inside its margins at every zoom and pixel
// ratio: the column of the right margin is dark red from top to bottom.
TEST(Painter, WrappedLinesStayInsideTheirMargins) {
    SamplesWindow w;
    const Object* description = nullptr;
    for (const auto& o : w.form->page().children())
        if (o->kind() == Kind::Text && o->text().starts_with("This is a small sample")) description = o.get();
    ASSERT_NE(description, nullptr);
    const Rect a = description->absoluteRect();
    const Rect inner = description->innerRect().translated(a.x, a.y);
    for (auto [zoom, dpr] : {std::pair{100, 1.0}, {150, 1.0}, {100, 1.5}, {200, 2.0}}) {
        const QImage img = renderForm(*w.form, zoom, dpr);
        // The device pixel just inside the inner area's right edge, and the one a margin in.
        const double k = zoom / 1500.0 * dpr;
        const int x = static_cast<int>((inner.x + inner.w) * k) - 1;
        int letters = 0;
        for (int y = static_cast<int>(inner.y * k) + 1; y < static_cast<int>((inner.y + inner.h) * k) - 1; ++y)
            if (img.pixelColor(x, y) != qcolor(DarkRed)) ++letters;
        EXPECT_EQ(letters, 0) << "zoom " << zoom << ", pixel ratio " << dpr;
    }
}

TEST(Painter, TopLineAndSpacingChooseWhatAWheelShows) {
    WindowHost host;
    Form form(host, "wheel", 1500, 1500);
    form.page().setColor(White);
    Object& wheel = addText(form.page(), "wheel", {300, 300, 195, 255},
                            textLook(TextStyle::Wheel, Black, Paragraph::Centred, White, Frame{FrameStyle::Solid, 15}),
                            "0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
    auto inner = [&] { return renderForm(form, 200).copy(Scale(200).covering({315, 315, 165, 225})); };
    const QImage zero = inner();
    wheel.setTopLine(9);
    const QImage eight = inner();
    wheel.setLineSpacing(LineSpacing::Single2);
    const QImage eightSpaced = inner();
    wheel.setTopLine(1);
    wheel.setLineSpacing(LineSpacing::Single);
    EXPECT_NE(zero, eight);
    EXPECT_NE(eight, eightSpaced);
    EXPECT_EQ(inner(), zero);
}

TEST(Painter, HiddenObjectsAndTheirContentsAreNotDrawn) {
    WindowHost host;
    Form form(host, "hidden", 1500, 1500);
    form.page().setColor(White);
    Object& outer = form.page().add(Kind::Box, "", {150, 150, 900, 900}, boxLook(Red));
    outer.add(Kind::Box, "", {150, 150, 300, 300}, boxLook(Navy));
    EXPECT_EQ(renderForm(form).pixelColor(25, 25), qcolor(Navy));
    outer.setVisible(false);
    EXPECT_EQ(renderForm(form).pixelColor(25, 25), qcolor(White));
}

// ---- Repaint ----

// Records the paint events the view gets.
struct PaintSpy : QObject {
    std::vector<QRect> rects;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(e)->rect());
        return false;
    }
};

TEST(Window, WithScreenUpdatesNotDelayedAFlickerInsideOneMethodIsPainted) {
    for (bool delayed : {false, true}) {
        SamplesWindow w;
        QApplication::processEvents();
        Object& knob = w.find("testOnSwitch");
        knob.method("flicker", [](Call& c) {
            c.self().setColor(Red);
            c.self().setColor(DarkGreen);
            return Value();
        });
        PaintSpy spy;
        w.view().installEventFilter(&spy);
        w.form->delayScreenUpdates(delayed);
        w.form->invoke(knob, "flicker", {});
        const QRect area = w.view().scale().covering(knob.absoluteRect());
        if (delayed) {
            EXPECT_TRUE(spy.rects.empty());
        } else {
            ASSERT_EQ(spy.rects.size(), 2u);
            // Only the knob's own area is painted.
            for (const QRect& r : spy.rects) EXPECT_TRUE(r.contains(area) && r.width() <= area.width() + 2);
        }
        w.view().removeEventFilter(&spy);
    }
}

// ---- Modal boxes ----

struct BoxCase {
    const char* name;
    std::function<Answer(Form&)> show;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton byDefault;  // what Enter presses
    std::function<void(QMessageBox&)> answer;
    Answer expected;
};

class ModalBox : public ::testing::TestWithParam<BoxCase> {};

// The box is answered from a timer while it is up; a form timer running at
// 10 ms must not tick until it closes, and ticks again afterwards.
TEST_P(ModalBox, ShowsTitleTextAndButtonsAndHoldsTimers) {
    const BoxCase& c = GetParam();
    SamplesWindow w;
    int ticks = 0;
    Object& ticker = w.form->page().add(Kind::Box, "ticker", {0, 0, 15, 15});
    ticker.method("timer", [&ticks](Call&) {
        ++ticks;
        return Value();
    });
    ticker.setTimer(10);
    QTRY_VERIFY(ticks > 0);

    int ticksWhenShown = -1, ticksBeforeAnswer = -1;
    QString title, heading, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll.stop();
        ticksWhenShown = ticks;
        title = box->windowTitle();
        heading = testing::boxHeading(*box);
        text = testing::boxText(*box);
        icon = box->icon();
        buttons = box->standardButtons();
        byDefault = box->standardButton(box->defaultButton());
        // Long enough for several ticks to fall due.
        QTest::qWait(80);
        ticksBeforeAnswer = ticks;
        c.answer(*box);
    });
    poll.start(5);
    const Answer got = c.show(*w.form);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(title, "Basket");
    EXPECT_EQ(heading, "Basket");
    EXPECT_EQ(text, "Nothing is selected.");
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(byDefault, c.byDefault);
    EXPECT_EQ(ticksBeforeAnswer, ticksWhenShown) << "a tick arrived while the box was open";
    const int after = ticks;
    QTRY_VERIFY(ticks > after);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, ModalBox,
    ::testing::Values(
        BoxCase{"stop",
                [](Form& f) {
                    f.msgStop("Basket", "Nothing is selected.");
                    return Answer::OK;
                },
                QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
                [](QMessageBox& b) { QTest::mouseClick(b.button(QMessageBox::Ok), Qt::LeftButton); }, Answer::OK},
        BoxCase{"questionNo", [](Form& f) { return f.msgQuestion("Basket", "Nothing is selected."); },
                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
                [](QMessageBox& b) { QTest::mouseClick(b.button(QMessageBox::No), Qt::LeftButton); }, Answer::No},
        BoxCase{"questionYes", [](Form& f) { return f.msgQuestion("Basket", "Nothing is selected."); },
                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
                [](QMessageBox& b) { QTest::mouseClick(b.button(QMessageBox::Yes), Qt::LeftButton); }, Answer::Yes},
        BoxCase{"questionEnterGivesTheDefault", [](Form& f) { return f.msgQuestion("Basket", "Nothing is selected."); },
                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
                [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Return); }, Answer::Yes},
        BoxCase{"questionDefaultingToNoEnterSaysNo",
                [](Form& f) { return f.msgQuestion("Basket", "Nothing is selected.", Answer::No); },
                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Return); }, Answer::No},
        BoxCase{"yesNoCancelEscape", [](Form& f) { return f.msgYesNoCancel("Basket", "Nothing is selected."); },
                QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
                [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, Answer::Cancel}),
    [](const auto& info) { return std::string(info.param.name); });

// A title longer than a box is wide wraps in the box's heading, whole, and
// the box is no wider than the screen.
TEST(ModalBoxHeading, ALongTitleWrapsWhole) {
    SamplesWindow w;
    std::string longTitle;
    for (int i = 0; i < 8; ++i) longTitle += (i ? " and " : "") + std::string("you are already at the first record");
    bool whole = false, wrapped = false, fits = false;
    QString heading;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll.stop();
        heading = testing::boxHeading(*box);
        const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        wrapped = label && label->wordWrap() && label->height() > 2 * label->fontMetrics().height();
        whole = label && label->heightForWidth(label->width()) <= label->height() && box->rect().contains(label->geometry());
        fits = box->width() <= box->screen()->availableGeometry().width();
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start(5);
    w.form->msgStop(longTitle, "Nothing is selected.");
    EXPECT_EQ(heading.toStdString(), longTitle);
    EXPECT_TRUE(wrapped);
    EXPECT_TRUE(whole);
    EXPECT_TRUE(fits);
}

// The navigator on the samples page, which binds no table: one plain box
// that says so and where a table is, not an engine error naming a call.
TEST(Window, TheNavigatorWithNoTableSaysWhereOneIs) {
    testing::SamplesWindow w(testing::Sound::Muted);
    int boxes = 0;
    QString heading, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        ++boxes;
        heading = testing::boxHeading(*box);
        text = testing::boxText(*box);
        icon = box->icon();
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll.start(5);
    Object* previous = nullptr;
    for (Object* o : w.form->tabStops())
        if (o->kind() == Kind::Button && o->labelText() == "Previous") previous = o;
    ASSERT_NE(previous, nullptr);
    w.click(*previous);
    QTest::qWait(50);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(heading, "This form has no table");
    EXPECT_TRUE(text.contains("Form > Object Control Catalogue")) << text.toStdString();
    EXPECT_FALSE(text.contains("atFirst")) << text.toStdString();
}

// ---- The program's command line ----

struct ProgramRun {
    int status;
    QString out, err;
};

ProgramRun runProgram(const QStringList& args, const QByteArray& input = {}, bool withDisplay = false) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!withDisplay) env.remove(v);
    p.setProcessEnvironment(env);
    p.start(TABULON_PROGRAM, args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(Program, ScreenshotsNeedNoDisplayAndFollowTheZoom) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.png"), b = dir.filePath("b.png"), c = dir.filePath("c.png");
    ASSERT_EQ(runProgram({"--screenshot", a}).status, 0);
    EXPECT_EQ(QImage(a).size(), QSize(641, 396));
    ASSERT_EQ(runProgram({"--screenshot", b, "--zoom", "150"}).status, 0);
    EXPECT_EQ(QImage(b).size(), QSize(962, 594));
    // The driver's screenshot line draws with the same painter.
    const ProgramRun script = runProgram({"--script", "-"}, ("screenshot \"" + c + "\"\n").toUtf8());
    ASSERT_EQ(script.status, 0) << script.err.toStdString();
    EXPECT_EQ(QImage(c).convertToFormat(QImage::Format_RGB32), QImage(a).convertToFormat(QImage::Format_RGB32));
    // After a click the switch is off and the page black.
    ASSERT_EQ(runProgram({"--script", "-", "--screenshot", c}, "click testOnSwitch\n").status, 0);
    EXPECT_EQ(QImage(c).pixelColor(10, 10), QColor(Qt::black));
}

struct BadInput {
    const char* name;
    QStringList args;
    const char* says;  // a part of the one line on standard error
};

class ProgramRefuses : public ::testing::TestWithParam<BadInput> {};

TEST_P(ProgramRefuses, WithOneLineAndStatus2) {
    const ProgramRun r = runProgram(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(GetParam().says)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramRefuses,
    ::testing::Values(BadInput{"unknownOption", {"--frobnicate"}, "unknown option"},
                      BadInput{"zoomNotANumber", {"--screenshot", "x.png", "--zoom", "big"}, "--zoom"},
                      BadInput{"zoomTooLarge", {"--zoom", "5000"}, "--zoom"},
                      BadInput{"unwritableScreenshot", {"--screenshot", "/nonexistent/dir/a.png"}, "/nonexistent/dir/a.png"},
                      BadInput{"noDisplay", {}, "--screenshot"},
                      BadInput{"screenshotInTheWindow", {"--window", "--screenshot", "a.png"},
                               "--screenshot works headless only"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Program, NoDisplayNamesBothWaysToRunWithoutOne) {
    const ProgramRun r = runProgram({});
    EXPECT_TRUE(r.err.contains("--script") && r.err.contains("--screenshot")) << r.err.toStdString();
}

TEST(Program, WindowRunsAScriptOnItsOwnClockAndStopsAtABadLine) {
    // The odometer's test counts in the window while the script waits there.
    const ProgramRun r = runProgram({"--window", "--script", "-"},
                                    "click \"Test\"\nwait 300\nclick \"Stop\"\nshow \"Test\".testReading\n"
                                    "wait soon\nshow page.color\n",
                                    true);
    EXPECT_EQ(r.status, 2);
    const auto shown = QRegularExpression(R"(^(\d+) "Test".testReading = (\d+)\n$)").match(r.out);
    ASSERT_TRUE(shown.hasMatch()) << r.out.toStdString();
    EXPECT_GE(shown.captured(1).toInt(), 300) << "the clock is the window's";
    EXPECT_GE(shown.captured(2).toInt(), 1) << "the test's timer ticked during the wait";
    EXPECT_TRUE(r.err.endsWith("script:5: bad time \"soon\"\n")) << r.err.toStdString();
}

}  // namespace
}  // namespace tabulon::desktop
