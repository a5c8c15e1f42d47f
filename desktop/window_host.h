#pragma once
// The engine's host in the window: the clock, timers on the event loop,
// tones, the status bar, modal message boxes and repaint.

#include <QElapsedTimer>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include "desktop/form_view.h"
#include "desktop/tone_player.h"
#include "engine/form.h"
#include "engine/host.h"

namespace tabulon::desktop {

class WindowHost : public QObject, public Host {
    Q_OBJECT
public:
    static constexpr int kDataWatchMs = 100;

    WindowHost();

    // Where the form shows; each may be left unset (nothing to draw on, no status line).
    void attach(Form* form, FormView* view, QStatusBar* status, QWidget* dialogParent);
    // Muted, tones are dropped, and the ones still queued with them.
    void setMuted(bool muted);
    bool muted() const { return m_muted; }

    std::int64_t now() override { return m_clock.elapsed(); }
    void sound(int hz, int ms) override;
    void status(std::string_view text) override;
    void msgStop(std::string_view title, std::string_view text) override;
    Answer msgQuestion(std::string_view title, std::string_view text, Answer byDefault) override;
    Answer msgYesNoCancel(std::string_view title, std::string_view text) override;
    void showError(ErrorCode code, std::string_view message) override;
    Answer conflict(std::string_view field, std::string_view yours, std::string_view theirs) override;
    void invalidate(const Rect& area, bool immediate) override;
    void timersChanged(std::int64_t nextDue) override;

private:
    void tick();
    void watchData();

    QElapsedTimer m_clock;
    // One single-shot timer to the earliest due tick; the engine says when that changes.
    QTimer m_timer;
    // Asks the form's tables whether another user committed a change, a few
    // times a second: cheap (no table is read) and well within half a second.
    QTimer m_dataWatch;
    bool m_muted = false;
    Form* m_form = nullptr;
    QPointer<FormView> m_view;
    QPointer<QStatusBar> m_status;
    QPointer<QWidget> m_dialogParent;
};

}  // namespace tabulon::desktop
