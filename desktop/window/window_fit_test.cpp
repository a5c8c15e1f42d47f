// The window fits its screen: a zoom chosen stands, the window with its
// status line lies inside the screen's available area and scrolls what does
// not fit, with the inspector docked too and at any device pixel ratio; with
// no zoom chosen the window opens at the largest up to 100 % that fits; the
// zoom keys step through the View menu's zooms; a window smaller than the
// form scrolls and keeps the key focus in sight; a saved geometry larger
// than the screen is put back inside it. The same tests run again on
// virtual X displays of 1024 x 600 and 1920 x 1080.

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/window/main_window.h"
#include "desktop/settings/settings.h"
#include "desktop/testing/menu_action.h"
#include "desktop/testing/samples_window.h"
#include "desktop/window/window_fit.h"
#include "desktop/window/window_host.h"
#include "form/samples_form.h"

namespace tabulon::desktop {
namespace {

using testing::menuAction;

QString zoomMenuTitle(QMainWindow& w) {
    for (QMenu* m : w.findChildren<QMenu*>())
        if (m->title().startsWith("&Zoom")) return m->title();
    return {};
}

// The window's place with its frame, and its status line, lie inside the screen's available area.
bool onScreen(const QMainWindow& w) {
    const QRect available = w.screen()->availableGeometry();
    const QStatusBar* status = w.statusBar();
    return available.contains(w.frameGeometry()) &&
           available.contains(QRect(status->mapToGlobal(QPoint(0, 0)), status->size()));
}

// A form window built for a zoom, as the program opens one, with the
// inspector only where the test asks for it.
struct FitWindow {
    struct NoInspector {
        NoInspector() { Settings::current().setInspectorShown(false); }
        ~NoInspector() { Settings::current().setInspectorShown(false); }
    } noInspector;
    WindowHost host;
    std::unique_ptr<Form> form = buildSamplesForm(host);
    MainWindow window;
    FitWindow(std::optional<int> zoom, testing::Dock dock) : window(*form, host, zoom) {
        form->open();
        if (dock == testing::Dock::Inspector) window.showInspector(true);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
    }
    int zoom() { return window.view().zoom(); }
    // Shown, the window fits again once its frame is known.
    void settle() { QTest::qWait(20); }
    // Whether the window at the zoom in force, one step of 1 % larger, would still fit its screen.
    bool oneMoreFits() {
        const QSize around = window.frameGeometry().size() - window.view().size();
        const QSize larger = Scale(zoom() + 1).formSize(*form) + around;
        const QSize room = window.screen()->availableGeometry().size();
        return larger.width() <= room.width() && larger.height() <= room.height();
    }
};

QScrollArea& scrollArea(MainWindow& w) { return *qobject_cast<QScrollArea*>(w.centralWidget()); }

TEST(WindowFit, AChosenZoomStandsAndWhatDoesNotFitScrolls) {
    for (const testing::Dock dock : {testing::Dock::None, testing::Dock::Inspector})
        for (const int wanted : kZoomSteps) {
            const std::string what = std::to_string(wanted) + " %" + (dock == testing::Dock::Inspector ? " with the inspector" : "");
            FitWindow w(wanted, dock);
            EXPECT_TRUE(onScreen(w.window)) << what << ": " << w.window.frameGeometry().width() << " x "
                                            << w.window.frameGeometry().height();
            EXPECT_EQ(w.zoom(), wanted) << what;
            EXPECT_EQ(zoomMenuTitle(w.window), QString("&Zoom (%1 %)").arg(wanted)) << what;
            // All of the form is reachable: shown whole, or scrolled to.
            QScrollArea& scroll = scrollArea(w.window);
            const QSize form = w.window.view().size();
            const QSize seen = scroll.viewport()->size();
            EXPECT_EQ(scroll.horizontalScrollBar()->maximum(), std::max(0, form.width() - seen.width())) << what;
            EXPECT_EQ(scroll.verticalScrollBar()->maximum(), std::max(0, form.height() - seen.height())) << what;
            // A resize, smaller and back, leaves the zoom as it was chosen.
            w.window.resize(w.window.width() / 2, w.window.height() / 2);
            w.settle();
            w.window.resize(w.window.width() * 2, w.window.height() * 2);
            w.settle();
            EXPECT_EQ(w.zoom(), wanted) << what << " after a resize";
        }
}

// With no zoom given nor remembered, the window opens at the largest zoom up
// to 100 % at which the whole form shows; once one is chosen it stands.
TEST(WindowFit, WithNoZoomChosenTheWindowOpensAtTheLargestThatFits) {
    QSettings().remove("view/zoom");
    Settings::reload();
    ASSERT_FALSE(Settings::current().zoomChosen());
    {
        FitWindow w(std::nullopt, testing::Dock::None);
        EXPECT_TRUE(onScreen(w.window));
        EXPECT_LE(w.zoom(), Settings::kDefaultZoom);
        if (w.zoom() < Settings::kDefaultZoom) {
            EXPECT_FALSE(w.oneMoreFits()) << "shown at " << w.zoom() << " %";
        }
        EXPECT_EQ(scrollArea(w.window).verticalScrollBar()->maximum(), 0);
        EXPECT_FALSE(Settings::current().zoomChosen()) << "a fit is no choice";
        menuAction(w.window, "&Actual Size")->trigger();
        EXPECT_EQ(w.zoom(), 100);
    }
    ASSERT_TRUE(Settings::current().zoomChosen());
    FitWindow again(std::nullopt, testing::Dock::None);
    EXPECT_EQ(again.zoom(), 100) << "the zoom chosen last time stands";
    EXPECT_TRUE(onScreen(again.window));
}

// The window tests again on real X displays of a small and a large screen.
TEST(WindowFit, OnVirtualXDisplays) {
    if (qEnvironmentVariableIsSet("TABULON_FIT_UNDER_XVFB")) GTEST_SKIP() << "already under Xvfb";
    for (const char* screen : {"1024x600x24", "1920x1080x24"}) {
        QTemporaryDir dir;
        QProcess xvfb;
        xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The server picks a free display and writes its number on standard output.
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
        ASSERT_TRUE(xvfb.waitForStarted(10000)) << "Xvfb could not be started: " << xvfb.errorString().toStdString();
        QByteArray display;
        while (!display.contains('\n') && xvfb.waitForReadyRead(10000)) display += xvfb.readAllStandardOutput();
        ASSERT_TRUE(display.contains('\n')) << "Xvfb gave no display number for a screen of " << screen;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", ":" + QString::fromLatin1(display.trimmed()));
        env.insert("TABULON_FIT_UNDER_XVFB", screen);
        env.insert("TABULON_FIT_AT_RATIO", "1");
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=WindowFit.*"});
        ASSERT_TRUE(p.waitForFinished(240000)) << screen;
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitCode(), 0) << screen << ":\n" << out.toStdString();
        EXPECT_FALSE(out.contains("FAILED")) << out.toStdString();
        xvfb.terminate();
        xvfb.waitForFinished(10000);
    }
}

// The same at a device pixel ratio of 2: this test again in a process of its
// own on a screen of 2560 x 1600 pixels at a ratio of 2 (1280 x 800 logical
// pixels).
TEST(WindowFit, AtADevicePixelRatioOfTwoToo) {
    if (qEnvironmentVariableIsSet("TABULON_FIT_AT_RATIO")) GTEST_SKIP() << "already at the ratio";
    QTemporaryDir dir;
    QFile screen(dir.filePath("screen.json"));
    ASSERT_TRUE(screen.open(QIODevice::WriteOnly));
    screen.write(R"({"screens": [{"name": "retina", "x": 0, "y": 0, "width": 1280, "height": 800,
                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}]})");
    screen.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.fileName());
    env.insert("TABULON_FIT_AT_RATIO", "2");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QCoreApplication::applicationFilePath(),
            {"--gtest_filter=WindowFit.AChosenZoomStandsAndWhatDoesNotFitScrolls:WindowFit.RatioInForce"});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 2 tests")) << out.toStdString();
}

