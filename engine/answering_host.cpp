/*
 * Funnels the three question boxes into one path: each call packs its arguments into an AskedBox,
 * and answer takes the front of the queue or, when that is empty, calls ask. Both routes then end
 * in answered and the listener.
 */
#include "engine/answering_host.h"

namespace tabulon {

std::string_view AskedBox::name() const {
    switch (kind) {
        case Kind::Question: return "msgQuestion";
        case Kind::YesNoCancel: return "msgYesNoCancel";
        case Kind::Conflict: return "conflict";
    }
    return "box";
}

void AnsweringHost::status(std::string_view text) {
    if (!text.empty()) ++m_messagesShown;
    showStatus(text);
}

// A queued answer that the box cannot take is left queued: the script that
// queued it is wrong, and says so.
Answer AnsweringHost::answer(const AskedBox& box) {
    Answer a;
    if (m_answers.empty()) {
        a = ask(box);
    } else {
        a = m_answers.front();
        // Checked before the pop, since throwing after it would lose the answer. Yes and No fit
        // each kind of box.
        if (a == Answer::Cancel && !box.takesCancel())
            throw NoAnswer("the queued answer Cancel does not fit a " + std::string(box.name()) + " box (Yes or No)");
        m_answers.pop_front();
    }
    // Skipped when ask throws. The box holds views of the caller's strings, so a receiver that
    // keeps them must copy.
    answered(box, a);
    if (m_listener) m_listener(box, a);
    return a;
}

Answer AnsweringHost::msgQuestion(std::string_view title, std::string_view text, Answer byDefault) {
    return answer({AskedBox::Kind::Question, title, text, {}, {}, byDefault});
}

Answer AnsweringHost::msgYesNoCancel(std::string_view title, std::string_view text) {
    return answer({AskedBox::Kind::YesNoCancel, title, text, {}, {}, Answer::Yes});
}

Answer AnsweringHost::conflict(std::string_view field, std::string_view yours, std::string_view theirs) {
    return answer({AskedBox::Kind::Conflict, field, {}, yours, theirs, Answer::Yes});
}

}  // namespace tabulon
