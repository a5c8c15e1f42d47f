#pragma once
// Edit > Undo, Redo, Cut, Copy, Paste, Delete and Select All, as every
// editor has them: on the form's entry that holds the key focus, or on the
// widget that has the keys elsewhere in the window (the inspector's texts).
// The same actions make a field's context menu.
//
// Undo takes back the typing in the entry; where it has none to take back,
// it puts back the record deleted last (Record > Undo Delete), so that
// Ctrl+Z is the one undo key for both.

#include <QList>
#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace tabulon {
class Form;
}

namespace tabulon::desktop {

class FormView;

class EditActions : public QObject {
    Q_OBJECT
public:
    // `undoDelete` puts back the record deleted last; `canUndoDelete` says whether there is one.
    EditActions(Form& form, FormView& view, QWidget& window, std::function<void()> undoDelete,
                std::function<bool()> canUndoDelete);

    // Adds the actions to `menu`, in the order an Edit menu has them.
    void addTo(QMenu& menu) const;
    // Enables what can be done now; the window calls it when the form or the focus changes.
    void update();
    // Undo and Redo name the step each takes ("Undo Move"); with no name, plain Undo and Redo.
    void nameSteps(const QString& undo, const QString& redo);

private:
    enum class Op { Undo, Redo, Cut, Copy, Paste, Delete, SelectAll };
    void run(Op op);
    void runOnForm(Op op);
    bool formHasKeys() const;

    Form& m_form;
    FormView& m_view;
    QWidget& m_window;
    std::function<void()> m_undoDelete;
    std::function<bool()> m_canUndoDelete;
    QList<QAction*> m_actions;  // in Op order
};

}  // namespace tabulon::desktop
