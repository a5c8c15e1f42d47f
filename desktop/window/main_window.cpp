#include "desktop/window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <climits>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QStatusBar>

#include "desktop/accessibility/accessibility.h"
#include "desktop/window/dialog_focus.h"
#include "desktop/window/method_panes.h"
#include "desktop/window/edit_actions.h"
#include "desktop/settings/settings.h"
#include "desktop/window/find_dialog.h"
#include "data/record_search.h"
#include "desktop/window/server_wait.h"
#include "desktop/window/window_fit.h"
#include "data/record_source.h"

namespace tabulon::desktop {

namespace {
// The forms the Form menu opens: the name on the command line and the title.
constexpr std::pair<const char*, const char*> kForms[] = {
    {"samples", "Object Control Samples"},
    {"catalogue", "Object Control Catalogue"},
};

// The form's view, with the factory of its accessible tree (and of the
// window's status line and boxes) in place before the first one is made.
FormView* newFormView() {
    installFormAccessibility();
    return new FormView;
}
}  // namespace

MainWindow::MainWindow(Form& form, WindowHost& host, std::optional<int> zoom)
    : m_form(form), m_host(host), m_view(newFormView()), m_inspector(nullptr) {
    // The program's icon on its windows and on the boxes they open.
    if (QGuiApplication::windowIcon().isNull()) QGuiApplication::setWindowIcon(QIcon(":/icons/org.tabulon.TabulonSamples.png"));
    setWindowIcon(QGuiApplication::windowIcon());
    setWindowTitle(QString::fromStdString(form.title()));
    m_view->setForm(&form);
    auto* scroll = new QScrollArea;
    scroll->setWidget(m_view);
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setFrameShape(QFrame::NoFrame);
    setCentralWidget(scroll);
    statusBar()->setSizeGripEnabled(false);
    m_host.attach(&form, m_view, statusBar(), this);
    m_inspector = new Inspector(form, *m_view, this);
    attachMethodEditor(*m_inspector);
    returnKeysAfterDialogs();
    addDockWidget(Qt::RightDockWidgetArea, m_inspector);
    m_inspector->hide();

    Settings& settings = Settings::current();
    m_host.setMuted(settings.muted());
    buildMenus();
    if (settings.inspectorShown()) showInspector(true);
    // A zoom given for this run or chosen in an earlier one stands; with
    // none, the window opens at the largest zoom up to 100 % that fits.
    m_fitOnOpen = !zoom && !settings.zoomChosen();
    if (m_fitOnOpen) setZoom(zoomThatFits(Settings::kDefaultZoom), false);
    else setZoom(zoom.value_or(settings.zoom()), false);
    const QByteArray geometry = settings.geometry(QString::fromStdString(form.title()));
    // A place saved on a larger screen, or a damaged one, is put back inside this screen.
    if (!geometry.isEmpty() && restoreGeometry(geometry)) keepOnScreen();
    connect(m_view, &FormView::keyFocusMoved, this, &MainWindow::scrollToKeyFocus);
    // The keys go to the form, not to the inspector's tree.
    m_view->setFocus();
    if (RecordSource* r = records()) m_listener = r->addOnChange([this] { recordChanged(); });
    qApp->installEventFilter(this);
    recordChanged();
}

MainWindow::~MainWindow() {
    // The Edit actions follow the application's focus, which still moves as
    // the widgets below are taken down; they must not ask this window then.
    delete m_editActions;
    m_editActions = nullptr;
    qApp->removeEventFilter(this);
    if (RecordSource* r = records()) r->removeOnChange(m_listener);
    m_host.attach(nullptr, nullptr, nullptr, nullptr);
}

// The table the window's Record menu works on: the active field's, else the form's first.
RecordSource* MainWindow::records() const {
    if (RecordSource* r = RecordSource::of(m_form.active().recordCursor())) return r;
    return m_form.recordCursors().empty() ? nullptr : RecordSource::of(m_form.recordCursors().front().get());
}

// The Edit menu's Undo and Redo name the design step each takes; the title follows the design's saved state.
void MainWindow::nameDesignSteps() {
    const DesignSession* s = m_design->designing() ? &m_design->design()->session() : nullptr;
    if (m_editActions) {
        m_editActions->setDesignView(s ? m_design->designView() : nullptr);
        m_editActions->nameSteps(s ? QString::fromStdString(s->undoStep()) : QString(),
                                 s ? QString::fromStdString(s->redoStep()) : QString());
    }
    if (s) m_design->retitle();
    else recordChanged();
}

void MainWindow::recordChanged() {
    RecordSource* r = records();
    const bool edit = r && r->isEdit();
    m_editMode->setEnabled(r != nullptr);
    for (QAction* a : m_recordActions) a->setEnabled(r != nullptr);
    m_editMode->setChecked(edit);
    m_undoDelete->setEnabled(r && r->canUndoDelete());
    // The title carries a '*' while some record holds changes not yet posted.
    const QString title = (m_form.unsavedChanges() || m_design->unsaved() ? QStringLiteral("*") : QString()) +
                          QString::fromStdString(m_form.title());
    // In design mode the title names the mode, and the stopped form's records do not change it.
    if (!m_design->designing()) setWindowTitle(edit ? tr("%1 [Edit]").arg(title) : title);
    if (m_editActions) m_editActions->update();
    noteRecordChange();
}

// The status line tells what the user's last action did to the record: a
// move ("Record 3 of 12", which screen readers hear), Edit mode entered or
// left, a post that went through. It is told once the action is done, and
// only where the form said nothing of its own in answer to it (a refusal, a
// deleted record's Undo hint), so that no message of the form is lost.
void MainWindow::noteRecordChange() {
    RecordSource* r = records();
    Told now;
    now.records = r;
    if (r) {
        now.edit = r->isEdit();
        now.posts = r->posts();
        try {
            const RecordSource::Place p = r->place();
            now.position = p.placed == RecordSource::Count::Counted ? p.position : -1;
            now.count = p.counted == RecordSource::Count::Counted ? p.count : -1;
        } catch (const DataError&) {
            return;  // the read's failure is told where it was made
        }
    }
    const Told last = std::exchange(m_told, now);
    if (!r || last.records != r || !m_inputSinceTold) return;
    // The changes of one action are told together, from where the first began.
    if (m_note.isEmpty()) m_toldBefore = last;
    const Told& was = m_toldBefore;
    QStringList parts;
    if (now.posts != was.posts) parts << tr("Changes saved");
    if (now.edit && !was.edit) parts << tr("Edit mode: changes are saved when you leave the record or press F9");
    if (!now.edit && was.edit) parts << tr("Left Edit mode");
    // A count still under way (or failed) is left out; the record's place is known.
    if ((now.position != was.position || now.count != was.count) && now.count > 0 && now.position > 0)
        parts << tr("Record %1 of %2").arg(now.position).arg(now.count);
    else if (now.position != was.position && now.count < 0 && now.position > 0)
        parts << tr("Record %1").arg(now.position);
    if (parts.isEmpty()) return;
    const bool pending = !m_note.isEmpty();
    m_note = parts.join(QStringLiteral(". "));
    if (pending) return;
    QTimer::singleShot(0, this, [this] {
        const QString note = std::exchange(m_note, QString());
        m_inputSinceTold = false;
        if (m_host.messagesShown() == m_messagesAtInput && !m_form.inModal()) m_form.message(note.toStdString());
        m_messagesAtInput = m_host.messagesShown();
    });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    // A key may be an Edit action's: what it can do now is known before the shortcut is looked up.
    if (t == QEvent::ShortcutOverride && m_editActions && isAncestorOf(qobject_cast<QWidget*>(watched)))
        m_editActions->update();
    if ((t == QEvent::ShortcutOverride || t == QEvent::KeyPress || t == QEvent::MouseButtonPress) &&
        !m_form.inModal() && m_note.isEmpty()) {
        if (!m_inputSinceTold) m_messagesAtInput = m_host.messagesShown();
        m_inputSinceTold = true;
    }
    if (recordKey(watched, event)) return true;
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::undoDelete() {
    RecordSource* r = records();
    if (!r || m_form.inModal()) return;
    m_form.guarded([&] {
        try {
            r->undoDelete();
        } catch (const DataError& e) {
            throw readFailure(e);
        }
    });
    recordChanged();
}

void MainWindow::toggleEditMode() {
    RecordSource* r = records();
    if (!r || m_form.inModal()) return;
    m_form.guarded([&] {
        try {
            if (!r->isEdit()) {
                r->edit();
            } else if (!r->endEdit()) {
                m_form.msgStop("Attempt to post your changes failed",
                               "Please check to make sure your entries are valid and try again.");
            }
        } catch (const DataError& e) {
            tabulon::raise(ErrorCode::erRecord, std::string("The table could not be read: ") + e.what());
        }
    });
    recordChanged();
}

// Yes posts, No throws the changes away, Cancel keeps the window open.
bool MainWindow::settleUnsavedChanges() {
    if (!m_form.unsavedChanges()) return true;
    if (m_form.inModal()) return false;
    const Answer a = m_form.msgYesNoCancel("This is a new or modified record",
                                           "Do you wish to save these changes before closing the form?");
    if (a == Answer::Cancel) return false;
    for (const auto& cursor : m_form.recordCursors()) {
        RecordSource* r = RecordSource::of(cursor.get());
        if (!r || !r->dirty()) continue;
        if (a == Answer::No) {
            r->action(RecordAction::Cancel);
        } else if (!r->post()) {
            m_form.msgStop("Attempt to post your changes failed",
                           "Please check to make sure your entries are valid and try again.");
            return false;
        }
    }
    return true;
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only a shown window knows its frame: fit again with it counted, and
    // keep the window and its status line inside the screen.
    if (!event->spontaneous()) QTimer::singleShot(0, this, [this] {
        if (m_fitOnOpen && frameGeometry().size() != geometry().size()) m_wantedZoom = zoomThatFits(Settings::kDefaultZoom);
        m_fitOnOpen = false;
        applyZoom();
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A server call in flight finishes (or is stopped) before the form may go.
    if (serverWaitActive()) {
        event->ignore();
        return;
    }
    // A design not saved is asked about first, as a document's window asks.
    if (m_design->unsaved()) {
        const auto b = QMessageBox::question(
            this, tr("The form's design has changes"),
            tr("Do you wish to save the changes to the form's design before closing it?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (b == QMessageBox::Cancel || (b == QMessageBox::Save && !m_fileMenu->save())) {
            event->ignore();
            return;
        }
    }
    bool settled = false;
    try {
        settled = settleUnsavedChanges();
    } catch (const DataError& e) {
        m_form.msgStop("Attempt to post your changes failed", e.what());
    }
    if (!settled) {
        event->ignore();
        return;
    }
    event->accept();
    m_closing = true;
    Settings::current().setGeometry(QString::fromStdString(m_form.title()), saveGeometry());
    emit closed();
}

void MainWindow::setFormOpener(std::function<void(const FormSource& source)> open) {
    m_openForm = std::move(open);
    m_formMenu->menuAction()->setVisible(static_cast<bool>(m_openForm));
    m_fileMenu->setOpener(m_openForm);
}

void MainWindow::setDocument(const FormDoc* doc) {
    m_fileMenu->setDocument(doc);
    m_design->setDocument(doc);
}

void MainWindow::setZoom(int percent, bool remember) {
    m_wantedZoom = percent;
    if (remember) Settings::current().setZoom(percent);
    applyZoom();
}

// The zoom chosen, and the window around the form at it, as large as the
// screen's available area allows; what does not fit scrolls.
void MainWindow::applyZoom() {
    m_view->setZoom(m_wantedZoom);
    m_design->setZoom(m_wantedZoom);
    const QSize needed = fitToForm();
    // Where one way is cut short, the scroll bar it takes is added the other way, room allowing.
    const QSize room = screen()->availableGeometry().size() - (frameGeometry().size() - geometry().size());
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (needed.height() > room.height()) resize(std::min(room.width(), needed.width() + bar), height());
    else if (needed.width() > room.width()) resize(width(), std::min(room.height(), needed.height() + bar));
    for (QAction* a : m_zoomGroup->actions()) a->setChecked(a->data().toInt() == m_wantedZoom);
    m_zoomMenu->setTitle(tr("&Zoom (%1 %)").arg(m_wantedZoom));
    keepOnScreen();
}

// The largest zoom up to `most` at which the window shows the whole form on
// its screen, never below the smallest readable one.
int MainWindow::zoomThatFits(int most) {
    const QSize screenArea = screen()->availableGeometry().size() - (frameGeometry().size() - geometry().size());
    int zoom = fittingZoom(m_form, most, roomForForm(screenArea));
    // The menus and the inspector may take more room than their size hints
    // say once laid out around the form: what the window still lacks comes
    // off the form, until it fits or reaches the smallest zoom.
    for (;;) {
        m_view->setZoom(zoom);
        const QSize over = fitToForm() - screenArea;
        if ((over.width() <= 0 && over.height() <= 0) || zoom <= kMinFitZoom) break;
        const int lower = fittingZoom(m_form, zoom, m_view->size() - over.expandedTo(QSize(0, 0)));
        zoom = std::min(lower, zoom - 1);
    }
    m_view->setZoom(m_wantedZoom);
    return zoom;
}

// What is left for the form of a window of `windowArea` (its frame not
// counted): less the menus, the status line and the inspector when it shows.
QSize MainWindow::roomForForm(const QSize& windowArea) const {
    QSize around(0, menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    if (m_inspector->isVisibleTo(this))
        around.rwidth() += m_inspector->sizeHint().width() + style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent);
    return windowArea - around;
}

void MainWindow::stepZoom(int direction) {
    const int now = m_view->zoom();
    int next = now;
    for (int step : kZoomSteps)
        if (direction > 0 ? step > now && (next == now || step < next) : step < now && (next == now || step > next)) next = step;
    if (next == now) return;
    setZoom(next, true);
}

void MainWindow::zoomToFit() { setZoom(zoomThatFits(kMaxFitZoom), true); }

// Fits the window around the form and the inspector beside it; the size that takes.
QSize MainWindow::fitToForm() {
    centralWidget()->setMinimumSize(m_view->size());
    adjustSize();
    // The inspector's panes share the height beside the form; the form's
    // height decides the window's, so no grey bands lie above and below it.
    const int formHeight = m_view->height() + menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
    resize(width(), std::max(formHeight, minimumSizeHint().height()));
    const QSize needed = size();
    centralWidget()->setMinimumSize(0, 0);
    // The window's own least size follows at once, so that it may be made smaller than the form.
    layout()->activate();
    return needed;
}

void MainWindow::keepOnScreen() {
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    const QRect inside = keptInside(geometry(), frame, screen()->availableGeometry());
    if (inside != geometry()) setGeometry(inside);
}

// A key focus that moves out of sight, in a window smaller than the form, is scrolled to.
void MainWindow::scrollToKeyFocus(const QRect& area) {
    auto* scroll = static_cast<QScrollArea*>(centralWidget());
    constexpr int kMargin = 8;
    // Its far corner first, then its near one: one larger than the window shows from its top-left corner.
    scroll->ensureVisible(area.right(), area.bottom(), kMargin, kMargin);
    scroll->ensureVisible(area.left(), area.top(), kMargin, kMargin);
}

void MainWindow::showInspector(bool shown) {
    m_inspector->setVisible(shown);
    m_inspectorAction->setChecked(shown);
    applyZoom();
    if (shown && !m_inspector->selected()) m_inspector->select(&m_form.page());
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Close"), QKeySequence(Qt::CTRL | Qt::Key_W), this, &QWidget::close);
    // Every form window closes, each asking first about its unsaved changes;
    // a Cancel in one keeps it and those not yet asked open.
    file->addAction(tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), qApp, &QApplication::closeAllWindows);
    m_fileMenu = new FormFileMenu(*this, *file, m_form);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    m_editActions = new EditActions(m_form, *m_view, *this, [this] { undoDelete(); }, [this] {
        RecordSource* r = records();
        return r && r->canUndoDelete();
    });
    m_editActions->addTo(*edit);
    connect(edit, &QMenu::aboutToShow, m_editActions, &EditActions::update);
    // A field's context menu is the Edit menu.
    m_view->setContextMenu(edit);
    connect(m_view, &FormView::formChanged, m_editActions, &EditActions::update);

    // Each form's window opens the other.
    m_formMenu = menuBar()->addMenu(tr("F&orm"));
    for (const auto& [name, title] : kForms) {
        QAction* a = m_formMenu->addAction(tr(title));
        a->setEnabled(m_form.title() != title);
        connect(a, &QAction::triggered, this, [this, form = std::string(name)] {
            FormSource source;
            source.name = form;
            if (m_openForm) m_openForm(source);
        });
    }
    m_formMenu->menuAction()->setVisible(false);

    QMenu* record = menuBar()->addMenu(tr("&Record"));
    m_editMode = record->addAction(tr("&Edit mode"));
    m_editMode->setCheckable(true);
    m_editMode->setShortcut(Qt::Key_F9);
    connect(m_editMode, &QAction::triggered, this, [this] { toggleEditMode(); });
    record->addSeparator();
    buildRecordActions(record);
    record->addSeparator();
    buildFindActions(record);
    record->addSeparator();
    // Puts back the record deleted last, as the status line after a delete
    // offers; Edit > Undo (Ctrl+Z) does it too where no typing is to be undone.
    m_undoDelete = record->addAction(tr("&Undo Delete"));
    connect(m_undoDelete, &QAction::triggered, this, &MainWindow::undoDelete);
    // The active field may have changed since the menu was last looked at.
    connect(record, &QMenu::aboutToShow, this, [this] { recordChanged(); });

    QMenu* view = menuBar()->addMenu(tr("&View"));
    buildZoomMenu(view);

    view->addSeparator();
    m_inspectorAction = view->addAction(tr("&Inspector"));
    m_inspectorAction->setCheckable(true);
    m_inspectorAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(m_inspectorAction, &QAction::triggered, this, [this](bool on) {
        m_dockOpenedForDesign = false;  // the user's own choice from here on
        showInspector(on);
        Settings::current().setInspectorShown(on);
    });
    // F6 takes the keys from the form to the inspector's tree and back, as between a window's panes.
    QAction* pane = view->addAction(tr("Switch &Pane"));
    pane->setShortcut(Qt::Key_F6);
    connect(pane, &QAction::triggered, this, [this] {
        if (m_design->designing()) return m_design->switchPane(m_inspector->isVisible() ? &m_inspector->objects() : nullptr);
        if (!m_inspector->isVisible() || !m_view->hasFocus()) m_view->setFocus(Qt::ShortcutFocusReason);
        else m_inspector->objects().setFocus(Qt::ShortcutFocusReason);
    });
    // The dock's own close button hides it as the menu does. While the
    // window itself is hidden or closing, the dock hides with it and the
    // setting stays as the user left it.
    connect(m_inspector, &QDockWidget::visibilityChanged, this, [this](bool) {
        if (!isVisible() || m_closing) return;
        m_inspectorAction->setChecked(m_inspector->isVisible());
        if (m_dockMovedForDesign) return;  // not the user's doing: the setting stays
        m_dockOpenedForDesign = false;
        Settings::current().setInspectorShown(m_inspector->isVisible());
    });

    // Design mode settles the records first, as closing does: the form it runs afterwards is built afresh.
    m_design = new DesignControls({*this, *m_view, [this] {
                                       try {
                                           return settleUnsavedChanges();
                                       } catch (const DataError& e) {
                                           m_form.msgStop("Attempt to post your changes failed", e.what());
                                           return false;
                                       }
                                   },
                                   [this] { m_host.attach(nullptr, nullptr, statusBar(), this); }},
                                  *view);
    // Save Form As writes the document as designed.
    // The window grows around the palette as it does around the inspector.
    connect(m_design, &DesignControls::stepsChanged, this, &MainWindow::nameDesignSteps);
    // A save marks the design saved: the title loses its '*'.
    m_fileMenu->setSaved([this](const std::string&) {
        if (m_design->unsaved()) m_design->design()->session().markSaved();
        nameDesignSteps();
    });
    connect(m_design, &DesignControls::designingChanged, this, [this](bool on) {
        // The dock works on the design while it lasts, and reads the running form again after.
        // Its property sheet is design mode's main tool: the dock opens with
        // design mode, and closes again after it unless the user kept it.
        auto moveDock = [this](bool shown) {
            m_dockMovedForDesign = true;
            showInspector(shown);
            m_dockMovedForDesign = false;
        };
        if (on && !m_inspector->isVisible()) {
            moveDock(true);
            m_dockOpenedForDesign = true;
        }
        m_inspector->setDesign(on ? m_design->design() : nullptr);
        if (!on && m_dockOpenedForDesign) {
            m_dockOpenedForDesign = false;
            moveDock(false);
        }
        nameDesignSteps();
        if (on) m_fileMenu->setDocument(&m_design->design()->session().doc());
        QTimer::singleShot(0, this, [this] { applyZoom(); });
    });

    QMenu* sound = menuBar()->addMenu(tr("&Sound"));
    QAction* mute = sound->addAction(tr("&Mute Tones"));
    mute->setCheckable(true);
    mute->setChecked(m_host.muted());
    connect(mute, &QAction::toggled, this, [this](bool on) {
        m_host.setMuted(on);
        Settings::current().setMuted(on);
    });

    // F10 opens the menu bar's first menu, as on the desktop's own programs.
    auto* menuKey = new QAction(this);
    menuKey->setShortcut(Qt::Key_F10);
    connect(menuKey, &QAction::triggered, this, [this] {
        if (!menuBar()->actions().isEmpty()) menuBar()->setActiveAction(menuBar()->actions().first());
    });
    addAction(menuKey);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&About"), this, &MainWindow::about);
    help->addAction(tr("About &Qt"), qApp, &QApplication::aboutQt);
}

// Record > Previous, Next, Insert and Delete: the record actions on the
// window's table, as the navigator's buttons would run them with their
// checks, where a form has no navigator or the keys are quicker. A move
// posts the changes first; Insert and Delete enter Edit mode when needed;
// Delete asks first, No being the default.
void MainWindow::buildRecordActions(QMenu* record) {
    const struct {
        const char* text;
        QKeySequence key;
        RecordAction action;
    } rows[] = {
        {"&Previous Record", QKeySequence(Qt::CTRL | Qt::Key_PageUp), RecordAction::Prior},
        {"&Next Record", QKeySequence(Qt::CTRL | Qt::Key_PageDown), RecordAction::Next},
        {"&Insert Record", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), RecordAction::Insert},
        {"&Delete Record", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), RecordAction::Delete},
    };
    for (const auto& row : rows) {
        QAction* a = record->addAction(tr(row.text));
        a->setShortcut(row.key);
        connect(a, &QAction::triggered, this, [this, action = row.action] { recordAction(action); });
        m_recordActions.push_back(a);
    }
}

void MainWindow::recordAction(RecordAction action) {
    RecordSource* r = records();
    if (!r || m_form.inModal()) return;
    m_form.guarded([&] {
        try {
            const bool edits = action == RecordAction::Insert || action == RecordAction::Delete;
            if (edits && !r->isEdit() && !r->edit()) return;  // the status line says why
            if (action == RecordAction::Delete &&
                m_form.msgQuestion("Are you sure?", "You are about to permanently delete the current record.", Answer::No) !=
                    Answer::Yes)
                return;
            const bool wasFirst = action == RecordAction::Prior && r->atFirst();
            const bool wasLast = action == RecordAction::Next && r->atLast();
            if (wasFirst) m_form.message("This is the first record");
            else if (wasLast) m_form.message("This is the last record");
            else r->action(action);  // a failure says why on the status line
        } catch (const DataError& e) {
            throw readFailure(e);
        }
    });
    recordChanged();
}

// The label beside a field, as the form shows it: the text before it in its container; else its name.
QString fieldLabel(const Object& field) {
    const Object* before = nullptr;
    for (const auto& c : field.container()->children()) {
        if (c.get() == &field) break;
        before = c.get();
    }
    if (before && before->kind() == Kind::Text && !before->text().empty()) return QString::fromStdString(before->text());
    return QString::fromStdString(field.name());
}

// Record > Find… (Ctrl+F), Find Next (F3), Go To… (Ctrl+G), First and Last
// Record (Ctrl+Home and Ctrl+End where the keys are not in a field, which
// takes them for its text): each asks first about unsaved changes.
void MainWindow::buildFindActions(QMenu* record) {
    m_find = new FindDialog(this);
    connect(m_find, &FindDialog::findNext, this, &MainWindow::findNext);
    QAction* find = record->addAction(tr("&Find…"), QKeySequence::Find, this, [this] {
        RecordSource* r = records();
        if (!r || m_form.inModal()) return;
        Object& a = m_form.active();
        m_find->start(a.recordCursor() == r && r->columnOf(a) ? fieldLabel(a) : QString());
    });
    QAction* next = record->addAction(tr("Find &Next"), QKeySequence::FindNext, this, &MainWindow::findNext);
    QAction* go = record->addAction(tr("&Go To…"), QKeySequence(Qt::CTRL | Qt::Key_G), this, &MainWindow::goToRecord);
    QAction* first = record->addAction(tr("F&irst Record") + "\t" + QKeySequence(Qt::CTRL | Qt::Key_Home).toString(QKeySequence::NativeText));
    QAction* last = record->addAction(tr("&Last Record") + "\t" + QKeySequence(Qt::CTRL | Qt::Key_End).toString(QKeySequence::NativeText));
    connect(first, &QAction::triggered, this, [this] { endRecord(RecordSource::Towards::First); });
    connect(last, &QAction::triggered, this, [this] { endRecord(RecordSource::Towards::Last); });
    for (QAction* a : {find, next, go, first, last}) m_recordActions.push_back(a);
    m_view->installEventFilter(this);
}

// Ctrl+Home and Ctrl+End where the keys are in no field, or in a check box,
// which has no text for them to move through: First and Last Record.
bool MainWindow::recordKey(QObject* watched, QEvent* event) {
    if (watched != m_view || event->type() != QEvent::KeyPress) return false;
    const auto* k = static_cast<QKeyEvent*>(event);
    const bool home = k->key() == Qt::Key_Home, end = k->key() == Qt::Key_End;
    const Object* keys = m_form.keyFocus();
    const bool inText = keys && keys->kind() == Kind::Field && !keys->isCheckBox();
    if (!(home || end) || k->modifiers() != Qt::ControlModifier || inText) return false;
    endRecord(home ? RecordSource::Towards::First : RecordSource::Towards::Last);
    return true;
}

void MainWindow::findNext() {
    RecordSource* r = records();
    if (!r || m_form.inModal()) return;
    Object& a = m_form.active();
    const std::optional<std::size_t> column = a.recordCursor() == r ? r->columnOf(a) : std::nullopt;
    const Search s = m_find->search(column);
    if (s.text.empty()) {
        m_find->start(column ? fieldLabel(a) : QString());
        return;
    }
    findRecord(m_form, *r, s, searchedWhere(s, *r, s.column ? fieldLabel(a).toStdString() : ""));
    recordChanged();
}

void MainWindow::goToRecord() {
    RecordSource* r = records();
    if (!r || m_form.inModal()) return;
    bool ok = false;
    const long long count = r->count();
    const int n = QInputDialog::getInt(this, tr("Go To Record"), tr("Record number (of %1):").arg(count),
                                       static_cast<int>(std::min<long long>(r->position(), INT_MAX)), 1, INT_MAX, 1, &ok);
    if (!ok) return;
    tabulon::goToRecord(m_form, *r, n);
    recordChanged();
}

void MainWindow::endRecord(RecordSource::Towards where) {
    RecordSource* r = records();
    if (!r || m_form.inModal()) return;
    tabulon::endRecord(m_form, *r, where);
    recordChanged();
}

void MainWindow::buildZoomMenu(QMenu* view) {
    view->addAction(tr("Zoom &In"), QKeySequence::ZoomIn, this, [this] { stepZoom(+1); })
        ->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    view->addAction(tr("Zoom &Out"), QKeySequence::ZoomOut, this, [this] { stepZoom(-1); });
    view->addAction(tr("&Actual Size"), QKeySequence(Qt::CTRL | Qt::Key_0), this, [this] { setZoom(100, true); });
    view->addAction(tr("Zoom to &Fit"), this, &MainWindow::zoomToFit);
    m_zoomMenu = view->addMenu(tr("&Zoom"));
    m_zoomGroup = new QActionGroup(this);
    for (int step : kZoomSteps) {
        QAction* a = m_zoomMenu->addAction(tr("%1 %").arg(step));
        a->setCheckable(true);
        a->setData(step);
        m_zoomGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, step] { setZoom(step, true); });
    }
}

void MainWindow::about() {
    QMessageBox::about(this, tr("About tabulon-samples"),
                       tr("<b>tabulon-samples %1</b><p>The %2 form: a catalogue of reusable object "
                          "controls to try, read and paste onto other forms.</p>"
                          "<p>Free software under the MIT licence.</p>"
                          "<p>Built with Qt %3, running on Qt %4.</p>")
                           .arg(QStringLiteral(TABULON_VERSION), QString::fromStdString(m_form.title()).toHtmlEscaped(),
                                QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion())));
}

}  // namespace tabulon::desktop
