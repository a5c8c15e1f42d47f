#pragma once
// The object inspector, a dock beside the form for a developer reading a
// control before reusing it: the form's object tree; for the selected object
// (or the one under the mouse while Ctrl is held) its position, look,
// properties and variables, kept up to date while the form runs; its methods
// with their signatures, and for the one picked where it is written, what
// the catalogue says of using its control, and its text. The selected object
// is outlined on the form. Every pane is named for screen readers, and Tab
// and Shift+Tab go from pane to pane.
//
// In design mode the dock works on the design session instead: its tree is
// the form as stored, a pick in it selects in the design (and a selection in
// the design view picks its row), and the property sheet takes the place
// of the read-only details.

#include <QDockWidget>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <vector>

#include "desktop/view/form_view.h"
#include "form/design.h"

class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace tabulon::desktop {

class DesignMode;
class PropertySheet;

class Inspector : public QDockWidget {
    Q_OBJECT
public:
    Inspector(Form& form, FormView& view, QWidget* parent = nullptr);

    void select(const Object* o);
    const Object* selected() const { return m_selected; }
    // Reads the selected object's state again.
    void refresh();

    // The form's objects, as they are when the dock shows (or now, when asked).
    QTreeWidget& objects();
    QTreeWidget& details() const { return *m_details; }
    QTreeWidget& methods() const { return *m_methods; }
    // The method picked: its kind, where it is written (and what it
    // replaced), and the catalogue's usage text of the control it belongs to.
    QPlainTextEdit& about() const { return *m_about; }
    QPlainTextEdit& source() const { return *m_source; }

    // Design mode: the dock follows this session's selection and edits its
    // document; null leaves design mode, and the dock reads the running form again.
    void setDesign(DesignMode* design);
    DesignMode* design() const { return m_design; }
    // The design's items the dock shows, in the session's order; empty outside design mode.
    const std::vector<ItemPath>& designSelection() const { return m_designSelection; }
    // The property sheet of design mode (hidden outside it).
    PropertySheet& sheet() const { return *m_sheet; }

signals:
    // Design mode began (a session) or ended (null) for the dock.
    void designChanged(DesignMode* design);
    // The design's selection the dock shows changed, or its document did.
    void designSelectionChanged();

private:
    void followDesign();
    void designTreeChanged();
    void buildTree();
    const Form& shownForm() const;
    QTreeWidgetItem* addObject(const Object& o, QTreeWidgetItem* into);
    void showMethods();
    void showSource();

    Form& m_form;
    FormView& m_view;
    QTreeWidget* m_objects;
    QTreeWidget* m_details;
    QTreeWidget* m_methods;
    QPlainTextEdit* m_about;
    QPlainTextEdit* m_source;
    QHash<const Object*, QTreeWidgetItem*> m_items;
    std::uint64_t m_treeStamp = 0;  // the form's change stamp when the tree was made
    const Object* m_selected = nullptr;
    QPointer<DesignMode> m_design;
    std::vector<ItemPath> m_designSelection;
    bool m_following = false;  // the tree is being set from the design's selection
    PropertySheet* m_sheet;
    // Changes come in bursts (a sort, a tick that turns five wheels): read them once a burst.
    QTimer m_refresh;
    // A variable can change with nothing redrawn (a walk above the meter's
    // top): the values are read again now and then as well, while the dock shows.
    QTimer m_poll;
};

// What the inspector says of an object in its tree: the kind, then the name
// or a button's label.
QString objectTitle(const Object& o);
// A method as it is declared: name(param: Type, ...): Result.
QString methodSignature(const Method& m);

}  // namespace tabulon::desktop
