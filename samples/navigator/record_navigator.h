#pragma once

#include "engine/object.h"

namespace tabulon {

// The record navigator: Previous, Next, Insert and Delete buttons that act on
// the active object's table, with a frame whose top-left corner is `at` in
// `into`. Returns the frame.
Object& addRecordNavigator(Object& into, Point at);

// The 16-colour palette of the navigator's icons, one character a colour.
Color iconColor(char c);

}  // namespace tabulon
