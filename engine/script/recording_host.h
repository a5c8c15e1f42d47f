#pragma once
// The headless host: a manual clock, queued answers for question boxes, and a
// transcript of everything the form does.

#include <functional>
#include <ostream>
#include <string>

#include "engine/answering_host.h"

namespace tabulon {

class RecordingHost : public AnsweringHost {
public:
    explicit RecordingHost(std::ostream& out) : m_out(&out) {}

    std::int64_t now() override { return m_now; }
    void setNow(std::int64_t t) { m_now = t; }

    void sound(int hz, int ms) override;
    void msgStop(std::string_view title, std::string_view text) override;
    void showError(ErrorCode code, std::string_view message) override;
    void invalidate(const Rect& area, bool immediate) override;
    // Writes a transcript line: the clock, a space, the text.
    void line(std::string_view text);
    // Writes the line of a box answered, on this host or on the window's.
    void writeAnswered(const AskedBox& box, Answer a);

    // Where each tone goes besides the transcript (a WAV file), at its time on the clock.
    using ToneSink = std::function<void(std::int64_t at, int hz, int ms)>;
    void setToneSink(ToneSink sink) { m_toneSink = std::move(sink); }

    // Repaint counters, for benchmarks and tests of what a change dirties.
    long invalidations() const { return m_invalidations; }
    long immediatePaints() const { return m_immediate; }
    const Rect& lastInvalidated() const { return m_lastArea; }

protected:
    void showStatus(std::string_view text) override;
    // No one answers a box headless but the script, with its queued answers.
    Answer ask(const AskedBox& box) override;
    void answered(const AskedBox& box, Answer a) override;

private:
    std::ostream* m_out;
    std::int64_t m_now = 0;
    ToneSink m_toneSink;
    long m_invalidations = 0;
    long m_immediate = 0;
    Rect m_lastArea;
};

}  // namespace tabulon
