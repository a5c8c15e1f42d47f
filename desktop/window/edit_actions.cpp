/*
 * Keeps one set of edit actions for a window and carries each out where the keys are. A triggered
 * action goes through run(), which asks keyTarget() for a widget: null means the form's active
 * entry is edited directly, anything else gets a made-up key press. update() works out afresh
 * which actions are enabled, following the same split between design view, other widget and form.
 * The row table, the Op values and m_actions share one index, so their order must change together.
 */
#include "desktop/window/edit_actions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "desktop/view/form_view.h"
#include "engine/form.h"

namespace tabulon::desktop {

namespace {

struct Row {
    const char* text;
    // The first sequence is also the one sendKey() sends to a widget, so order matters. Delete has
    // none, and sendKey() supplies its key.
    QList<QKeySequence> keys;
};

// One row an action, in the order of EditActions::Op; a separator before Cut and Select All.
const Row& row(int i) {
    static const Row rows[] = {
        {"&Undo", {QKeySequence::Undo}},
        {"&Redo", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}},
        {"Cu&t", {QKeySequence::Cut}},
        {"&Copy", {QKeySequence::Copy}},
        {"&Paste", {QKeySequence::Paste}},
        {"&Delete", {}},
        {"Select &All", {QKeySequence::SelectAll}},
    };
    return rows[i];
}

QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

EditActions::EditActions(Form& form, FormView& view, QWidget& window, std::function<void()> undoDelete,
                         std::function<bool()> canUndoDelete)
    : QObject(&window), m_form(form), m_view(view), m_window(window), m_undoDelete(std::move(undoDelete)),
      m_canUndoDelete(std::move(canUndoDelete)) {
    // SelectAll has to stay the last Op, since it ends this loop.
    for (int i = 0; i <= static_cast<int>(Op::SelectAll); ++i) {
        auto* a = new QAction(tr(row(i).text), &m_window);
        a->setShortcuts(row(i).keys);
        connect(a, &QAction::triggered, this, [this, op = static_cast<Op>(i)] { run(op); });
        // Adding the action to the window lets its shortcuts work even if no menu holds it.
        m_window.addAction(a);
        m_actions.push_back(a);
    }
    connect(qApp, &QApplication::focusChanged, this, &EditActions::update);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &EditActions::update);
    update();
}

// The menu gets the same QAction objects, so later changes of text or enabled state show there
// too.
void EditActions::addTo(QMenu& menu) const {
    for (int i = 0; i < m_actions.size(); ++i) {
        if (i == static_cast<int>(Op::Cut) || i == static_cast<int>(Op::SelectAll)) menu.addSeparator();
        menu.addAction(m_actions[i]);
    }
}

// The form has the keys when its view has them; then the actions work on
// its entry that holds the key focus.
bool EditActions::formHasKeys() const {
    // No focus, or focus in another window such as a dialog, counts as the form having the keys.
    const QWidget* focus = QApplication::focusWidget();
    return !focus || focus == &m_view || !m_window.isAncestorOf(focus);
}

