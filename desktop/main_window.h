#pragma once
// The program's window: the form above its status line, with the zoom and
// tone settings it remembers between runs.

#include <QActionGroup>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

#include "desktop/form_view.h"
#include "desktop/object_browser.h"
#include "desktop/window_host.h"

namespace tabulon::desktop {

inline constexpr int kZoomSteps[] = {100, 150, 200};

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
    void setZoom(int percent, bool remember);

    // What the Form menu calls to show a form by name (samples, catalogue).
    void setFormOpener(std::function<void(const std::string& name)> open);
    // Record > Edit mode (F9): enters Edit mode, or posts and leaves it.
    void toggleEditMode();

signals:
    // The window closed, having asked about unsaved changes first.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void fitToForm();
    void about();
    RecordSource* records() const;
    void recordChanged();
    bool settleUnsavedChanges();

    Form& m_form;
    WindowHost& m_host;
    FormView* m_view;
    Inspector* m_inspector;
    QAction* m_inspectorAction = nullptr;
    QActionGroup* m_zoomGroup = nullptr;
    QAction* m_editMode = nullptr;
    QMenu* m_formMenu = nullptr;
    std::function<void(const std::string&)> m_openForm;
    int m_listener = 0;
    bool m_closing = false;
};

}  // namespace tabulon::desktop
