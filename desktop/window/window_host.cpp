#include "desktop/window/window_host.h"

#include "desktop/accessibility/accessibility.h"
#include "data/record_source.h"

#include <QMessageBox>
#include <QTextDocument>
#include <QPushButton>
#include <algorithm>

#include "desktop/window/server_wait.h"

namespace tabulon::desktop {

namespace {

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

Answer answerOf(QMessageBox::StandardButton b) {
    switch (b) {
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        case QMessageBox::Cancel: return Answer::Cancel;
        default: return Answer::OK;
    }
}

QMessageBox::StandardButton buttonOf(Answer a) {
    switch (a) {
        case Answer::Yes: return QMessageBox::Yes;
        case Answer::No: return QMessageBox::No;
        case Answer::Cancel: return QMessageBox::Cancel;
        case Answer::OK: break;
    }
    return QMessageBox::Ok;
}

// A modal box; Enter gives `byDefault`, closing it with Escape or the title
// bar gives `escape`. The title is also the box's heading: a title bar
// shortens a long title to what fits, the heading wraps and shows it whole.
Answer showBox(QWidget* parent, QMessageBox::Icon icon, std::string_view title, std::string_view text,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton escape, QMessageBox::StandardButton byDefault) {
    QMessageBox box(icon, qstr(title), QString(), buttons, parent);
    // The form's words are shown as they are written, never read as markup.
    box.setTextFormat(Qt::RichText);
    box.setText(QStringLiteral("<b>%1</b>").arg(qstr(title).toHtmlEscaped()));
    box.setInformativeText(Qt::convertFromPlainText(qstr(text), Qt::WhiteSpaceNormal));
    box.setEscapeButton(escape);
    box.setDefaultButton(byDefault);
    box.exec();
    auto clicked = box.standardButton(box.clickedButton());
    return answerOf(clicked == QMessageBox::NoButton ? escape : clicked);
}

}  // namespace

WindowHost::WindowHost() {
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WindowHost::tick);
    m_dataWatch.setInterval(kDataWatchMs);
    connect(&m_dataWatch, &QTimer::timeout, this, &WindowHost::watchData);
    m_settle.setSingleShot(true);
    m_settle.setTimerType(Qt::PreciseTimer);
    connect(&m_settle, &QTimer::timeout, this, &WindowHost::settle);
}

void WindowHost::attach(Form* form, FormView* view, QStatusBar* status, QWidget* dialogParent) {
    m_form = form;
    m_view = view;
    m_status = status;
    m_dialogParent = dialogParent;
    if (m_form) timersChanged(m_form->nextTimerDue());
    watchSockets();
}

// A server's socket is waited on; the timer asks the files, and retries a
// lost server connection every second.
void WindowHost::watchSockets() {
    const Form::DataWatch w = m_form ? m_form->dataWatch() : Form::DataWatch{};
    const bool lostServer = m_form && !w.poll && w.sockets.size() < m_form->recordCursors().size();
    if (w.poll || lostServer) m_dataWatch.start(w.poll ? kDataWatchMs : 1000);
    else m_dataWatch.stop();
    if (w.sockets == m_watchedSockets) return;
    m_dataSockets.clear();
    m_watchedSockets = w.sockets;
    for (int fd : w.sockets) {
        auto n = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(n.get(), &QSocketNotifier::activated, this, [this] {
            watchData();
            m_settleStep = 0;
            m_settle.start(kSettleMs[0]);
        });
        m_dataSockets.push_back(std::move(n));
    }
}

void WindowHost::watchData() {
    if (!m_form) return;
    if (m_form->inModal() || serverWaitActive()) {
        // Looked at again once the box is closed.
        for (auto& n : m_dataSockets) n->setEnabled(false);
        QTimer::singleShot(kDataWatchMs, this, [this] {
            for (auto& n : m_dataSockets) n->setEnabled(true);
        });
        return;
    }
    m_form->checkDataChanges();
    watchSockets();
}

void WindowHost::settle() {
    if (m_form && !m_form->inModal()) {
        m_form->checkDataChanges();
        watchSockets();
    }
    if (++m_settleStep < std::size(kSettleMs)) m_settle.start(kSettleMs[m_settleStep] - kSettleMs[m_settleStep - 1]);
}

void WindowHost::sound(int hz, int ms) {
    if (m_muted) return;
    if (TonePlayer* player = sharedTonePlayer()) player->play(hz, ms);
}

