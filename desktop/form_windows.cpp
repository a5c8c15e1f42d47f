/*
 * Keeps at most one window for a form name, each with its own host and form. Opening a name
 * already listed brings that window forward; a new one is built, listed, opened and shown. Closing
 * a window drops its entry a moment later.
 */
#include "desktop/form_windows.h"

#include <QTimer>

namespace tabulon::desktop {

FormWindows::~FormWindows() = default;

MainWindow* FormWindows::find(const std::string& name) const {
    for (const auto& o : m_open)
        if (o->name == name) return o->window.get();
    return nullptr;
}

MainWindow& FormWindows::open(const std::string& name) {
    if (MainWindow* w = find(name)) {
        w->show();
        w->raise();
        w->activateWindow();
        return *w;
    }
    auto o = std::make_unique<Open>();
    o->name = name;
    o->host = std::make_unique<WindowHost>();
    // If building throws, nothing is listed yet and the caller gets the exception.
    o->form = buildForm(FormSource{name, m_settings.database}, *o->host);
    if (m_settings.seed) o->form->seed(*m_settings.seed);
    o->window = std::make_unique<MainWindow>(*o->form, *o->host, m_settings.zoom);
    MainWindow& w = *o->window;
    w.setFormOpener([this, &w](const std::string& other) { openFromMenu(w, other); });
    // Forgotten once the close event is over, not inside it.
    connect(&w, &MainWindow::closed, this, [this, &w] { QTimer::singleShot(0, this, [this, &w] { forget(&w); }); });
    // Listed before the form's open runs, so that find() already knows the name.
    m_open.push_back(std::move(o));
    m_open.back()->form->open();
    w.show();
    return w;
}

void FormWindows::openFromMenu(MainWindow& from, const std::string& name) {
    try {
        open(name);
    } catch (const std::exception& e) {
        Form* form = from.view().form();
        if (form) form->msgStop("Can't open the form", e.what());
    }
}

void FormWindows::forget(MainWindow* window) {
    // A window shown again before the timer fired is visible, and stays.
    std::erase_if(m_open, [window](const auto& o) { return o->window.get() == window && !window->isVisible(); });
}

}  // namespace tabulon::desktop
