#pragma once
// Runs a script of user actions on an open form and writes the transcript.
// One action a line; a line that cannot run stops the script with
// `script:LINE: message` and exit status 2. The program runs a script headless
// with its tables counted as they are asked for ("Record n of N" waits for
// the count), so the transcript is the same at every run; in the window the
// count comes in later, through the event loop.

#include <functional>
#include <istream>
#include <ostream>
#include <string>

#include "engine/form.h"
#include "engine/record_cursor.h"
#include "engine/script/recording_host.h"

namespace tabulon {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lines beyond the driver's own, which a layer above the engine adds (the
// design commands of form/design_script.h): the driver offers each line to
// them first. While they say the form is stopped, the driver's lines that
// would run it are refused and `wait` moves only the clock.
class ScriptCommands {
public:
    virtual ~ScriptCommands() = default;
    // Runs the line when `command` is one of these and returns true; throws
    // ScriptError for a line of theirs that cannot run.
    virtual bool runLine(std::string_view command, std::string_view rest) = 0;
    virtual bool formStopped() const = 0;
};

// Draws the form to a PNG; returns an error message, empty on success.
using ScreenshotFn = std::function<std::string(Form& form, const std::string& path)>;

class Driver {
public:
    Driver(Form& form, RecordingHost& host, std::ostream& err) : m_form(&form), m_host(host), m_err(err) {}
    // The form the lines run on from now on (a form rebuilt from its edited document).
    void setForm(Form& form) {
        m_form = &form;
        m_other.reset();
    }
    Form& form() const { return *m_form; }
    RecordingHost& host() const { return m_host; }
    void setCommands(ScriptCommands* commands) { m_commands = commands; }
    void setScreenshot(ScreenshotFn fn) { m_screenshot = std::move(fn); }
    // How `wait` lets time pass. By default the manual clock moves on and the
    // ticks due run here; a window passes a function that runs its event
    // loop for that long on the real clock instead.
    using WaitFn = std::function<void(std::int64_t ms)>;
    void setWait(WaitFn fn) { m_waitFn = std::move(fn); }

    // Runs every line; returns the exit status (0, or 2 after a bad line).
    int run(std::istream& script);
    // Runs one line (no comment stripping of a whole line needed); throws ScriptError.
    void runLine(std::string_view line);

    static constexpr std::int64_t kMaxWait = 86'400'000;  // 24 hours in one line
    // Timer ticks one `wait` may run. The form's own two timers run 2.3
    // million ticks in the longest wait; the limit leaves room for a few
    // more and keeps a line's work to seconds even when a script gives
    // every object a 1 ms timer.
    static constexpr std::int64_t kMaxTicks = 5'000'000;
    void setTickLimit(std::int64_t ticks) { m_tickLimit = ticks; }

    // The longest step of a drag, in twips: a pixel at 100 % zoom.
    static constexpr int kDragStep = 15;

private:
    void wait(std::int64_t ms);
    void drag(Point from, Point to);
    void otherUser(const std::string& sql);

    Form* m_form;
    ScriptCommands* m_commands = nullptr;
    RecordingHost& m_host;
    std::ostream& m_err;
    ScreenshotFn m_screenshot;
    WaitFn m_waitFn;
    std::int64_t m_tickLimit = kMaxTicks;
    std::unique_ptr<OtherConnection> m_other;  // the other user of `other` lines, opened at the first
};

}  // namespace tabulon
