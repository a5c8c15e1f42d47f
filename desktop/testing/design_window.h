#pragma once
// A form file of the test's own opened in the window and put in design mode.

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "desktop/design/design_controls.h"
#include "desktop/testing/menu_action.h"
#include "desktop/window/form_windows.h"
#include "desktop/window/main_window.h"

namespace tabulon::desktop::testing {

// The window that shows a form now: leaving design mode runs the form as
// edited in a window that takes the old one's place. Null when none shows.
inline MainWindow* shownWindow() {
    MainWindow* now = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MainWindow*>(top); m && m->isVisible()) now = m;
    return now;
}

struct DesignWindow {
    QTemporaryDir dir;
    std::string path = dir.filePath("desk.tform").toStdString();
    FormWindows windows{{std::nullopt, 1, 100}};
    MainWindow* window = nullptr;

    // The form is written to `file` where given (beside a database of the test's own), else in `dir`.
    explicit DesignWindow(const char* formText, std::string file = {}) {
        if (!file.empty()) path = std::move(file);
        std::ofstream(path, std::ios::binary) << formText;
        FormSource source;
        source.file = path;
        window = &windows.open(source);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        menuAction(*window, "&Design Mode")->trigger();
        EXPECT_TRUE(window->design().designing());
        QApplication::processEvents();
    }
    DesignControls& controls() { return window->design(); }
    DesignMode& design() { return *controls().design(); }
    DesignSession& session() { return design().session(); }
};

}  // namespace tabulon::desktop::testing
