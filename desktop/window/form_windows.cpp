#include "desktop/window/form_windows.h"

#include <QTimer>
#include <filesystem>
#include <iostream>

#include "desktop/settings/settings.h"
#include "engine/value.h"

namespace tabulon::desktop {

FormWindows::~FormWindows() = default;

MainWindow* FormWindows::find(const std::string& key) const {
    for (const auto& o : m_open)
        if (o->key == key) return o->window.get();
    return nullptr;
}

MainWindow& FormWindows::open(const std::string& name) {
    FormSource source;
    source.name = name;
    source.database = m_settings.database;
    return open(source);
}

MainWindow& FormWindows::open(const FormSource& source) {
    const std::string key = formKey(source);
    if (MainWindow* w = find(key)) {
        w->show();
        w->raise();
        w->activateWindow();
        return *w;
    }
    auto o = std::make_unique<Open>();
    o->key = key;
    o->host = std::make_unique<WindowHost>();
    OpenedForm opened = openForm(source, *o->host);
    for (const std::string& warning : opened.warnings) std::cerr << warning << "\n";
    o->form = std::move(opened.form);
    o->doc = std::move(opened.doc);
    if (m_settings.seed) o->form->seed(*m_settings.seed);
    o->window = std::make_unique<MainWindow>(*o->form, *o->host, m_settings.zoom);
    MainWindow& w = *o->window;
    w.setFormOpener([this, &w](const FormSource& other) { openFromMenu(w, other); });
    w.setDocument(&o->doc);
    if (source.file) {
        std::error_code ec;
        const auto path = std::filesystem::absolute(*source.file, ec);
        desktop::Settings::current().addRecentForm(QString::fromStdString(path.string()));
    }
    // Forgotten once the close event is over, not inside it.
    connect(&w, &MainWindow::closed, this, [this, &w] { QTimer::singleShot(0, this, [this, &w] { forget(&w); }); });
    m_open.push_back(std::move(o));
    m_open.back()->form->open();
    w.show();
    return w;
}

void FormWindows::openFromMenu(MainWindow& from, const FormSource& source) {
    try {
        if (!source.file && !source.table) open(source.name);
        else open(source);
    } catch (const std::exception& e) {
        Form* form = from.view().form();
        if (form) form->msgStop("Can't open the form", escapeControls(e.what()));
    }
}

void FormWindows::forget(MainWindow* window) {
    std::erase_if(m_open, [window](const auto& o) { return o->window.get() == window && !window->isVisible(); });
}

}  // namespace tabulon::desktop
