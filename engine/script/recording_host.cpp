/*
 * Turns what the form does on its host into transcript text: sounds, status lines, boxes and
 * errors are formatted here and go through line(), which stamps them with the manual clock.
 * Repaints leave no line and only move the counters and the last area. Time stands still until
 * setNow() is called, so lines written between two calls carry the same stamp.
 */
#include "engine/script/recording_host.h"

#include "engine/value.h"

namespace tabulon {

void RecordingHost::line(std::string_view text) {
    std::string s = std::to_string(m_now);
    s += ' ';
    s += text;
    s += '\n';
    *m_out << s;
}

void RecordingHost::sound(int hz, int ms) {
    line("tone " + std::to_string(hz) + " " + std::to_string(ms));
    // The sink gets the same clock value as the line, so both records agree on when the tone was
    // asked for.
    if (m_toneSink) m_toneSink(m_now, hz, ms);
}

void RecordingHost::showStatus(std::string_view text) { line("status " + quoteText(text)); }

void RecordingHost::msgStop(std::string_view title, std::string_view text) {
    line("msgStop " + quoteText(title) + " " + quoteText(text));
}

Answer RecordingHost::ask(const AskedBox& box) {
    // Throwing rather than choosing a default stops a run whose script has no answer ready.
    throw NoAnswer("a " + std::string(box.name()) + " box came up with no answer queued");
}

void RecordingHost::answered(const AskedBox& box, Answer a) { writeAnswered(box, a); }

void RecordingHost::writeAnswered(const AskedBox& box, Answer a) {
    const std::string answer = " -> " + std::string(answerName(a));
    // A conflict box has two texts to record instead of one, and its title goes out unquoted.
    if (box.kind == AskedBox::Kind::Conflict)
        line("conflict " + std::string(box.title) + " " + quoteText(box.yours) + " " + quoteText(box.theirs) + answer);
    else
        line(std::string(box.name()) + " " + quoteText(box.title) + " " + quoteText(box.text) + answer);
}

void RecordingHost::showError(ErrorCode code, std::string_view message) {
    line("error " + std::string(errorCodeName(code)) + " " + quoteText(message));
}

void RecordingHost::invalidate(const Rect& area, bool immediate) {
    ++m_invalidations;
    if (immediate) ++m_immediate;
    m_lastArea = area;
}

}  // namespace tabulon
