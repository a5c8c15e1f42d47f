// tabulon-samples: the Object Control Samples form, in a window or headless.

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <iostream>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "desktop/design/design_mode.h"
#include "desktop/view/form_view.h"
#include "desktop/window/form_windows.h"
#include "desktop/window/quit_signals.h"
#include "desktop/window/server_wait.h"
#include "desktop/painting/screenshot.h"
#include "desktop/sound/tone_player.h"
#include "data/postgresql.h"
#include "engine/located_error.h"
#include "engine/script/cli.h"
#include "engine/script/headless.h"
#include "data/record_source.h"
#include "engine/value.h"
#include "form/design_script.h"
#include "form/form_build.h"
#include "form/form_save.h"
#include "form/forms.h"

namespace {

using namespace tabulon;

// A form that cannot be opened or written: one line and exit status 2. A
// fault in a form file already names its place (FILE:LINE:COL).
int refuse(const std::exception& e) {
    if (dynamic_cast<const LocatedError*>(&e)) std::cerr << escapeControls(e.what()) << "\n";
    else std::cerr << "tabulon-samples: " << escapeControls(e.what()) << "\n";
    return 2;
}

FormSource sourceOf(const Options& options) {
    FormSource source;
    source.name = options.form;
    source.file = options.formFile;
    source.table = options.table;
    source.database = options.database;
    return source;
}

// --write-form: the form as a file to edit. The form is built first, so
// that a file that would not open is not written.
int writeForm(const Options& options) {
    std::ostringstream discard;
    RecordingHost host(discard);
    try {
        const OpenedForm opened = openForm(sourceOf(options), host);
        saveFormFile(opened.doc, *options.writeForm);
    } catch (const std::exception& e) {
        return refuse(e);
    }
    return 0;
}

bool hasDisplay() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* s = std::getenv(v); s && *s) return true;
    return false;
}

// A script's design lines in the window edit the window's own design
// session, as its mouse and keys do; leaving design mode runs the form in
// the window that takes the old one's place, which the script follows.
class WindowDesignLines : public DesignPlace {
public:
    WindowDesignLines(desktop::FormWindows& windows, QPointer<desktop::MainWindow>& window, desktop::DesignMode& design,
                      std::function<void()> follow)
        : m_windows(windows), m_window(window), m_design(design), m_follow(std::move(follow)) {}
    DesignSession& session() override { return m_design.session(); }
    bool designing() const override { return m_design.designing(); }
    void enter() override {
        m_design.enter();
        QApplication::processEvents();
    }
    Form& leave(Host& host) override {
        Form& form = m_design.leave(host);
        m_window = m_windows.windowOf(form);
        QApplication::processEvents();
        m_follow();
        return form;
    }
    void changed() override {
        m_design.changed();
        QApplication::processEvents();
    }

private:
    desktop::FormWindows& m_windows;
    QPointer<desktop::MainWindow>& m_window;
    desktop::DesignMode& m_design;
    std::function<void()> m_follow;
};

// With --script the script's lines run in the form's window once the event
// loop runs; the transcript has what call and show print, on the window's
// clock. Its answer lines answer the window's boxes, each box so answered
// (or answered by a person) written to the transcript as headless; a box
// that takes no answer (a stop box, an error) is written there in place of
// being shown, and the script goes on. The
// script stops when its window is closed, and the program ends with the
// script's status after the last line.
void runScriptInWindow(const Options& options, QApplication& app, desktop::FormWindows& windows,
                       desktop::MainWindow& opened) {
    QTimer::singleShot(0, &app, [&options, &app, &windows, &opened] {
        QPointer<desktop::MainWindow> window = &opened;
        Form* form = window->view().form();
        std::ifstream file;
        std::istream* script = &std::cin;
        if (*options.script != "-") {
            if (std::string e; !openScript(*options.script, file, e)) {
                std::cerr << "tabulon-samples: " << e << "\n";
                app.exit(2);
                return;
            }
            script = &file;
        }
        RecordingHost transcript(std::cout);
        transcript.setNow(form->host().now());
        // The boxes of the window's form, whichever form the window shows
        // now, are written to the transcript as they are answered.
        QPointer<desktop::WindowHost> boxes;
        auto follow = [&] {
            if (!window) return;
            form = window->view().form();
            transcript.setNow(form->host().now());
            auto* host = dynamic_cast<desktop::WindowHost*>(&form->host());
            if (host == boxes) return;
            if (boxes) {
                boxes->setAnswerListener({});
                boxes->setScriptNotices({}, {});
            }
            boxes = host;
            if (!host) return;
            host->setAnswerListener([&transcript, host](const AskedBox& box, Answer a) {
                transcript.setNow(host->now());
                transcript.writeAnswered(box, a);
            });
            host->setScriptNotices(
                [&transcript, host](std::string_view title, std::string_view text) {
                    transcript.setNow(host->now());
                    transcript.msgStop(title, text);
                },
                [&transcript, host](ErrorCode code, std::string_view message) {
                    transcript.setNow(host->now());
                    transcript.showError(code, message);
                });
        };
        follow();
        Driver driver(*form, transcript, std::cerr);
        driver.setScreenshot(desktop::screenshotAt(100));
        std::unique_ptr<WindowDesignLines> place;
        std::unique_ptr<DesignCommands> design;
        if (desktop::DesignMode* d = window->design().design()) {
            place = std::make_unique<WindowDesignLines>(windows, window, *d, follow);
            design = std::make_unique<DesignCommands>(driver, *place);
            driver.setCommands(design.get());
        }
        driver.setWait([&](std::int64_t ms) {
            std::cout.flush();  // what came before the wait is out while the window runs
            QEventLoop loop;
            QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
            loop.exec();
            // A closed window's form is gone: nothing may touch it after this.
            if (!window || !window->isVisible()) throw ScriptError("the window was closed");
            follow();
        });
        const int status = driver.run(*script);
        if (boxes) {
            boxes->setAnswerListener({});
            boxes->setScriptNotices({}, {});
        }
        std::cout.flush();
        app.exit(status);
    });
}

