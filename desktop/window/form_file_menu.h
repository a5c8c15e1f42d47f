#pragma once
// The File menu's form files: Open Form… (Ctrl+O), Recent, Open Table… and
// Save Form As…, for the window they sit in.

#include <QList>
#include <QObject>
#include <functional>

#include "form/forms.h"

class QAction;
class QMenu;
class QWidget;

namespace tabulon::desktop {

class FormFileMenu : public QObject {
    Q_OBJECT
public:
    // Adds the actions to `file`, before what it holds already.
    FormFileMenu(QWidget& window, QMenu& file, Form& form);

    // What opens a form in a window of its own; the actions that open one are
    // shown only once it is set.
    void setOpener(std::function<void(const FormSource&)> open);
    // The document of the form in the window, which Save Form As writes.
    void setDocument(const FormDoc* doc) { m_doc = doc; }

    // Opens `source` as the menu does once it is chosen.
    void open(const FormSource& source) {
        if (m_open) m_open(source);
    }
    // Writes the window's form to `path`; false, with a stop box saying why, when it cannot.
    bool saveAs(const std::string& path);
    // File > Save: over the form file it was opened from or last saved to;
    // a form of no file of the user's (a built-in one, one for a table) asks
    // for a name as Save As does. False when nothing was written.
    bool save();
    // Told the file each save wrote.
    void setSaved(std::function<void(const std::string& path)> saved) { m_saved = std::move(saved); }

private:
    void openForm();
    void openTable();
    void fillRecent();

    QWidget& m_window;
    Form& m_form;
    QMenu* m_recent = nullptr;
    QList<QAction*> m_opening;
    bool askAndSave();

    const FormDoc* m_doc = nullptr;
    std::string m_savedTo;  // the file last saved to, which Save writes again
    std::function<void(const FormSource&)> m_open;
    std::function<void(const std::string&)> m_saved;
};

}  // namespace tabulon::desktop
