#pragma once
// SIGTERM and SIGINT close the program's windows as their Quit menu does:
// a window with unsaved changes asks its one question first, and Cancel keeps
// the window and the program running.

#include <QApplication>

namespace tabulon::desktop {

// Installs the handlers; the signal is taken on the event loop, not in the handler.
void closeWindowsOnSignals(QApplication& app);

}  // namespace tabulon::desktop
