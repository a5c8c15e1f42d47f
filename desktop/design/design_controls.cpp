#include "desktop/design/design_controls.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>

#include "desktop/view/form_view.h"

namespace tabulon::desktop {

namespace {
constexpr int kStatusMs = 0;  // the status line keeps what it was told until told again
}

DesignControls::DesignControls(Window window, QMenu& viewMenu) : QObject(&window.main), m_window(std::move(window)) {
    QMainWindow& main = m_window.main;
    viewMenu.addSeparator();
    m_modeAction = viewMenu.addAction(tr("&Design Mode"));
    m_modeAction->setCheckable(true);
    m_modeAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    connect(m_modeAction, &QAction::triggered, this, [this](bool on) { setDesigning(on); });

    // View > Grid: the step the mouse and the arrows snap to, or none.
    m_gridMenu = viewMenu.addMenu(tr("&Grid"));
    m_grids = new QActionGroup(this);
    auto addGrid = [this](const QString& text, int twips) {
        QAction* a = m_gridMenu->addAction(text);
        a->setCheckable(true);
        a->setChecked(twips == kDefaultGrid);
        a->setData(twips);
        m_grids->addAction(a);
        connect(a, &QAction::triggered, this, [this, twips] {
            if (DesignMode* d = design()) d->setGrid(twips);
        });
    };
    addGrid(tr("&None"), 0);
    for (int twips : kGridSteps) addGrid(tr("%1 twips").arg(twips), twips);

    // Insert: every kind and sample, as the palette has them.
    m_insertMenu = main.menuBar()->addMenu(tr("&Insert"));
    m_insertMenu->setToolTipsVisible(true);
    for (const PaletteEntry& e : paletteEntries()) {
        QAction* a = m_insertMenu->addAction(e.text);
        a->setToolTip(e.tip);
        a->setStatusTip(e.tip);
        connect(a, &QAction::triggered, this, [this, kind = e.kind] {
            if (m_designView) m_designView->insertHere(kind);
        });
    }
    m_insertMenu->setEnabled(false);

    m_palette = new DesignPalette(&main);
    main.addDockWidget(Qt::LeftDockWidgetArea, m_palette);
    m_palette->hide();
    connect(m_palette, &DesignPalette::armed, this, [this](const QString& kind) {
        if (m_designView) m_designView->arm(kind);
    });
    connect(m_palette, &DesignPalette::inserted, this, [this](const QString& kind) {
        if (!m_designView) return;
        m_designView->arm(QString());
        m_designView->insertHere(kind);
    });
}

DesignControls::~DesignControls() = default;

DesignMode* DesignControls::design() {
    if (!m_design && m_doc) {
        m_design = std::make_unique<DesignMode>(*m_doc);
        hook();
    }
    return m_design.get();
}

void DesignControls::adopt(std::unique_ptr<DesignMode> design) {
    m_design = std::move(design);
    hook();
    // Told once the session has left design mode, which it does after this window takes it on.
    QTimer::singleShot(0, this, [this] { emit stepsChanged(); });
}

// The session's switch and its news reach this window.
void DesignControls::hook() {
    m_design->disconnect();
    m_design->setSwitch([this] { return m_window.settle(); }, [this]() -> Form& { return leaveNow(); });
    connect(m_design.get(), &DesignMode::entered, this, [this] { shown(true); });
    connect(m_design.get(), &DesignMode::refused, this, [this](const QString& reason) {
        m_window.main.statusBar()->showMessage(tr("Not done: %1").arg(reason), kStatusMs);
    });
    connect(m_design.get(), &DesignMode::stepTaken, this, [this](const QString& name) {
        m_window.main.statusBar()->showMessage(name + ". " + m_design->describeSelection(), kStatusMs);
    });
    connect(m_design.get(), &DesignMode::documentChanged, this, [this] {
        retitle();
        emit stepsChanged();
    });
    for (QAction* a : m_grids->actions()) a->setChecked(a->data().toInt() == m_design->grid());
}

// In design mode the title names the mode, with a '*' while the design holds unsaved changes.
void DesignControls::retitle() {
    if (!designing()) return;
    m_window.main.setWindowTitle((unsaved() ? QStringLiteral("*") : QString()) + tr("%1 [Design]").arg(m_title));
}

bool DesignControls::setDesigning(bool on) {
    DesignMode* d = design();
    try {
        if (!d) throw std::runtime_error("this window has no form document to design");
        if (on && !d->designing()) {
            d->enter();
        } else if (!on && d->designing()) {
            // What is being written in an editor of the design (a method's
            // source) is applied as the keys leave it, before the form is built.
            if (QWidget* focus = QApplication::focusWidget(); focus && m_window.main.isAncestorOf(focus))
                focus->clearFocus();
            d->leave();
        }
    } catch (const std::exception& e) {
        m_modeAction->setChecked(designing());
        QMessageBox::warning(&m_window.main, on ? tr("Can't enter design mode") : tr("Can't run the form as edited"),
                             QString::fromStdString(e.what()));
        return false;
    }
    return true;
}

// The form's view and the design view change places in the window.
void DesignControls::shown(bool on) {
    QMainWindow& main = m_window.main;
    auto* scroll = qobject_cast<QScrollArea*>(main.centralWidget());
    if (on) {
        // The running form stops where it is: nothing ticks and nothing reaches its methods.
        m_window.stop();
        if (!m_designView) {
            m_designView = new DesignView(*m_design);
            connect(m_designView, &DesignView::announced, this,
                    [this](const QString& text) { m_window.main.statusBar()->showMessage(text, kStatusMs); });
        }
        m_designView->setZoom(m_window.view.zoom());
        if (scroll) {
            // The form's view stays the window's, hidden, so that it goes with the window
            // (and its screen-reader side with it) while design mode lasts.
            if (QWidget* running = scroll->takeWidget()) {
                running->hide();
                running->setParent(&main);
            }
            scroll->setWidget(m_designView);
        }
        m_title = main.windowTitle();
        if (m_title.startsWith('*')) m_title.remove(0, 1);
        retitle();
        m_palette->show();
        m_insertMenu->setEnabled(true);
        m_designView->setFocus(Qt::OtherFocusReason);
        main.statusBar()->showMessage(
            tr("Design mode: the form is stopped and shows its objects as stored; %1 runs it again")
                .arg(m_modeAction->shortcut().toString(QKeySequence::NativeText)),
            kStatusMs);
    } else {
        if (scroll && scroll->widget() == m_designView) {
            scroll->takeWidget();
            scroll->setWidget(&m_window.view);
        }
        m_palette->hide();
        m_insertMenu->setEnabled(false);
        main.setWindowTitle(m_title);
    }
    m_modeAction->setChecked(on);
    emit designingChanged(on);
}

// The form built from the document as edited runs in a window that takes
// this one's place.
Form& DesignControls::leaveNow() {
    if (!m_rebuild) throw std::runtime_error("this window cannot run a form built afresh");
    return m_rebuild(*this);
}

std::unique_ptr<DesignMode> DesignControls::release() {
    if (m_design) m_design->disconnect(this);
    if (m_designView) {
        if (auto* scroll = qobject_cast<QScrollArea*>(m_window.main.centralWidget()); scroll && scroll->widget() == m_designView) {
            scroll->takeWidget();
            scroll->setWidget(&m_window.view);
        }
        m_designView->deleteLater();
    }
    return std::move(m_design);
}

void DesignControls::switchPane(QWidget* other) {
    std::vector<QWidget*> panes = {m_designView, &m_palette->list()};
    if (other) panes.push_back(other);
    const QWidget* focus = QApplication::focusWidget();
    std::size_t at = 0;
    for (std::size_t i = 0; i < panes.size(); ++i)
        if (panes[i] && (panes[i] == focus || panes[i]->isAncestorOf(focus))) at = i + 1;
    if (QWidget* next = panes[at % panes.size()]) next->setFocus(Qt::ShortcutFocusReason);
}

void DesignControls::setZoom(int percent) {
    if (m_designView) m_designView->setZoom(percent);
}

}  // namespace tabulon::desktop
