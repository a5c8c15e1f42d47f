#pragma once
// The keys go back to the window a message box or dialog was asked from
// when it closes. A window manager does this for its windows; with none
// (a bare X server, a kiosk), the X server hands the keys to whatever lies
// under the mouse, and the window, never told it is active again, gets the
// plain keys but none of its shortcuts (Ctrl+S, Ctrl+W).

namespace tabulon::desktop {

// Watches every dialog of the application from now on; a second call does nothing.
void returnKeysAfterDialogs();

}  // namespace tabulon::desktop
