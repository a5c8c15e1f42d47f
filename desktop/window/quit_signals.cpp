#include "desktop/window/quit_signals.h"

#include <QSocketNotifier>
#include <QWidget>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tabulon::desktop {

namespace {

// The handler only writes a byte; the event loop reads it.
int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

}  // namespace

void closeWindowsOnSignals(QApplication& app) {
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char c;
        [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &c, 1);
        // Each window is asked once. Quitting the application would ask every
        // window still open again, so it quits only when none is left; a
        // window that stays (its question answered Cancel) keeps it running.
        app.closeAllWindows();
        for (const QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) return;
        app.quit();
    });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
}

}  // namespace tabulon::desktop
