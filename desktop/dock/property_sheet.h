#pragma once
// The property sheet of design mode, in the inspector's dock: for the
// selected object, or the keys several selected objects share, every key a
// form file gives an object of its kind (the form file reader's table of
// keys), grouped as the table groups them, each edited in place; with
// nothing selected (the page), the form's own keys (title, size, color,
// database) the same way:
//
//   what the key holds      | control
//   ------------------------+-------------------------------------------------
//   twips, [X, Y], [W, H]   | spin boxes in twips
//   a colour                | the form's named colours, or a custom colour
//   one of a few names      | a list of them (frame styles, fonts, paragraphs)
//   true or false           | a check box
//   a line                  | a line edit
//   a text, a list's items  | a text editor, an item a line
//   a binding               | a table and a column, listed from the form's
//                           | database (typed where the form names none)
//
// An edit is one design step ("Set fill"), which undo takes back. It is read
// as the form file reader reads it, and a binding is asked of the database:
// a value refused is told beside its control, nothing changes, and the
// control shows the stored value again. The sheet follows the selection and
// every step, undo and redo too.
//
// Keys: Tab and Shift+Tab go from control to control; Up and Down do too
// where the control has no use for them (a line, a check box), and
// Ctrl+Up / Ctrl+Down from any control. Ctrl+Z and Ctrl+Shift+Z (Ctrl+Y)
// undo and redo design steps, unless the control holds typing not yet
// entered, which they undo first. Each control is named for screen readers
// by its key; a refusal is its description until the next edit.

#include <QPointer>
#include <QScrollArea>
#include <functional>
#include <map>
#include <vector>

#include "form/design.h"
#include "form/form_build.h"

class QLabel;
class QVBoxLayout;

namespace tabulon::desktop {

class DesignMode;

class PropertySheet : public QScrollArea {
    Q_OBJECT
public:
    explicit PropertySheet(QWidget* parent = nullptr);

    // The session edited; null for none (the sheet is empty).
    void setDesign(DesignMode* design);
    // The items shown: their shared keys, made again only where those differ
    // from what is shown, else the values read again in place. None: the page's keys.
    void show(const std::vector<ItemPath>& selected);
    // The values read again from the document (after a step, an undo, a redo).
    void refresh();

    // The control of a key (for a pair, its first box); null when not shown.
    QWidget* control(const QString& key) const;
    // What was last refused for a key, as shown beside its control; empty when nothing is.
    QString refusal(const QString& key) const;
    // The keys shown, in order.
    QStringList keys() const;

signals:
    // An edit was taken as a step, or refused with the reason.
    void edited(const QString& key);
    void refused(const QString& key, const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        const FormKey* key;
        std::vector<QWidget*> controls;          // what takes the focus, in order
        QLabel* reason = nullptr;
        std::function<void(const QString&)> show;  // shows a value (TOML text); empty: differs among the items
        std::function<QString()> shown;           // what the control holds now, as TOML text
        bool asArray = false;                     // a binding written [TABLE, COLUMN]
    };

    void build();
    QWidget* editor(Row& row);
    // Sets the key to the value on every item shown; false, with the reason told, where refused.
    bool commit(Row& row, const QString& value);
    void showValue(Row& row);
    std::optional<std::string> valueOf(const FormKey& key) const;
    std::string refusalOfBinding(const std::string& value) const;
    Row* rowOf(QObject* control);
    void step(int by);

    QPointer<DesignMode> m_design;
    std::vector<ItemPath> m_items;
    std::vector<const FormKey*> m_keys;
    std::vector<Row> m_rows;
    QWidget* m_page = nullptr;
    QLabel* m_none = nullptr;
    bool m_showing = false;  // values are being put into the controls
    std::vector<TableColumns> m_tables;  // the form's database, read when the sheet is made
    QString m_tablesFault;               // why they could not be read
};

}  // namespace tabulon::desktop