TEST(WindowFit, RatioInForce) {
    FitWindow w(100, testing::Dock::None);
    const QByteArray ratio = qgetenv("TABULON_FIT_AT_RATIO");
    EXPECT_EQ(w.window.devicePixelRatioF(), ratio.isEmpty() ? 1.0 : ratio.toDouble());
    EXPECT_EQ(w.window.view().scale().devicePixelRatio(), w.window.devicePixelRatioF());
}

// Zoom In and Zoom Out step through the View menu's zooms from the one in
// force, as far as the screen allows; Actual Size is 100 %; Zoom to Fit is
// the largest the screen allows, and is what the next run asks for.
TEST(WindowFit, ZoomKeysStepThroughTheZooms) {
    FitWindow w(100, testing::Dock::None);
    struct Key {
        const char* action;
        QKeySequence shortcut;
    };
    const Key keys[] = {{"Zoom &In", QKeySequence(Qt::CTRL | Qt::Key_Equal)},
                        {"Zoom &Out", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
                        {"&Actual Size", QKeySequence(Qt::CTRL | Qt::Key_0)}};
    for (const Key& k : keys) {
        QAction* a = menuAction(w.window, k.action);
        ASSERT_NE(a, nullptr) << k.action;
        EXPECT_TRUE(a->shortcuts().contains(k.shortcut)) << k.action;
    }
    const auto at = std::find(std::begin(kZoomSteps), std::end(kZoomSteps), 100);
    ASSERT_NE(at, std::begin(kZoomSteps));
    menuAction(w.window, "Zoom &Out")->trigger();
    EXPECT_EQ(w.zoom(), *(at - 1));
    menuAction(w.window, "Zoom &Out")->trigger();
    EXPECT_EQ(w.zoom(), *(at - 2));
    menuAction(w.window, "&Actual Size")->trigger();
    EXPECT_EQ(w.zoom(), 100);
    for (int i = 0; i < 8; ++i) menuAction(w.window, "Zoom &In")->trigger();
    EXPECT_EQ(w.zoom(), *std::max_element(std::begin(kZoomSteps), std::end(kZoomSteps)));
    EXPECT_TRUE(onScreen(w.window));

    menuAction(w.window, "&Actual Size")->trigger();
    menuAction(w.window, "Zoom to &Fit")->trigger();
    EXPECT_TRUE(onScreen(w.window));
    EXPECT_FALSE(w.oneMoreFits());
    EXPECT_EQ(Settings::current().zoom(), w.zoom());
    menuAction(w.window, "&Actual Size")->trigger();
}

// A window made smaller than the form scrolls to all of it, and Tab brings
// each stop into sight.
TEST(WindowFit, ASmallWindowScrollsToTheKeyFocus) {
    FitWindow w(100, testing::Dock::None);
    w.window.resize(200, 150);
    QTest::qWait(50);
    auto* scroll = qobject_cast<QScrollArea*>(w.window.centralWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    const std::vector<Object*> stops = w.form->tabStops();
    ASSERT_FALSE(stops.empty());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        QTest::keyClick(&w.window.view(), Qt::Key_Tab);
        ASSERT_EQ(w.form->keyFocus(), stops[i]);
        const QRect stop = w.window.view().scale().covering(stops[i]->absoluteRect());
        const QRect seen(w.window.view().mapFrom(scroll->viewport(), QPoint(0, 0)), scroll->viewport()->size());
        // Its top-left corner, and as much of it as the window has room for, with a margin of a few pixels.
        const QRect shown = seen.intersected(stop);
        EXPECT_TRUE(seen.contains(stop.topLeft()) && shown.width() >= std::min(stop.width(), seen.width() - 16) &&
                    shown.height() >= std::min(stop.height(), seen.height() - 16))
            << stops[i]->describe() << " at " << stop.x() << "," << stop.y() << ", seen from " << seen.x() << "," << seen.y();
    }
}

// A geometry as QWidget::saveGeometry writes it (version 3), of any size.
QByteArray savedGeometry(const QRect& r) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_0);
    s << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << r << r << qint32(0) << quint8(0) << quint8(0)
      << qint32(r.width()) << r;
    return out;
}

