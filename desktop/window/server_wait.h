#pragma once
// While a call to a database server waits for its answer (see PgConnection's
// deadline), the windows go on painting; after half a second a modal box
// names the server and offers Stop Waiting, which gives the call up as its
// deadline would. Meanwhile no form timer ticks, no change is looked for and
// no window closes: the call in flight finishes (or fails) first.

namespace tabulon::desktop {

// Makes the waits of every server connection behave as above, and asks in a
// box for a password the server wants and nothing else gave.
void installServerWait();
// Whether a call to a server is waiting now.
bool serverWaitActive();

}  // namespace tabulon::desktop
