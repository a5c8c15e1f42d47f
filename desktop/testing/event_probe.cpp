// A form of its own in the window, for real input from outside the program:
// a slider built of boxes (a track whose mouseDrag moves its thumb) and a
// page whose keyPress method takes the keys that reach it. Prints
//   ready THUMB_X THUMB_Y END_X END_Y      where to press and drag to, in screen pixels
// and then each event a method runs for, one a line, with the mouse's point
// in twips relative to the track:
//   mouseDown X,Y / mouseDrag X,Y / mouseUp X,Y / mouseClick X,Y / keyPress NAME
// Escape ends it, printing the thumb's place: thumb.x X. It ends by itself
// after 30 seconds.

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "desktop/view/form_view.h"
#include "desktop/window/main_window.h"
#include "desktop/window/window_host.h"
#include "engine/call.h"
#include "engine/look.h"

using namespace tabulon;

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::unique_ptr<Form> buildSlider(Host& host) {
    auto form = std::make_unique<Form>(host, "Event probe", 6000, 2000);
    Object& page = form->page();
    page.setColor(colors::White);
    Object& track = page.add(Kind::Box, "track", {600, 600, 4500, 450}, boxLook(colors::Grey, FrameStyle::Inside3D, 15));
    Object& thumb = track.add(Kind::Box, "thumb", {0, 0, 300, 450}, boxLook(colors::Navy, FrameStyle::Outside3D, 15));
    for (Event e : {Event::MouseDown, Event::MouseDrag, Event::MouseUp, Event::MouseClick})
        track.method(eventName(e), [e, &thumb](Call& c) {
            const Point p = c.mousePoint();
            say(std::string(eventName(e)) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
            if (e == Event::MouseDrag) thumb.setRect({std::clamp(p.x - 150, 0, 4500 - 300), 0, 300, 450});
            return Value();
        });
    page.method("keyPress", [&thumb](Call& c) {
        say("keyPress " + std::string(c.keyName()));
        if (c.keyName() == keyName(Key::Escape)) {
            say("thumb.x " + std::to_string(thumb.rect().x));
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        return Value(true);
    });
    return form;
}

}  // namespace

int main(int argc, char** argv) {
    desktop::prepareRepaints();
    QApplication app(argc, argv);
    QApplication::setOrganizationName("tabulon");
    QApplication::setApplicationName("event-probe");
    desktop::WindowHost host;
    auto form = buildSlider(host);
    form->open();
    desktop::MainWindow window(*form, host, 100);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    desktop::FormView& view = window.view();
    view.setFocus();
    Object& track = *form->resolve(form->page(), "track");
    Object& thumb = *form->resolve(form->page(), "thumb");
    const QPoint from = view.mapToGlobal(view.scale().covering(thumb.absoluteRect()).center());
    const QRect t = view.scale().covering(track.absoluteRect());
    const QPoint to = view.mapToGlobal(QPoint(t.left() + t.width() * 2 / 3, t.center().y()));
    say("ready " + std::to_string(from.x()) + " " + std::to_string(from.y()) + " " + std::to_string(to.x()) + " " +
        std::to_string(to.y()));
    QTimer::singleShot(30'000, &app, [] {
        say("no Escape came within 30 seconds");
        QApplication::exit(1);
    });
    return app.exec();
}
