#pragma once
// Everything the engine needs from the world around it goes through Host:
// the clock, tones, the status line, modal boxes, shown errors and repaint.
// The headless driver implements it with a manual clock and a transcript; the
// desktop window implements it with Qt; both on AnsweringHost
// (engine/answering_host.h), which keeps what they do alike.

#include <cstdint>
#include <string_view>

#include "engine/error.h"
#include "engine/geometry.h"

namespace tabulon {

enum class Answer { Yes, No, Cancel, OK };
std::string_view answerName(Answer a);

class Host {
public:
    virtual ~Host() = default;

    // Milliseconds on the host's clock; timers are scheduled on it.
    virtual std::int64_t now() = 0;

    virtual void sound(int hz, int ms) = 0;
    virtual void status(std::string_view text) = 0;

    // Modal boxes: the title first, then the text. A question's default
    // answer is what Enter gives; one that confirms what cannot be undone
    // defaults to No.
    virtual void msgStop(std::string_view title, std::string_view text) = 0;
    virtual Answer msgQuestion(std::string_view title, std::string_view text, Answer byDefault) = 0;  // Yes or No
    virtual Answer msgYesNoCancel(std::string_view title, std::string_view text) = 0;  // Yes, No or Cancel

    virtual void showError(ErrorCode code, std::string_view message) = 0;

    // A field that this user and another both changed to different values,
    // asked about one at a time: Yes keeps this user's value, No takes the
    // other's, Cancel goes back to editing. `field` is TABLE.COLUMN.
    virtual Answer conflict(std::string_view field, std::string_view yours, std::string_view theirs) = 0;

    // An area of the form (in twips) needs drawing again. With `immediate`
    // the host paints it before returning, so a change undone within the
    // same method is still seen.
    virtual void invalidate(const Rect& area, bool immediate) = 0;

    // The earliest timer due time changed (or there is none: -1).
    virtual void timersChanged(std::int64_t nextDue) { (void)nextDue; }
};

}  // namespace tabulon
