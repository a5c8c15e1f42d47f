#pragma once
// The inspector's method panes in design mode: its methods and source panes
// give way to a method editor on the window's design session while the dock
// works on it, and show again once the form runs.

namespace tabulon::desktop {

class Inspector;

void attachMethodEditor(Inspector& dock);

}  // namespace tabulon::desktop
