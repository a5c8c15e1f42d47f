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
    // In design mode the actions work on the design: each goes to `designView`
    // as its key, unless a text editor of the window has the keys (a value
    // being typed in the property sheet, a method's source), which takes it
    // itself. Undo and Redo are enabled while nameSteps names a step.
    // Null: design mode is over and the actions work on the form again.
    void setDesignView(QWidget* designView);

private:
    enum class Op { Undo, Redo, Cut, Copy, Paste, Delete, SelectAll };
    void run(Op op);
    void runOnForm(Op op);
    bool formHasKeys() const;
    // The widget an action goes to as its key, or null for the form.
    QWidget* keyTarget() const;
    void sendKey(QWidget* to, Op op) const;

    Form& m_form;
    FormView& m_view;
    QWidget& m_window;
    std::function<void()> m_undoDelete;
    std::function<bool()> m_canUndoDelete;
    QList<QAction*> m_actions;  // in Op order
    QWidget* m_designView = nullptr;
    bool m_canUndoStep = false;
    bool m_canRedoStep = false;
};

}  // namespace tabulon::desktop