// A widget that edits text of its own and has its own undo and clipboard.
static bool editsText(const QWidget* w) {
    if (!w) return false;
    // A combo box that only offers a list has no text to edit, so it doesn't count.
    if (const auto* c = qobject_cast<const QComboBox*>(w)) return c->isEditable();
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

QWidget* EditActions::keyTarget() const {
    QWidget* focus = QApplication::focusWidget();
    // With a design view set, only a text field of this window keeps the keys; a focused button,
    // say, yields to the design view.
    if (m_designView) return editsText(focus) && m_window.isAncestorOf(focus) ? focus : m_designView;
    return formHasKeys() ? nullptr : focus;
}

void EditActions::setDesignView(QWidget* designView) {
    // Null goes back to the form's rules.
    m_designView = designView;
    update();
}

void EditActions::update() {
    bool can[7];
    if (m_designView && keyTarget() == m_designView) {
        std::fill(std::begin(can), std::end(can), true);
        can[int(Op::Undo)] = m_canUndoStep;
        can[int(Op::Redo)] = m_canRedoStep;
    } else if (!formHasKeys()) {
        // Another widget of the window decides for itself what it takes.
        std::fill(std::begin(can), std::end(can), true);
    } else {
        const Object* focus = m_form.keyFocus();
        const Object& a = m_form.active();
        const bool entry = a.isEntry() && focus == &a && !m_form.inModal();
        const bool typing = entry && m_form.acceptsTyping(a);
        // Cursor and anchor at the same place mean nothing is selected; 2 and 5 mean a selection.
        const bool selected = entry && a.cursor() != a.anchor();
        can[int(Op::Undo)] = m_form.canUndoTyping() || (!m_form.inModal() && m_canUndoDelete());
        can[int(Op::Redo)] = m_form.canRedoTyping();
        can[int(Op::Cut)] = typing && selected;
        // Copy doesn't ask for typing, so an entry that refuses typing can still be copied from.
        can[int(Op::Copy)] = selected;
        can[int(Op::Paste)] = typing && !QGuiApplication::clipboard()->text().isEmpty();
        can[int(Op::Delete)] = typing && selected;
        can[int(Op::SelectAll)] = entry && !a.entryText().empty();
    }
    for (int i = 0; i < m_actions.size(); ++i) m_actions[i]->setEnabled(can[i]);
}

// An undo name "Move" gives "&Undo Move"; an empty name restores the plain label and, in the
// design view, disables the action.
void EditActions::nameSteps(const QString& undo, const QString& redo) {
    m_actions[int(Op::Undo)]->setText(undo.isEmpty() ? tr(row(int(Op::Undo)).text) : tr("&Undo %1").arg(undo));
    m_actions[int(Op::Redo)]->setText(redo.isEmpty() ? tr(row(int(Op::Redo)).text) : tr("&Redo %1").arg(redo));
    m_canUndoStep = !undo.isEmpty();
    m_canRedoStep = !redo.isEmpty();
    update();
}

void EditActions::run(Op op) {
    QWidget* to = keyTarget();
    if (!to) {
        runOnForm(op);
        update();
        return;
    }
    sendKey(to, op);
}

// The widget gets the key that does it there; Delete is the Delete key.
void EditActions::sendKey(QWidget* focus, Op op) const {
    const QKeySequence key = op == Op::Delete ? QKeySequence(Qt::Key_Delete) : row(static_cast<int>(op)).keys.front();
    const QKeyCombination combo = key[0];
    QKeyEvent press(QEvent::KeyPress, combo.key(), combo.keyboardModifiers());
    QKeyEvent release(QEvent::KeyRelease, combo.key(), combo.keyboardModifiers());
    // sendEvent() delivers before it returns, so events on the stack are enough. It also skips
    // shortcut matching, so Ctrl+C sent here doesn't trigger Copy again.
    QApplication::sendEvent(focus, &press);
    QApplication::sendEvent(focus, &release);
}

void EditActions::runOnForm(Op op) {
    if (m_form.inModal()) return;
    Object& a = m_form.active();
    const bool entry = a.isEntry() && m_form.keyFocus() == &a;
    switch (op) {
        case Op::Undo:
            // Typing is undone first; a deletion comes back only once no typing is left to undo.
            if (m_form.canUndoTyping()) m_form.undoTyping();
            else if (m_canUndoDelete()) m_undoDelete();
            break;
        case Op::Redo: m_form.redoTyping(); break;
        case Op::Cut:
        case Op::Copy:
            // Without a selection the clipboard keeps what it had. For Cut this must run before
            // deleteSelection(), which takes the text away.
            if (entry && a.cursor() != a.anchor()) QGuiApplication::clipboard()->setText(fromUtf8(a.selectedEntryText()));
            if (op == Op::Cut) m_form.deleteSelection();
            break;
        case Op::Paste: m_form.paste(QGuiApplication::clipboard()->text().toStdString()); break;
        case Op::Delete: m_form.deleteSelection(); break;
        case Op::SelectAll:
            if (!entry) break;
            // The plain move comes first so that the selecting move starts from 0 and ends at the
            // text's end.
            a.moveCursor(0);
            a.moveCursor(static_cast<int>(a.entryText().size()), Selecting::Yes);
            break;
    }
}

}  // namespace tabulon::desktop
