/*
 * Owns the open forms, each as an Open entry holding host, form and window under a key from
 * formKey. Opening raises the window that has the key, or builds host, form and window in that
 * order, wires them, stores the entry and then runs the form. Leaving design mode goes through
 * replace, which builds a second entry from the edited document and retires the first. Entries are
 * erased by forget from a zero timer, when no code of the window is still running.
 */
#include "desktop/window/form_windows.h"

#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "data/record_source.h"
#include "desktop/settings/settings.h"
#include "engine/value.h"
#include "form/form_build.h"

namespace tabulon::desktop {

FormWindows::~FormWindows() = default;

// The pointer is borrowed: it dies with its entry in forget.
MainWindow* FormWindows::find(const std::string& key) const {
    for (const auto& o : m_open)
        if (o->key == key) return o->window.get();
    return nullptr;
}

MainWindow* FormWindows::windowOf(const Form& form) const {
    for (const auto& o : m_open)
        if (o->form.get() == &form) return o->window.get();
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
    // A form already open is not built again, and the recent list is left as it was.
    if (MainWindow* w = find(key)) {
        w->show();
        w->raise();
        w->activateWindow();
        return *w;
    }
    auto o = std::make_unique<Open>();
    o->key = key;
    o->host = std::make_unique<WindowHost>();
    // Until the entry is stored, the local pointer owns all of it, so a throw here frees the host
    // and leaves m_open untouched.
    OpenedForm opened = openForm(source, *o->host);
    for (const std::string& warning : opened.warnings) std::cerr << warning << "\n";
    o->form = std::move(opened.form);
    o->doc = std::move(opened.doc);
    if (m_settings.seed) o->form->seed(*m_settings.seed);
    o->window = std::make_unique<MainWindow>(*o->form, *o->host, m_settings.zoom);
    MainWindow& w = *o->window;
    wire(*o);
    if (source.file) {
        std::error_code ec;
        // Reached only once the form was built, so a bad file is not remembered. The path is made
        // absolute to hold in another working directory: room.tform opened in /work is kept as
        // /work/room.tform.
        const auto path = std::filesystem::absolute(*source.file, ec);
        desktop::Settings::current().addRecentForm(QString::fromStdString(path.string()));
    }
    m_open.push_back(std::move(o));
    // Stored first, so that find and windowOf already know the form while its opening code runs; o
    // is empty after the move.
    m_open.back()->form->open();
    w.show();
    return w;
}

void FormWindows::wire(Open& o) {
    MainWindow& w = *o.window;
    w.setFormOpener([this, &w](const FormSource& other) { openFromMenu(w, other); });
    // The window keeps this address. It stays good because the Open lives on the heap, and moving
    // its pointer into m_open does not move it.
    w.setDocument(&o.doc);
    w.design().setRebuild([this, &w](DesignControls&) -> Form& { return replace(w); });
    // Forgotten once the close event is over, not inside it.
    connect(&w, &MainWindow::closed, this, [this, &w] { QTimer::singleShot(0, this, [this, &w] { forget(&w); }); });
}

namespace {

// The record each table of a form shows, by its place in the table.
std::vector<std::pair<std::string, long long>> recordsShown(const Form* form) {
    std::vector<std::pair<std::string, long long>> out;
    if (!form) return out;
    // A new record not yet posted has no place in the table to return to, so it is left out.
    for (const auto& cursor : form->recordCursors())
        if (RecordSource* r = RecordSource::of(cursor.get()); r && r->hasRecord() && !r->isNew())
            out.emplace_back(r->table(), r->position());
    return out;
}

// The form run as edited shows the records the one it replaces showed: each
// table its own record, where the edited form still reads that table and the
// record is still there.
void showRecords(Form& form, std::vector<std::pair<std::string, long long>> shown) {
    for (const auto& cursor : form.recordCursors()) {
        RecordSource* r = RecordSource::of(cursor.get());
        if (!r) continue;
        const auto at = std::find_if(shown.begin(), shown.end(), [&](const auto& s) { return s.first == r->table(); });
        if (at == shown.end()) continue;
        if (at->second > 1 && r->position() != at->second) r->goTo(at->second);
        // Each place is used once, so two cursors on one table get their own: with places 5 and 2
        // noted for it, the first cursor goes to 5 and the second to 2.
        shown.erase(at);
    }
}

}  // namespace

Form& FormWindows::replace(MainWindow& old) {
    const auto was = std::find_if(m_open.begin(), m_open.end(), [&](const auto& o) { return o->window.get() == &old; });
    if (was == m_open.end()) throw std::runtime_error("the window is not one of the program's own");
    auto o = std::make_unique<Open>();
    o->key = (*was)->key;
    o->host = std::make_unique<WindowHost>();
    // Copied while the old window still has the design. Up to the release below the old window is
    // unchanged, so a failed build leaves it designing.
    o->doc = old.design().design()->session().doc();
    std::vector<std::string> warnings;
    o->form = buildForm(o->doc, *o->host, openFormDatabase(o->doc, m_settings.database), &warnings);
    for (const std::string& warning : warnings) std::cerr << warning << "\n";
    if (m_settings.seed) o->form->seed(*m_settings.seed);
    o->window = std::make_unique<MainWindow>(*o->form, *o->host, old.view().zoom());
    MainWindow& w = *o->window;
    wire(*o);
    w.design().adopt(old.design().release());
    w.setGeometry(old.geometry());
    // The vector may move its storage here, so the iterator was must not be used after this.
    m_open.push_back(std::move(o));
    Form& form = *m_open.back()->form;
    form.open();
    // The new form is open by now, and the old one still exists to be read.
    showRecords(form, recordsShown(old.view().form()));
    w.show();
    // The old window's records were settled on entering design mode: it goes without asking.
    old.hide();
    // The call comes from the old window's own design controls, so it cannot be destroyed before
    // they return. It is hidden first because forget spares a visible window.
    QTimer::singleShot(0, this, [this, &old] { forget(&old); });
    return form;
}

void FormWindows::openFromMenu(MainWindow& from, const FormSource& source) {
    try {
        // A bare name goes through the other overload, which fills in the database of the
        // settings.
        if (!source.file && !source.table) open(source.name);
        else open(source);
    } catch (const std::exception& e) {
        Form* form = from.view().form();
        if (form) form->msgStop("Can't open the form", escapeControls(e.what()));
    }
}

void FormWindows::forget(MainWindow* window) {
    // A window closed and then opened again before the timer fires is visible once more, and so is
    // kept.
    std::erase_if(m_open, [window](const auto& o) { return o->window.get() == window && !window->isVisible(); });
}

}  // namespace tabulon::desktop
