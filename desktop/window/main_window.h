#pragma once
// The program's window: the form above its status line, with the zoom and
// tone settings it remembers between runs.

#include <QActionGroup>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/design/design_controls.h"
#include "desktop/window/form_file_menu.h"
#include "desktop/window/find_dialog.h"
#include "desktop/view/form_view.h"
#include "desktop/dock/object_dock.h"
#include "desktop/window/window_host.h"
#include "data/record_source.h"

namespace tabulon::desktop {

class EditActions;

// The zooms of the View menu, and the steps of Zoom In and Zoom Out.
inline constexpr int kZoomSteps[] = {50, 75, 100, 125, 150, 200, 300};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Shows `form` (opened by the caller) on `host`. `zoom` overrides the remembered zoom for this run.
    MainWindow(Form& form, WindowHost& host, std::optional<int> zoom = std::nullopt);
    ~MainWindow() override;

    FormView& view() { return *m_view; }
    Inspector& inspector() { return *m_inspector; }
    // View > Inspector: the dock beside the form, remembered between runs.
    void showInspector(bool shown);
    // Sets the zoom; it stands until the user chooses another (View > Zoom
    // shows it). The window grows around the form as far as the available
    // area of its screen allows, and scrolls what does not fit; a resize
    // leaves the zoom alone. `remember` keeps it for the next run.
    void setZoom(int percent, bool remember);
    // View > Zoom In, Zoom Out: the next step from the zoom in force.
    void stepZoom(int direction);
    // View > Zoom to Fit: the largest zoom at which the window shows the whole form on its screen, remembered.
    void zoomToFit();

    // What the Form menu and File > Open Form, Recent and Open Table call to
    // show a form (samples, catalogue, a file, a table) in a window of its own.
    void setFormOpener(std::function<void(const FormSource& source)> open);
    // The document of the window's form, for File > Save Form As.
    void setDocument(const FormDoc* doc);
    FormFileMenu& fileMenu() { return *m_fileMenu; }
    // View > Design Mode, the palette and the Insert menu.
    DesignControls& design() { return *m_design; }
    // Record > Edit mode (F9): enters Edit mode, or posts and leaves it.
    void toggleEditMode();

signals:
    // The window closed, having asked about unsaved changes first.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Notes the user's input, so that what it did to the record can be told.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus();
    void buildZoomMenu(QMenu* view);
    void buildRecordActions(QMenu* record);
    void recordAction(RecordAction action);
    void buildFindActions(QMenu* record);
    void findNext();
    void goToRecord();
    void endRecord(RecordSource::Towards where);
    bool recordKey(QObject* watched, QEvent* event);
    void applyZoom();
    int zoomThatFits(int most);
    QSize roomForForm(const QSize& windowArea) const;
    QSize fitToForm();
    void keepOnScreen();
    void scrollToKeyFocus(const QRect& area);
    void about();
    RecordSource* records() const;
    void recordChanged();
    void nameDesignSteps();
    bool settleUnsavedChanges();
    void undoDelete();
    void noteRecordChange();

    Form& m_form;
    WindowHost& m_host;
    FormView* m_view;
    Inspector* m_inspector;
    QAction* m_inspectorAction = nullptr;
    QActionGroup* m_zoomGroup = nullptr;
    QMenu* m_zoomMenu = nullptr;
    int m_wantedZoom = 100;
    // No zoom was chosen: the one that fits is found again once the window's frame is known.
    bool m_fitOnOpen = false;
    QAction* m_editMode = nullptr;
    std::vector<QAction*> m_recordActions;  // Previous, Next, Insert, Delete
    QAction* m_undoDelete = nullptr;
    EditActions* m_editActions = nullptr;
    DesignControls* m_design = nullptr;
    FindDialog* m_find = nullptr;
    QMenu* m_formMenu = nullptr;
    std::function<void(const FormSource&)> m_openForm;
    FormFileMenu* m_fileMenu = nullptr;
    int m_listener = 0;
    // The record as the status line last told it, and whether the user has
    // done something since (see noteRecordChange).
    struct Told {
        const RecordSource* records = nullptr;
        long long position = 0, count = 0;
        bool edit = false;
        std::uint64_t posts = 0;
    } m_told, m_toldBefore;
    bool m_inputSinceTold = false;
    std::uint64_t m_messagesAtInput = 0;
    QString m_note;  // what the status line is to tell once the input's work is done
    bool m_closing = false;
    // The dock was opened by design mode, not by the user: leaving design mode hides it again.
    bool m_dockOpenedForDesign = false;
    bool m_dockMovedForDesign = false;  // design mode is showing or hiding the dock now
};

}  // namespace tabulon::desktop
