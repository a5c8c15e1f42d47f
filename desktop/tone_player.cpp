/*
 * Loads the tone player from a shared library on demand and gives all callers the same instance,
 * or null when there is none.
 */
#include "desktop/tone_player.h"

#include <QCoreApplication>
#include <QLibrary>
#include <iostream>

#ifndef TABULON_TONES_INSTALL_DIR
#define TABULON_TONES_INSTALL_DIR "../lib/tabulon-samples"
#endif

namespace tabulon::desktop {

namespace {

TonePlayer* loadModule() {
    const QString dir = QCoreApplication::applicationDirPath();
    QString why;
    for (const QString& path : {dir + "/libtabulon_tones.so", dir + "/" TABULON_TONES_INSTALL_DIR "/libtabulon_tones.so"}) {
        // Kept loaded for the rest of the run: the player's code is in it.
        auto* lib = new QLibrary(path);
        if (auto make = reinterpret_cast<TonePlayerFactory>(lib->resolve(kTonePlayerFactory)))
            return make();
        why = lib->errorString();
        delete lib;
    }
    std::cerr << "tabulon-samples: the tone module cannot be loaded (" << why.toStdString() << "); tones are silent\n";
    return nullptr;
}

TonePlayer* g_player = nullptr;

}  // namespace

TonePlayer* sharedTonePlayer(LoadPlayer load) {
    static bool loaded = false;
    if (!loaded && load == LoadPlayer::Now && QCoreApplication::instance()) {
        // Set before the load, so a failed one is not tried again; without an application object
        // the load waits for a later call.
        loaded = true;
        g_player = loadModule();
        // Runs as the application object is destroyed; later callers get null, since the flag
        // stays set.
        if (g_player) qAddPostRoutine([] {
            delete g_player;
            g_player = nullptr;
        });
    }
    return g_player;
}

}  // namespace tabulon::desktop