int runWindow(const Options& options, int argc, char** argv) {
    if (options.screenshot) {
        std::cerr << "tabulon-samples: --screenshot works headless only; in the window, a script's screenshot "
                     "line takes one\n";
        return 2;
    }
    if (!hasDisplay()) {
        std::cerr << "tabulon-samples: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                     "run without one with --script FILE or --screenshot FILE.png\n";
        return 2;
    }
    if (options.tones) {
        std::cerr << "tabulon-samples: --tones works with --script only, headless; the window plays its tones\n";
        return 2;
    }
    desktop::prepareRepaints();
    QApplication app(argc, argv);
    QApplication::setOrganizationName("tabulon");
    QApplication::setApplicationName("tabulon-samples");
    QApplication::setApplicationVersion(TABULON_VERSION);
    // Headless too, lines break as the window and the pictures break them.
    desktop::measureTextWithFonts();
    desktop::closeWindowsOnSignals(app);
    desktop::installServerWait();
    // The window paints the first record while its table is counted; a
    // script headless waits for each count, so its transcript is the same at every run.
    RecordSource::setCounting(RecordSource::Counting::Background);

    desktop::FormWindows windows({options.database, options.seed, options.zoom});
    desktop::MainWindow* opened = nullptr;
    try {
        opened = &windows.open(sourceOf(options));
    } catch (const std::exception& e) {
        return refuse(e);
    }
    if (options.script) runScriptInWindow(options, app, windows, *opened);
    return app.exec();
}

}  // namespace

// A server's address given on the command line may hold a password, which
// anyone may read in the process list (/proc/PID/cmdline) while the program
// runs: once the options are read, its bytes are overwritten in place.
void hideDatabaseArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        char* value = nullptr;
        if (std::strcmp(argv[i], "--database") == 0 && i + 1 < argc) value = argv[++i];
        else if (std::strncmp(argv[i], "--database=", 11) == 0) value = argv[i] + 11;
        if (value && looksLikeServer(value) && holdsPassword(value)) std::memset(value, 0, std::strlen(value));
    }
}

// Headless on a terminal, a password the server asks for is read from it
// without echo, as psql does.
std::optional<std::string> passwordFromTerminal(const std::string& server) {
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) return std::nullopt;
    const std::string ask = "Password for " + escapeControls(server) + ": ";
    termios was{};
    const bool quiet = ::tcgetattr(tty, &was) == 0;
    if (quiet) {
        termios now = was;
        now.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &now);
    }
    std::string pw;
    bool done = ::write(tty, ask.data(), ask.size()) == static_cast<ssize_t>(ask.size());
    for (char c; done && ::read(tty, &c, 1) == 1 && c != '\n';) pw += c;
    if (quiet) ::tcsetattr(tty, TCSAFLUSH, &was);
    done = done && ::write(tty, "\n", 1) == 1;
    ::close(tty);
    if (!done) return std::nullopt;
    return pw;
}

int main(int argc, char** argv) {
    std::string error;
    auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        // The message never quotes the value of --database.
        hideDatabaseArgument(argc, argv);
    if (options->serverTimeout) PgConnection::setDeadline(*options->serverTimeout * 1000);
        std::cerr << "tabulon-samples: " << escapeControls(error) << "\n";
        return 2;
    }
    hideDatabaseArgument(argc, argv);
    if (options->help) {
        std::cout << usageText();
        return 0;
    }
    if (options->version) {
        std::cout << "tabulon-samples " << TABULON_VERSION << "\n";
        return 0;
    }
    if (options->writeForm) return writeForm(*options);
    if (options->window || (!options->script && !options->screenshot))
        return runWindow(*options, argc, argv);

    PgConnection::setPasswordPrompt(passwordFromTerminal);
    // A screenshot alone is no script run: what the form did on opening is not printed.
    std::ostream discard(nullptr);
    const FormSource source = sourceOf(*options);
    // Design lines edit the document the form was built from, and leaving
    // design mode builds the form afresh from the document as edited.
    FormDoc doc;
    auto open = [&](Host& host) {
        OpenedForm opened = openForm(source, host);
        for (const std::string& w : opened.warnings) std::cerr << w << "\n";
        doc = std::move(opened.doc);
        return std::move(opened.form);
    };
    auto design = [&](Driver& driver) -> std::unique_ptr<ScriptCommands> {
        return std::make_unique<DesignCommands>(driver, doc, [&options](const FormDoc& d, Host& host) {
            std::vector<std::string> warnings;
            auto form = buildForm(d, host, openFormDatabase(d, options->database), &warnings);
            for (const std::string& w : warnings) std::cerr << w << "\n";
            if (options->seed) form->seed(*options->seed);
            return form;
        });
    };
    return runHeadless(*options, open, desktop::screenshotAt(options->zoom.value_or(100)), std::cin,
                       options->script ? std::cout : discard, std::cerr, design);
}
