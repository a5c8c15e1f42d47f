#pragma once
// The samples form open in the program's window, used as a person uses it,
// for a sample's own window tests beside the sample: nothing here needs Qt,
// so such a test includes no Qt header. Places are in form twips, as the
// form's objects give them; the mouse goes to the whole pixel that covers a
// point (or to the middle of an object); what the window shows is read back
// as colours. Built into desktop_tests only.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/event.h"
#include "engine/form.h"
#include "engine/geometry.h"
#include "engine/value.h"

namespace tabulon {
// How gtest shows a colour that differs from the one expected.
inline void PrintTo(const Color& c, std::ostream* os) {
    *os << "rgb(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ')' << (c.transparent ? " transparent" : "");
}
}  // namespace tabulon

namespace tabulon::desktop::testing {

enum class Sound { On, Muted };
enum class Dock { None, Inspector };
// A key held down with a key or a click.
enum class Held { Nothing, Shift, Control };

// What an area of the window (or of a form drawn offscreen) shows, pixel by
// pixel, with the scale it was drawn at.
class Picture {
public:
    Picture() = default;
    Picture(int width, int height, std::vector<Color> pixels, int zoomPercent);
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Outside the picture: a transparent colour.
    Color at(int x, int y) const;
    // The whole pixels that cover an area of the form (twips from the form's corner).
    Picture covering(const Rect& twips) const;
    bool operator==(const Picture&) const = default;

private:
    int m_width = 0, m_height = 0;
    std::vector<Color> m_pixels;  // row by row
    int m_zoom = 100;
};
inline void PrintTo(const Picture& p, std::ostream* os) { *os << p.width() << 'x' << p.height() << " picture"; }

class WindowUnderTest {
public:
    // The samples form, opened (with a seed for its random numbers), in its
    // window at 100%, shown and exposed.
    explicit WindowUnderTest(Sound sound = Sound::On, std::optional<std::uint64_t> seed = {});
    ~WindowUnderTest();
    WindowUnderTest(const WindowUnderTest&) = delete;
    WindowUnderTest& operator=(const WindowUnderTest&) = delete;

    Form& form();
    // An object by its name as the page finds it, or by a path of names
    // ("basket.fruit"), each found from the one before. Fails the test when
    // there is none.
    Object& find(std::string_view path);

    // The mouse, at the middle of an object or at a point of the form.
    void click(const Object& o, Held held = Held::Nothing);
    void click(Point twips, Held held = Held::Nothing);
    void press(Point twips);
    void moveTo(Point twips);
    void moveTo(const Object& o);
    void release(Point twips);
    // The wheel turned by whole notches at a point: positive turns it toward the user (down).
    void wheel(Point twips, int notches);
    // How many lines one notch of the wheel scrolls, as the desktop sets it.
    int wheelScrollLines() const;

    // Keys, to the form's view: one of the form's keys, a character key
    // (with Control: the shortcut for that letter), or text typed key by key.
    void key(Key k, Held held = Held::Nothing);
    void key(char c, Held held = Held::Nothing);
    void type(std::string_view utf8);

    std::string clipboard() const;
    void setClipboard(std::string_view utf8);
    // The message on the window's status line.
    std::string statusLine() const;
    // What a screen reader is told of an object: its name and its value.
    std::string accessibleName(const Object& o) const;
    std::string accessibleValue(const Object& o) const;

    // What the window shows: the whole form, or the colour at the middle of
    // each named object, from one picture.
    Picture picture() const;
    Color colourAt(Point twips) const;
    std::vector<Color> coloursOf(std::initializer_list<std::string_view> names);
    // The whole pixels of the view that cover an object.
    Rect pixelsOf(const Object& o) const;

    // The areas the view paints (in its pixels) from now until stopped.
    void recordPaints();
    std::vector<Rect> stopRecordingPaints();

    // The event loop: run what is pending; run it for a while; run it until
    // `done` holds, for at most `timeoutMs` (false when it never did).
    void settle();
    void wait(int ms);
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// The samples form opened with no window and drawn offscreen at 100%, as the
// window draws it: to read a picture of the window against.
class OffscreenSamples {
public:
    OffscreenSamples();
    ~OffscreenSamples();
    Form& form();
    Picture drawn() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace tabulon::desktop::testing
