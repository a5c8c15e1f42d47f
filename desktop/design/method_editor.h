#pragma once
// Design mode's method editor: the methods of the selected object, and the
// Lua source of the one picked, written and applied in place.
//
// The list holds the object's own methods (those its form-file entry gives
// it, marked as defined) and then the ones it may be given: for an object,
// the events of its kind; for a paste, the methods of its sample's
// interface object and of its named parts ("part.method"), which a method
// given there takes the place of.
//
//   state        | what the editor shows                  | left by
//   -------------+----------------------------------------+---------------------------------
//   no object    | an empty, read-only editor             | one object selected
//   clean        | the method's source as the document has it | typing
//   edited       | the source as typed; a line that does  | Apply, Ctrl+Enter, leaving the
//                | not compile underlined, its message in | editor: one "Method NAME" step
//                | the status line (nothing is run)       | (refused with the reason while
//                |                                        | it does not compile, the text kept)
//
// New… names a method not yet given (it is applied, as an empty body, only
// once written); Remove takes the object's own method out in one step.

#include <QWidget>
#include <optional>

#include "desktop/design/design_mode.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tabulon::desktop {

// A method of the list: whether the object's form-file entry gives it.
inline constexpr int kMethodDefinedRole = Qt::UserRole + 1;

class MethodEditor : public QWidget {
    Q_OBJECT
public:
    explicit MethodEditor(DesignMode& design, QWidget* parent = nullptr);
    ~MethodEditor() override;

    QListWidget& methods() const { return *m_list; }
    QPlainTextEdit& source() const { return *m_source; }
    // The editor's own status line: the syntax error, or why an apply was refused.
    QLabel& status() const { return *m_status; }
    QPushButton& applyButton() const { return *m_apply; }
    QPushButton& newButton() const { return *m_new; }
    QPushButton& removeButton() const { return *m_remove; }

    // The method shown, empty for none.
    const QString& method() const { return m_name; }
    // Shows the method NAME of the selected object (one of the list, or a new one).
    void showMethod(const QString& name);
    // The source as typed made the method: one step. False, with the reason
    // on the status line, when it does not compile or nothing changed.
    bool apply();
    // A new method of that name, shown for writing; one of the list is just shown.
    bool newMethod(const QString& name);
    // The object's own method shown taken out: one step.
    bool removeMethod();
    // The line of the source a syntax error is marked on (1-based); none while it compiles.
    std::optional<int> markedLine() const { return m_errorLine; }
    // Whether the source shown differs from the document's.
    bool edited() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void fill();
    void load(const QString& name);
    void check();
    void askName();
    std::optional<ItemPath> item() const;
    QString storedBody(const QString& name) const;

    DesignMode& m_design;
    QListWidget* m_list;
    QPlainTextEdit* m_source;
    QLabel* m_status;
    QPushButton* m_apply;
    QPushButton* m_new;
    QPushButton* m_remove;
    // The item whose methods are listed, and the method shown with the text it had when shown.
    std::optional<ItemPath> m_item;
    QString m_name;
    QString m_loaded;
    std::optional<int> m_errorLine;
    bool m_loading = false;
};

}  // namespace tabulon::desktop
