#pragma once
// The program's window: the form above its status line, with the zoom and
// tone settings it remembers between runs.

#include <QActionGroup>
#include <QMainWindow>
#include <memory>

#include "desktop/form_view.h"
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
    void setZoom(int percent, bool remember);

private:
    void buildMenus();
    void about();

    Form& m_form;
    WindowHost& m_host;
    FormView* m_view;
    QActionGroup* m_zoomGroup = nullptr;
};

}  // namespace tabulon::desktop
