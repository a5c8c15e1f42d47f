/*
 * Puts form file actions at the head of the menu it is given and turns each choice into a
 * FormSource for the callback in m_open, so windows are built elsewhere. Saving runs the other
 * way: save picks a known path or falls back on askAndSave, and both end in saveAs, which writes
 * the document last given to setDocument. Errors are shown as boxes on the window's form, and a
 * false result means nothing was written.
 */
#include "desktop/window/form_file_menu.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>

#include "desktop/settings/settings.h"
#include "form/form_file.h"
#include "form/form_save.h"

namespace tabulon::desktop {

FormFileMenu::FormFileMenu(QWidget& window, QMenu& file, Form& form) : QObject(&window), m_window(window), m_form(form) {
    // Each item goes in before the action that was first on entry, so the items stand in the order
    // of the calls: over a menu of Close and Quit they run from Open Form to Save Form As, then a
    // separator, then Close. In an empty menu the null makes Qt append.
    QAction* before = file.actions().isEmpty() ? nullptr : file.actions().front();
    auto* open = new QAction(tr("&Open Form…"), this);
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, &FormFileMenu::openForm);
    file.insertAction(before, open);

    m_recent = new QMenu(tr("&Recent"), &window);
    file.insertMenu(before, m_recent);
    // Read at each showing: another window may have opened a file since.
    connect(m_recent, &QMenu::aboutToShow, this, &FormFileMenu::fillRecent);

    auto* table = new QAction(tr("Open &Table…"), this);
    connect(table, &QAction::triggered, this, &FormFileMenu::openTable);
    file.insertAction(before, table);

    auto* saveHere = new QAction(tr("&Save Form"), this);
    saveHere->setShortcut(QKeySequence::Save);
    connect(saveHere, &QAction::triggered, this, [this] { save(); });
    file.insertAction(before, saveHere);

    auto* save = new QAction(tr("Save Form &As…"), this);
    save->setShortcut(QKeySequence::SaveAs);
    connect(save, &QAction::triggered, this, [this] { askAndSave(); });
    file.insertAction(before, save);
    file.insertSeparator(before);

    // A submenu is hidden through its menuAction. The two save actions are left out, as they need
    // no opener.
    m_opening = {open, m_recent->menuAction(), table};
    for (QAction* a : m_opening) a->setVisible(false);
}

void FormFileMenu::setOpener(std::function<void(const FormSource&)> open) {
    m_open = std::move(open);
    for (QAction* a : m_opening) a->setVisible(static_cast<bool>(m_open));
}

void FormFileMenu::openForm() {
    const QString path =
        QFileDialog::getOpenFileName(&m_window, tr("Open Form"), QString(), tr("Form files (*.tform);;All files (*)"));
    if (path.isEmpty() || !m_open) return;
    FormSource source;
    source.file = path.toStdString();
    m_open(source);
}

void FormFileMenu::openTable() {
    const QString db = QFileDialog::getOpenFileName(&m_window, tr("Open Table: the database"), QString(),
                                                    tr("SQLite databases (*.db *.sqlite *.sqlite3);;All files (*)"));
    if (db.isEmpty() || !m_open) return;
    QStringList tables;
    try {
        for (const std::string& t : tableNames(db.toStdString())) tables << QString::fromStdString(t);
    } catch (const std::exception& e) {
        m_form.msgStop("Can't open the table", e.what());
        return;
    }
    if (tables.isEmpty()) {
        m_form.msgStop("Can't open the table", db.toStdString() + " holds no table");
        return;
    }
    bool ok = false;
    // The list is not editable, so the answer is one of the names just read, the first being
    // preselected.
    const QString table =
        QInputDialog::getItem(&m_window, tr("Open Table"), tr("The table in %1:").arg(db), tables, 0, false, &ok);
    if (!ok || table.isEmpty()) return;
    FormSource source;
    // With file left unset, FormWindows::open does not put a table's form on the recent list.
    source.table = table.toStdString();
    source.database = db.toStdString();
    m_open(source);
}

void FormFileMenu::fillRecent() {
    // Without this each showing would add the list again; the old actions belong to the menu and
    // go, with their connections.
    m_recent->clear();
    for (const QString& path : Settings::current().recentForms()) {
        QAction* a = m_recent->addAction(QFileInfo(path).fileName());
        a->setToolTip(path);
        a->setStatusTip(path);
        // The path is captured by copy, since the action fires after the loop's reference has
        // ended.
        connect(a, &QAction::triggered, this, [this, path] {
            FormSource source;
            source.file = path.toStdString();
            if (m_open) m_open(source);
        });
    }
    if (m_recent->isEmpty()) m_recent->addAction(tr("(none yet)"))->setEnabled(false);
}

bool FormFileMenu::askAndSave() {
    const QString path = QFileDialog::getSaveFileName(&m_window, tr("Save Form As"), QString(), tr("Form files (*.tform)"));
    // Cancelling counts as not saved, which makes a window that is closing stay open.
    return !path.isEmpty() && saveAs(path.toStdString());
}

bool FormFileMenu::save() {
    if (!m_doc) return false;
    // A built-in form's document names where it is carried (":/forms/..."), a table's the table.
    const bool ownFile = m_doc->source && !m_doc->file.empty() && !m_doc->file.starts_with(":/") &&
                         !m_doc->file.starts_with("--table ");
    // The last save wins over the file opened: opened from a.tform and saved as b.tform, the form
    // is next saved to b.tform. With neither, the path stays empty and the user is asked.
    const std::string path = !m_savedTo.empty() ? m_savedTo : ownFile ? m_doc->file : std::string();
    return path.empty() ? askAndSave() : saveAs(path);
}

bool FormFileMenu::saveAs(const std::string& path) {
    if (!m_doc) return false;
    // Written whole or not at all: a failed save leaves the file that was there.
    try {
        saveFormFile(*m_doc, path);
        // Set only after the write succeeded, so a failed Save As leaves the next Save on its
        // earlier target. The callback waits too, as the window marks its design saved there.
        m_savedTo = path;
        if (m_saved) m_saved(path);
        return true;
    } catch (const std::runtime_error& e) {
        m_form.msgStop("Can't save the form", std::string(e.what()) + ".");
        return false;
    }
}

}  // namespace tabulon::desktop
