#pragma once
// The headless host: a manual clock, queued answers for question boxes, and a
// transcript of everything the form does.

#include <deque>
#include <ostream>
#include <stdexcept>
#include <string>

#include "engine/host.h"
#include "engine/tones.h"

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
    Answer msgQuestion(std::string_view title, std::string_view text) override;
    Answer msgYesNoCancel(std::string_view title, std::string_view text) override;
    void showError(ErrorCode code, std::string_view message) override;
    void invalidate(const Rect& area, bool immediate) override;

    void queueAnswer(Answer a) { m_answers.push_back(a); }
    std::size_t queuedAnswers() const { return m_answers.size(); }
    // Writes a transcript line: the clock, a space, the text.
    void line(std::string_view text);

    // Tones are kept for a WAV file only when asked for.
    void keepTones(bool keep) { m_keepTones = keep; }
    const ToneQueue& tones() const { return m_tones; }

    // Repaint counters, for benchmarks and tests of what a change dirties.
    long invalidations() const { return m_invalidations; }
    long immediatePaints() const { return m_immediate; }
    const Rect& lastInvalidated() const { return m_lastArea; }

private:
    Answer takeAnswer(std::string_view box, bool allowCancel);

    std::ostream* m_out;
    std::int64_t m_now = 0;
    std::deque<Answer> m_answers;
    bool m_keepTones = false;
    ToneQueue m_tones;
    long m_invalidations = 0;
    long m_immediate = 0;
    Rect m_lastArea;
};

}  // namespace tabulon
