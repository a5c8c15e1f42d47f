#pragma once
// The form to assistive technology (QAccessible, AT-SPI on Linux): every
// object a user can see or use, with a role, a name and its state, under the
// form's view; and, after each burst of changes, an event for what changed.
//   - A field is named by its caption (the text just left of its first line
//     or just above it), which stands in a label relation to it.
//   - A text drawn under a later one with the same words (a shadow) is not read.
//   - A control with a role is one object: a toggle with no parts, a meter or
//     counter a read-only value with only its keys as parts.
//   - Every call from outside is clamped to what the form has, and changes
//     only what the mouse and keys could change now (no typing outside Edit mode).
// What AT-SPI needs beyond QAccessible is in atspi_bridge.h beside it.

#include <QAccessible>
#include <QString>

#include "engine/form.h"

namespace tabulon::desktop {

class FormView;

// Installs the factory that gives every FormView its accessible tree. Once per program.
void installFormAccessibility();

// Where the announcements go: QAccessible::updateAccessibility, which hands
// them to the platform's bridge while accessibility is active. A listener
// set here hears each one first (nullptr: none); Qt drops events, even
// those for an update handler, while no bridge is active, as on the
// offscreen platform.
using AnnouncementListener = void (*)(QAccessibleEvent* event);
void setAnnouncementListener(AnnouncementListener listener);
// An event of another view of the window's (design mode's), on the same way.
void announce(QAccessibleEvent* event);

// What an object is to assistive technology; how its kind, look and
// accessibility settings become a role, a name, a value and a state.
struct AccessibleFacts {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString value;
    QAccessible::State state;
};
// An entry's value is its whole text, read in time that grows with it; a
// caller that needs only the role and state, or that holds the text already,
// skips it.
enum class FactsValue { Read, Skip };
AccessibleFacts accessibleFacts(const Object& o, FactsValue value = FactsValue::Read);

}  // namespace tabulon::desktop
