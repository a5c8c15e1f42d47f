/*
 * Builds the window around an already opened form: the view sits in a scroll area, and the host is
 * given the view, status bar and window to work with. Zoom and mute are read from QSettings at
 * construction and written back only when changed from the menus. The form and host are held by
 * reference, so both must outlive the window.
 */
#include "desktop/main_window.h"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>

namespace tabulon::desktop {

namespace {
constexpr const char* kZoomKey = "view/zoom";
constexpr const char* kMutedKey = "sound/muted";
}  // namespace

MainWindow::MainWindow(Form& form, WindowHost& host, std::optional<int> zoom)
    : m_form(form), m_host(host), m_view(new FormView) {
    setWindowTitle(QString::fromStdString(form.title()));
    m_view->setForm(&form);
    auto* scroll = new QScrollArea;
    scroll->setWidget(m_view);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setFrameShape(QFrame::NoFrame);
    setCentralWidget(scroll);
    statusBar()->setSizeGripEnabled(false);
    m_host.attach(&form, m_view, statusBar(), this);

    // A default QSettings finds its store by the application's organization and name, which must
    // be set before this.
    QSettings settings;
    // Must precede buildMenus(), which takes the mute item's check mark from the host's tones.
    m_host.tones().setMuted(settings.value(kMutedKey, false).toBool());
    buildMenus();
    const int remembered = settings.value(kZoomKey, 100).toInt();
    // Needs the zoom group from buildMenus(). Only the remembered value is clamped: a stored 1000
    // becomes 800, and text that is no number reads as 0 and becomes 25.
    setZoom(zoom.value_or(std::clamp(remembered, 25, 800)), false);
    m_view->setFocus();
}

// Runs before the base class deletes the child widgets, so the host drops its pointers while they
// are still valid.
MainWindow::~MainWindow() { m_host.attach(nullptr, nullptr, nullptr, nullptr); }

void MainWindow::setZoom(int percent, bool remember) {
    m_view->setZoom(percent);
    for (QAction* a : m_zoomGroup->actions()) a->setChecked(a->data().toInt() == percent);
    if (remember) QSettings().setValue(kZoomKey, percent);
    // Fit the window around the form, up to the screen it is on.
    centralWidget()->setMinimumSize(m_view->size());
    adjustSize();
    // Lifted again so the window can be made smaller than the form, which then scrolls.
    centralWidget()->setMinimumSize(0, 0);
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);

    QMenu* view = menuBar()->addMenu(tr("&View"));
    QMenu* zoom = view->addMenu(tr("&Zoom"));
    m_zoomGroup = new QActionGroup(this);
    for (int step : kZoomSteps) {
        QAction* a = zoom->addAction(tr("%1 %").arg(step));
        a->setCheckable(true);
        a->setData(step);
        m_zoomGroup->addAction(a);
        // triggered, unlike toggled, does not fire on setChecked(), so setZoom() can update the
        // marks without calling itself.
        connect(a, &QAction::triggered, this, [this, step] { setZoom(step, true); });
    }

    QMenu* sound = menuBar()->addMenu(tr("&Sound"));
    QAction* mute = sound->addAction(tr("&Mute Tones"));
    mute->setCheckable(true);
    // Set before connecting, so restoring the state does not write the setting.
    mute->setChecked(m_host.tones().muted());
    connect(mute, &QAction::toggled, this, [this](bool on) {
        m_host.tones().setMuted(on);
        QSettings().setValue(kMutedKey, on);
    });

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&About"), this, &MainWindow::about);
}

void MainWindow::about() {
    QMessageBox::about(this, tr("About tabulon-samples"),
                       tr("<b>tabulon-samples %1</b><p>The %2 form: a catalogue of reusable object "
                          "controls to try, read and paste onto other forms.</p>")
                           .arg(QStringLiteral(TABULON_VERSION), QString::fromStdString(m_form.title())));
}

}  // namespace tabulon::desktop