TEST(WindowFit, ASavedGeometryLargerThanTheScreenIsPutBackInsideIt) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect rows[] = {
        {0, 0, 2147483000, 2147483000},
        {-5000, -5000, 3 * screen.width(), 3 * screen.height()},
        {screen.right() - 10, screen.bottom() - 10, 400, 300},
        {100000, 100000, 400, 300},
    };
    for (const QRect& saved : rows) {
        {
            WindowHost host;
            auto form = buildSamplesForm(host);
            Settings::current().setGeometry(QString::fromStdString(form->title()), savedGeometry(saved));
        }
        FitWindow w(100, testing::Dock::None);
        EXPECT_TRUE(onScreen(w.window)) << saved.x() << "," << saved.y() << " " << saved.width() << " x " << saved.height()
                                        << " became " << w.window.frameGeometry().x() << "," << w.window.frameGeometry().y()
                                        << " " << w.window.frameGeometry().width() << " x "
                                        << w.window.frameGeometry().height();
        w.window.close();
    }
    QSettings().remove("geometry");
}

TEST(WindowFit, KeptInsideMovesAndShrinksAsLittleAsNeeds) {
    const QRect screen(0, 0, 1000, 800);
    const struct {
        QRect in, out;
    } rows[] = {
        {{10, 10, 300, 200}, {10, 10, 300, 200}},
        {{900, 700, 300, 200}, {700, 600, 300, 200}},
        {{-50, -50, 300, 200}, {0, 0, 300, 200}},
        {{0, 0, 5000, 300}, {0, 0, 1000, 300}},
        {{0, 0, 2147483000, 2147483000}, {0, 0, 1000, 800}},
    };
    for (const auto& r : rows) EXPECT_EQ(keptInside(r.in, {}, screen), r.out) << r.in.x() << "," << r.in.y();
    // With a frame of 5 around and a title bar of 20.
    EXPECT_EQ(keptInside({0, 0, 2000, 2000}, {5, 20, 5, 5}, screen), QRect(5, 20, 990, 775));
}

}  // namespace
}  // namespace tabulon::desktop
