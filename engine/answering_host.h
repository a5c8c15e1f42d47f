#pragma once
// What every host does alike, whatever it shows the form on: it counts the
// status line's messages, and answers the question boxes from a queue of
// answers given beforehand, first in first out, before it asks anyone.
// A host built on it says how it shows a message, how it asks when no
// answer is queued, and what it does once a box is answered.

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/host.h"

namespace tabulon {

// A question box came up with no answer queued for it, or with one it cannot take.
class NoAnswer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A box that takes an answer: a question (Yes or No), one with Cancel too,
// or a field two users changed (`title` is TABLE.COLUMN, `yours` and
// `theirs` its two values; Yes, No or Cancel).
struct AskedBox {
    enum class Kind { Question, YesNoCancel, Conflict };
    Kind kind;
    std::string_view title, text;
    std::string_view yours, theirs;
    Answer byDefault = Answer::Yes;

    // "msgQuestion", "msgYesNoCancel", "conflict".
    std::string_view name() const;
    bool takesCancel() const { return kind != Kind::Question; }
};

class AnsweringHost : public Host {
public:
    void status(std::string_view text) override;
    Answer msgQuestion(std::string_view title, std::string_view text, Answer byDefault) override;
    Answer msgYesNoCancel(std::string_view title, std::string_view text) override;
    Answer conflict(std::string_view field, std::string_view yours, std::string_view theirs) override;

    // How many times the form has written a message (not a clearing) on the status line.
    std::uint64_t messagesShown() const { return m_messagesShown; }

    void queueAnswer(Answer a) { m_answers.push_back(a); }
    std::size_t queuedAnswers() const { return m_answers.size(); }

    // Told of every box once it has its answer, after the host's own
    // `answered`: a script run in the window writes its transcript line
    // here, as the headless host writes its own. Empty: no one is told.
    using AnswerListener = std::function<void(const AskedBox& box, Answer a)>;
    void setAnswerListener(AnswerListener listener) { m_listener = std::move(listener); }

protected:
    // Shows a new message ("": the status line is cleared).
    virtual void showStatus(std::string_view text) = 0;
    // A box with no answer queued for it: ask the user, or throw NoAnswer where no one can answer.
    virtual Answer ask(const AskedBox& box) = 0;
    // Every box once it has its answer, queued or asked.
    virtual void answered(const AskedBox& box, Answer a) {
        (void)box;
        (void)a;
    }

private:
    Answer answer(const AskedBox& box);

    std::uint64_t m_messagesShown = 0;
    std::deque<Answer> m_answers;
    AnswerListener m_listener;
};

}  // namespace tabulon
