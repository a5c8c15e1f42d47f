/*
 * Drives the samples form in a shown window with synthetic mouse, wheel and key events, and reads
 * back its pixels, status line, clipboard and accessible facts. Points come in as twips or as
 * objects, are turned into view pixels through the view's scale, and go to the view as events;
 * what is seen goes out as the engine's own colours and rectangles instead of Qt's. The window,
 * the form and the paint recorder live together in one private struct, so successive calls act on
 * the same state. A second, smaller class opens the same form without a main window and renders it
 * straight to a picture.
 */
#include "desktop/testing/window_under_test.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <stdexcept>

#include "desktop/accessibility/accessibility.h"
#include "desktop/painting/painter.h"
#include "desktop/testing/samples_window.h"

namespace tabulon::desktop::testing {

namespace {

// Converting to RGB32 first gives one opaque layout whatever format came in. Pixels are stored row
// by row from the top, the order in which Picture::at indexes them.
Picture pictureOf(const QImage& image, int zoom) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<Color> pixels;
    pixels.reserve(std::size_t(rgb.width()) * std::size_t(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            pixels.push_back(Color::rgb(qRed(p), qGreen(p), qBlue(p)));
        }
    return Picture(rgb.width(), rgb.height(), std::move(pixels), zoom);
}

Rect rectOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

Qt::KeyboardModifiers modifiers(Held held) {
    switch (held) {
        case Held::Shift: return Qt::ShiftModifier;
        case Held::Control: return Qt::ControlModifier;
        case Held::Nothing: break;
    }
    return Qt::NoModifier;
}

// Enter becomes the main keyboard's Return; Qt has a separate code, Key_Enter, for the keypad.
// BackTab is a key of its own in Qt, so it needs no Shift from the caller.
Qt::Key qtKey(Key k) {
    switch (k) {
        case Key::Enter: return Qt::Key_Return;
        case Key::Tab: return Qt::Key_Tab;
        case Key::BackTab: return Qt::Key_Backtab;
        case Key::Escape: return Qt::Key_Escape;
        case Key::Backspace: return Qt::Key_Backspace;
        case Key::Up: return Qt::Key_Up;
        case Key::Down: return Qt::Key_Down;
        case Key::PageUp: return Qt::Key_PageUp;
        case Key::PageDown: return Qt::Key_PageDown;
        case Key::Space: return Qt::Key_Space;
        case Key::Left: return Qt::Key_Left;
        case Key::Right: return Qt::Key_Right;
        case Key::Home: return Qt::Key_Home;
        case Key::End: return Qt::Key_End;
        case Key::Delete: return Qt::Key_Delete;
    }
    return Qt::Key_unknown;
}

// Records the areas a widget paints.
struct PaintSpy : QObject {
    std::vector<Rect> areas;
    // Returning false lets the widget go on to paint as usual; the spy only notes the rectangle,
    // in the widget's pixels.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) areas.push_back(rectOf(static_cast<QPaintEvent*>(e)->rect()));
        return false;
    }
};

}  // namespace

// The caller must pass exactly width * height colours, row by row; the size is not checked here.
Picture::Picture(int width, int height, std::vector<Color> pixels, int zoomPercent)
    : m_width(width), m_height(height), m_pixels(std::move(pixels)), m_zoom(zoomPercent) {}

Color Picture::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return Color::none();
    return m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)];
}

// Crops to the part of the area inside the picture; an area wholly outside gives a picture of 0 by
// 0. QRect's right and bottom are the last pixels inside, hence the <= in the loops. The crop
// keeps the zoom but starts at its own (0, 0), so twips given to it later count from its corner,
// not the form's.
Picture Picture::covering(const Rect& twips) const {
    const QRect r = Scale(m_zoom).covering(twips).intersected(QRect(0, 0, m_width, m_height));
    std::vector<Color> pixels;
    pixels.reserve(std::size_t(std::max(0, r.width())) * std::size_t(std::max(0, r.height())));
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) pixels.push_back(at(x, y));
    return Picture(std::max(0, r.width()), std::max(0, r.height()), std::move(pixels), m_zoom);
}

struct WindowUnderTest::Parts {
    SamplesWindow window;
    PaintSpy paints;

    Parts(Sound sound, std::optional<std::uint64_t> seed) : window(sound, seed) {}
    FormView& view() { return window.view(); }
    // The whole pixel that covers a point of the form.
    QPoint at(Point twips) { return view().scale().covering({twips.x, twips.y, 1, 1}).center(); }
};

WindowUnderTest::WindowUnderTest(Sound sound, std::optional<std::uint64_t> seed)
    : m_parts(std::make_unique<Parts>(sound, seed)) {}
// Takes the spy off the view while both still exist, in case a recording was never stopped. Qt
// ignores the call when no filter is installed.
WindowUnderTest::~WindowUnderTest() { m_parts->view().removeEventFilter(&m_parts->paints); }

Form& WindowUnderTest::form() { return *m_parts->window.form; }

// Walks a dotted path from the page: "a.b" resolves a from the page, then b from a. An empty path
// gives the page itself. A missing name is reported as a test failure and then thrown, since a
// reference cannot stand for nothing.
Object& WindowUnderTest::find(std::string_view path) {
    const Object* at = &form().page();
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t dot = rest.find('.');
        // Without a further dot, find gives npos and substr takes all that is left: the last name.
        const std::string_view name = rest.substr(0, dot);
        const Object* next = form().resolve(*at, name);
        if (!next) {
            ADD_FAILURE() << "no object " << std::string(name) << " in the path " << std::string(path);
            throw std::runtime_error("no object " + std::string(path));
        }
        at = next;
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    return const_cast<Object&>(*at);
}

