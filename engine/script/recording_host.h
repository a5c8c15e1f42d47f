#pragma once
// The headless host: a manual clock, queued answers for question boxes, and a
// transcript of everything the form does.

#include <deque>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "engine/host.h"

namespace tabulon {

// A question box came up with no answer queued for it, or with one it cannot take.
class NoAnswer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RecordingHost : public Host {
public:
    explicit RecordingHost(std::ostream& out) : m_out(&out) {}

    std::int64_t now() override { return m_now; }
    void setNow(std::int64_t t) { m_now = t; }

    void sound(int hz, int ms) override;
    void status(std::string_view text) override;
    void msgStop(std::string_view title, std::string_view text) override;
    Answer msgQuestion(std::string_view title, std::string_view text, Answer byDefault) override;
    Answer msgYesNoCancel(std::string_view title, std::string_view text) override;
    void showError(ErrorCode code, std::string_view message) override;
    Answer conflict(std::string_view field, std::string_view yours, std::string_view theirs) override;
    void invalidate(const Rect& area, bool immediate) override;

    void queueAnswer(Answer a) { m_answers.push_back(a); }
    std::size_t queuedAnswers() const { return m_answers.size(); }
    // Writes a transcript line: the clock, a space, the text.
    void line(std::string_view text);

    // Where each tone goes besides the transcript (a WAV file), at its time on the clock.
    using ToneSink = std::function<void(std::int64_t at, int hz, int ms)>;
    void setToneSink(ToneSink sink) { m_toneSink = std::move(sink); }

    // Repaint counters, for benchmarks and tests of what a change dirties.
    long invalidations() const { return m_invalidations; }
    long immediatePaints() const { return m_immediate; }
    const Rect& lastInvalidated() const { return m_lastArea; }

private:
    Answer takeAnswer(std::string_view box, bool allowCancel);

    std::ostream* m_out;
    std::int64_t m_now = 0;
    std::deque<Answer> m_answers;
    ToneSink m_toneSink;
    long m_invalidations = 0;
    long m_immediate = 0;
    Rect m_lastArea;
};

}  // namespace tabulon
