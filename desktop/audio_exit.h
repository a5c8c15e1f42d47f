#pragma once
// How a process that has used the system's audio ends.
//
// Qt Multimedia's PulseAudio connection (Qt 6.4) is a global that the static
// destructors tear down at exit, and that teardown drops the connection to
// the server without holding the lock of the thread serving it. The server
// answers a stream closing with events (the sink and its monitor going
// idle); when one arrives during that teardown, libpulse finds its state
// half gone and aborts ("Assertion 'pd' failed", "Invalid read from
// eventfd"), more often the busier the machine is. So once the audio stack
// may have connected, the process ends without running the static
// destructors: everything of ours, the audio stream included, is closed by
// then, and the server drops the connection when the socket closes.

#include <cstdio>
#include <cstdlib>
#include <iostream>

#if defined(__SANITIZE_ADDRESS__)
#define TABULON_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TABULON_LEAK_CHECK 1
#endif
#endif
#ifdef TABULON_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace tabulon::desktop {

// Call only after the application object is gone.
[[noreturn]] inline void endAfterAudio(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#ifdef TABULON_LEAK_CHECK
    // The leak check normally runs at exit; skipping exit must not skip it.
    __lsan_do_leak_check();
#endif
    std::_Exit(code);
}

}  // namespace tabulon::desktop
