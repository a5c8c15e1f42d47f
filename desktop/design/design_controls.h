#pragma once
// Design mode in a window: View > Design Mode (Ctrl+D), View > Grid, the
// Insert menu and the palette dock, and the swap between the running form's
// view and the design view. Entering stops the form where it is (its host
// lets go of it: no tick, no event reaches its methods, its records are left
// alone, once any unsaved record has been settled as closing settles it);
// leaving runs the form built afresh from the document as edited, in a
// window that takes this one's place and carries the design session on, so
// undo still reaches every step.

#include <QActionGroup>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "desktop/design/design_mode.h"
#include "desktop/design/design_palette.h"
#include "desktop/design/design_view.h"

class QMainWindow;

namespace tabulon::desktop {

class FormView;

class DesignControls : public QObject {
    Q_OBJECT
public:
    // What the window provides: settling its unsaved records before the
    // form stops (false: the user cancelled), and the window that runs a
    // document as edited in its place (throws the reason it cannot).
    struct Window {
        QMainWindow& main;
        FormView& view;
        std::function<bool()> settle;
        // Lets go of the running form: no tick and no event reaches it from then on.
        std::function<void()> stop;
    };
    // Builds the form from `from`'s document and runs it in a window that
    // takes `from`'s place and adopts its session; throws the reason, having
    // changed nothing, when the form cannot be built.
    using Rebuild = std::function<Form&(DesignControls& from)>;

    DesignControls(Window window, QMenu& viewMenu);
    ~DesignControls() override;

    // The document the window's form was built from; design mode starts from it.
    void setDocument(const FormDoc* doc) { m_doc = doc; }
    void setRebuild(Rebuild rebuild) { m_rebuild = std::move(rebuild); }
    // Carries on a design session from the window this one takes the place of.
    void adopt(std::unique_ptr<DesignMode> design);
    std::unique_ptr<DesignMode> release();

    // The session, made from the document the first time it is asked for; null without a document.
    DesignMode* design();
    bool designing() const { return m_design && m_design->designing(); }
    // Whether the design holds changes not yet saved (none before design mode is first entered).
    bool unsaved() const { return m_design && m_design->session().modified(); }
    DesignView* designView() const { return m_designView; }
    DesignPalette* palette() const { return m_palette; }
    QAction* modeAction() const { return m_modeAction; }
    // View > Design Mode: enters or leaves; false where it could not (the reason shown).
    bool setDesigning(bool on);
    void setZoom(int percent);
    // F6 in design mode: the keys go from the design view to the palette,
    // then to `other` (the inspector) where given, and back.
    void switchPane(QWidget* other);
    // In design mode the title names the mode, with a '*' while the design is not saved.
    void retitle();

signals:
    // Design mode began or ended in this window (the title and the menus follow).
    void designingChanged(bool on);
    // A design step was taken, undone or saved: the Edit menu's names and the title follow.
    void stepsChanged();

private:
    void hook();
    void shown(bool on);
    Form& leaveNow();

    Window m_window;
    const FormDoc* m_doc = nullptr;
    Rebuild m_rebuild;
    std::unique_ptr<DesignMode> m_design;
    QPointer<DesignView> m_designView;
    DesignPalette* m_palette = nullptr;
    QAction* m_modeAction = nullptr;
    QMenu* m_insertMenu = nullptr;
    QMenu* m_gridMenu = nullptr;
    QActionGroup* m_grids = nullptr;
    QString m_title;
};

}  // namespace tabulon::desktop