void WindowUnderTest::click(const Object& o, Held held) {
    QTest::mouseClick(&m_parts->view(), Qt::LeftButton, modifiers(held), m_parts->window.centreOf(o));
}
void WindowUnderTest::click(Point twips, Held held) {
    QTest::mouseClick(&m_parts->view(), Qt::LeftButton, modifiers(held), m_parts->at(twips));
}
// A drag is a press, moves and a release, each given its own point; no position is remembered
// between the calls.
void WindowUnderTest::press(Point twips) { QTest::mousePress(&m_parts->view(), Qt::LeftButton, {}, m_parts->at(twips)); }
void WindowUnderTest::moveTo(Point twips) { QTest::mouseMove(&m_parts->view(), m_parts->at(twips)); }
void WindowUnderTest::moveTo(const Object& o) { QTest::mouseMove(&m_parts->view(), m_parts->window.centreOf(o)); }
void WindowUnderTest::release(Point twips) {
    QTest::mouseRelease(&m_parts->view(), Qt::LeftButton, {}, m_parts->at(twips));
}

// Positive notches turn the wheel towards the user, which scrolls down: Qt counts 120 a notch and
// takes away from the user as positive, so 3 notches send -360. sendEvent returns after the view
// has handled it.
void WindowUnderTest::wheel(Point twips, int notches) {
    const QPoint px = m_parts->at(twips);
    QWheelEvent e(px, m_parts->view().mapToGlobal(px), {}, {0, -120 * notches}, Qt::NoButton, {}, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(&m_parts->view(), &e);
}
int WindowUnderTest::wheelScrollLines() const { return QApplication::wheelScrollLines(); }

void WindowUnderTest::key(Key k, Held held) { QTest::keyClick(&m_parts->view(), qtKey(k), modifiers(held)); }
// With Control, 'c' and 'C' both give Key_A + 2, which is Key_C. The casts matter because isalpha
// and toupper are undefined for negative char values.
void WindowUnderTest::key(char c, Held held) {
    // A shortcut goes by its key, as the keyboard sends it; a character with the text it types.
    if (held == Held::Control && std::isalpha(static_cast<unsigned char>(c)))
        QTest::keyClick(&m_parts->view(), Qt::Key(Qt::Key_A + (std::toupper(static_cast<unsigned char>(c)) - 'A')),
                        modifiers(held));
    else
        QTest::keyClick(&m_parts->view(), c, modifiers(held));
}
void WindowUnderTest::type(std::string_view utf8) {
    QTest::keyClicks(&m_parts->view(), QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

std::string WindowUnderTest::clipboard() const { return QGuiApplication::clipboard()->text().toStdString(); }
void WindowUnderTest::setClipboard(std::string_view utf8) {
    QGuiApplication::clipboard()->setText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}
std::string WindowUnderTest::statusLine() const {
    return m_parts->window.window.statusBar()->currentMessage().toStdString();
}
std::string WindowUnderTest::accessibleName(const Object& o) const { return accessibleFacts(o).name.toStdString(); }
std::string WindowUnderTest::accessibleValue(const Object& o) const { return accessibleFacts(o).value.toStdString(); }

// The view's zoom goes along so that Picture::covering can turn twips into this picture's pixels.
Picture WindowUnderTest::picture() const { return pictureOf(m_parts->window.grab(), m_parts->view().zoom()); }
Color WindowUnderTest::colourAt(Point twips) const {
    const QColor c = m_parts->window.grab().pixelColor(m_parts->at(twips));
    return Color::rgb(c.red(), c.green(), c.blue());
}
// One grab serves every name, so the colours belong to the same moment and can be compared.
std::vector<Color> WindowUnderTest::coloursOf(std::initializer_list<std::string_view> names) {
    const QImage image = m_parts->window.grab();
    std::vector<Color> out;
    for (const std::string_view n : names) {
        const QColor c = image.pixelColor(m_parts->window.centreOf(find(n)));
        out.push_back(Color::rgb(c.red(), c.green(), c.blue()));
    }
    return out;
}
Rect WindowUnderTest::pixelsOf(const Object& o) const { return rectOf(m_parts->window.area(o)); }

// Starts from an empty list. Repaints are noted only when their events are delivered, so let
// events run, as with settle, between the change and stopRecordingPaints.
void WindowUnderTest::recordPaints() {
    m_parts->paints.areas.clear();
    m_parts->view().installEventFilter(&m_parts->paints);
}
std::vector<Rect> WindowUnderTest::stopRecordingPaints() {
    m_parts->view().removeEventFilter(&m_parts->paints);
    return std::exchange(m_parts->paints.areas, {});
}

void WindowUnderTest::settle() { QApplication::processEvents(); }
void WindowUnderTest::wait(int ms) { QTest::qWait(ms); }
// The condition is tested before the clock, so it is tried at least once, even with a timeout of
// 0, and once more after the last wait. qWait keeps events running meanwhile, so the window can
// move towards the condition.
bool WindowUnderTest::waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= timeoutMs) return false;
        QTest::qWait(10);
    }
    return true;
}

// The host is declared first because the form is built on it and must be destroyed before it.
struct OffscreenSamples::Parts {
    WindowHost host;
    std::unique_ptr<Form> form = buildSamplesForm(host);
};

OffscreenSamples::OffscreenSamples() : m_parts(std::make_unique<Parts>()) { m_parts->form->open(); }
OffscreenSamples::~OffscreenSamples() = default;
Form& OffscreenSamples::form() { return *m_parts->form; }
Picture OffscreenSamples::drawn() const { return pictureOf(renderForm(*m_parts->form), 100); }

}  // namespace tabulon::desktop::testing
