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
    if (m_toneSink) m_toneSink(m_now, hz, ms);
}

void RecordingHost::status(std::string_view text) { line("status " + quoteText(text)); }

void RecordingHost::msgStop(std::string_view title, std::string_view text) {
    line("msgStop " + quoteText(title) + " " + quoteText(text));
}

Answer RecordingHost::takeAnswer(std::string_view box, bool allowCancel) {
    if (m_answers.empty()) throw NoAnswer("a " + std::string(box) + " box came up with no answer queued");
    const Answer a = m_answers.front();
    if (a == Answer::Cancel && !allowCancel)
        throw NoAnswer("the queued answer Cancel does not fit a " + std::string(box) + " box (Yes or No)");
    m_answers.pop_front();
    return a;
}

Answer RecordingHost::msgQuestion(std::string_view title, std::string_view text, Answer) {
    const Answer a = takeAnswer("msgQuestion", false);
    line("msgQuestion " + quoteText(title) + " " + quoteText(text) + " -> " + std::string(answerName(a)));
    return a;
}

Answer RecordingHost::msgYesNoCancel(std::string_view title, std::string_view text) {
    const Answer a = takeAnswer("msgYesNoCancel", true);
    line("msgYesNoCancel " + quoteText(title) + " " + quoteText(text) + " -> " + std::string(answerName(a)));
    return a;
}

Answer RecordingHost::conflict(std::string_view field, std::string_view yours, std::string_view theirs) {
    const Answer a = takeAnswer("conflict", true);
    line("conflict " + std::string(field) + " " + quoteText(yours) + " " + quoteText(theirs) + " -> " +
         std::string(answerName(a)));
    return a;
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
