// A form file opened in the window in design mode with the inspector's dock
// shown, for real input from outside the program. Prints
//   ready X Y         the middle of OBJECT on the design view, in screen pixels
//   sheet X Y         once OBJECT is selected: the middle of KEY's control in the property sheet
//   step NAME         each design step taken
// and ends when its window closes, or by itself after 60 seconds.

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string>

#include "desktop/design/design_controls.h"
#include "desktop/dock/object_dock.h"
#include "desktop/dock/property_sheet.h"
#include "desktop/testing/menu_action.h"
#include "desktop/window/form_windows.h"
#include "desktop/window/main_window.h"

using namespace tabulon;
using namespace tabulon::desktop;

namespace {
void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}
QString at(const QWidget& w, QPoint local) {
    const QPoint p = w.mapToGlobal(local);
    return QString("%1 %2").arg(p.x()).arg(p.y());
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: design_sheet_probe FORM_FILE OBJECT KEY\n");
        return 2;
    }
    const QString object = argv[2], key = argv[3];
    FormWindows windows{{std::nullopt, 1, 100}};
    FormSource source;
    source.file = argv[1];
    MainWindow& window = windows.open(source);
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    window.showInspector(true);
    testing::menuAction(window, "&Design Mode")->trigger();
    DesignMode* design = window.design().design();
    if (!design || !design->designing()) {
        std::fprintf(stderr, "design mode did not begin\n");
        return 1;
    }
    QApplication::processEvents();
    const ItemPath item = design->session().find(object.toStdString());
    DesignView& view = *window.design().designView();
    const QRectF r = view.scale().rect(design->rectOf(item));
    Inspector& dock = window.inspector();
    QObject::connect(&dock, &Inspector::designSelectionChanged, &dock, [&] {
        if (dock.designSelection() != std::vector<ItemPath>{item}) return;
        // Told once the sheet has laid out its controls.
        QTimer::singleShot(100, &dock, [&] {
            QWidget* c = dock.sheet().control(key);
            if (!c) return say("sheet none");
            dock.sheet().ensureWidgetVisible(c);
            say("sheet " + at(*c, c->rect().center()));
        });
    });
    QObject::connect(design, &DesignMode::stepTaken, design, [](const QString& name) { say("step " + name); });
    say("ready " + at(view, r.center().toPoint()));
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