void WindowHost::setMuted(bool muted) {
    m_muted = muted;
    // The tones this window queued may still be waiting; they go with the rest.
    if (muted)
        if (TonePlayer* player = sharedTonePlayer(LoadPlayer::No)) player->clear();
}

void WindowHost::showStatus(std::string_view text) {
    if (!m_status) return;
    if (text.empty()) m_status->clearMessage();
    else m_status->showMessage(qstr(text));
}

void WindowHost::msgStop(std::string_view title, std::string_view text) {
    if (m_stopNotice) return m_stopNotice(title, text);
    showBox(m_dialogParent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

Answer WindowHost::ask(const AskedBox& box) {
    switch (box.kind) {
        case AskedBox::Kind::Question:
            return showBox(m_dialogParent, QMessageBox::Question, box.title, box.text, QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::No, buttonOf(box.byDefault));
        case AskedBox::Kind::YesNoCancel:
            return showBox(m_dialogParent, QMessageBox::Question, box.title, box.text,
                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel,
                           QMessageBox::Yes);
        case AskedBox::Kind::Conflict: return askConflict(box.title, box.yours, box.theirs);
    }
    return Answer::Cancel;
}

void WindowHost::showError(ErrorCode code, std::string_view message) {
    if (m_errorNotice) return m_errorNotice(code, message);
    // A record service asked of a form that binds no table (the navigator on
    // the samples page): what the user can do about it, not which call failed.
    if (code == ErrorCode::erNoRecordSource) {
        showBox(m_dialogParent, QMessageBox::Information, "This form has no table",
            "There are no records here to move through, insert or delete. "
            "Form > Object Control Catalogue opens a form with a table to try the record actions on.",
            QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    const std::string text = std::string(message) + "\n\n(" + std::string(errorCodeName(code)) + ")";
    showBox(m_dialogParent, QMessageBox::Critical, "Error", text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

// The field of the form bound to TABLE.COLUMN, if one is.
Object* WindowHost::boundField(std::string_view column) const {
    if (!m_form) return nullptr;
    for (const auto& cursor : m_form->recordCursors()) {
        const RecordSource* r = RecordSource::of(cursor.get());
        if (!r) continue;
        const std::string& table = r->table();
        if (column.size() > table.size() && column.starts_with(table) && column[table.size()] == '.')
            if (Object* f = r->fieldOf(column.substr(table.size() + 1))) return f;
    }
    return nullptr;
}

// The box names the field as the form labels it, and gives the focus back to it.
Answer WindowHost::askConflict(std::string_view field, std::string_view yours, std::string_view theirs) {
    Object* bound = boundField(field);
    QString label = bound ? accessibleFacts(*bound, FactsValue::Skip).name : QString();
    if (label.isEmpty()) label = qstr(field);
    const QString text = tr("Another user changed \u201c%1\u201d since you read this record.\n\nYours: %2\nTheirs: %3")
                             .arg(label, qstr(yours), qstr(theirs));
    const Answer answer = askConflictBox(text);
    if (bound && bound->shown()) {
        m_form->setActive(*bound);
        if (m_view) m_view->setFocus(Qt::OtherFocusReason);
    }
    return answer;
}

Answer WindowHost::askConflictBox(const QString& text) {
    QMessageBox box(QMessageBox::Warning, tr("Another user changed this record"), text, QMessageBox::NoButton,
                    m_dialogParent);
    QPushButton* mine = box.addButton(tr("Keep &mine"), QMessageBox::YesRole);
    QPushButton* other = box.addButton(tr("Take &theirs"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(mine);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == mine) return Answer::Yes;
    if (box.clickedButton() == other) return Answer::No;
    return Answer::Cancel;
}

void WindowHost::invalidate(const Rect& area, bool immediate) {
    if (m_view) m_view->invalidate(area, immediate);
}

void WindowHost::timersChanged(std::int64_t nextDue) {
    if (nextDue < 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(static_cast<int>(std::clamp<std::int64_t>(nextDue - now(), 0, 86'400'000)));
}

void WindowHost::tick() {
    // While a box is open the engine drops the tick and reschedules when the box closes.
    // While a server call waits, the form's methods wait too: looked at again shortly.
    if (serverWaitActive()) {
        m_timer.start(50);
        return;
    }
    if (m_form) m_form->runDueTimers();
}

}  // namespace tabulon::desktop
