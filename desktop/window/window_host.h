#pragma once
// The engine's host in the window: the clock, timers on the event loop,
// tones, the status bar, modal message boxes and repaint.

#include <QElapsedTimer>
#include <QPointer>
#include <QStatusBar>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "desktop/view/form_view.h"
#include "desktop/sound/tone_player.h"
#include "engine/form.h"
#include "engine/answering_host.h"

namespace tabulon::desktop {

class WindowHost : public QObject, public AnsweringHost {
    Q_OBJECT
public:
    // How often a table without a change socket (an SQLite file) is asked for
    // other users' commits: a median wait of half that, within the 100 ms a
    // refresh should take, at a few milliseconds of CPU per 10 s.
    static constexpr int kDataWatchMs = 150;

    WindowHost();

    // Where the form shows; each may be left unset (nothing to draw on, no status line).
    void attach(Form* form, FormView* view, QStatusBar* status, QWidget* dialogParent);
    // Muted, tones are dropped, and the ones still queued with them.
    void setMuted(bool muted);
    bool muted() const { return m_muted; }

    std::int64_t now() override { return m_clock.elapsed(); }
    void sound(int hz, int ms) override;
    void msgStop(std::string_view title, std::string_view text) override;
    void showError(ErrorCode code, std::string_view message) override;
    void invalidate(const Rect& area, bool immediate) override;
    void timersChanged(std::int64_t nextDue) override;

    // While a script runs the window, a box that takes no answer (a stop box,
    // an error) is told here in place of being shown, and the script goes on
    // as it does headless. Unset (the default), the box is shown.
    using StopNotice = std::function<void(std::string_view title, std::string_view text)>;
    using ErrorNotice = std::function<void(ErrorCode code, std::string_view message)>;
    void setScriptNotices(StopNotice stop, ErrorNotice error) {
        m_stopNotice = std::move(stop);
        m_errorNotice = std::move(error);
    }

protected:
    void showStatus(std::string_view text) override;
    // A modal box the user answers.
    Answer ask(const AskedBox& box) override;

private:
    void tick();
    void watchData();

    QElapsedTimer m_clock;
    // One single-shot timer to the earliest due tick; the engine says when that changes.
    QTimer m_timer;
    // Asks the form's tables whether another user committed a change: when a
    // server's socket says something came in, and a few times a second for a
    // file (cheap: no table is read). While a method runs or a box is open
    // the sockets are left alone, so that an unread notice does not wake the
    // loop again and again.
    QTimer m_dataWatch;
    // A write heard on a database file may show in the database a moment
    // later (a log is written before its index), so the tables are looked at
    // again a few times shortly after each one, then not until the next.
    static constexpr int kSettleMs[] = {2, 10, 50};
    QTimer m_settle;
    std::size_t m_settleStep = 0;
    void settle();
    std::vector<std::unique_ptr<QSocketNotifier>> m_dataSockets;
    std::vector<int> m_watchedSockets;
    void watchSockets();
    bool m_muted = false;
    Form* m_form = nullptr;
    QPointer<FormView> m_view;
    Object* boundField(std::string_view column) const;
    Answer askConflict(std::string_view field, std::string_view yours, std::string_view theirs);
    Answer askConflictBox(const QString& text);
    QPointer<QStatusBar> m_status;
    QPointer<QWidget> m_dialogParent;
    StopNotice m_stopNotice;
    ErrorNotice m_errorNotice;
};

}  // namespace tabulon::desktop
