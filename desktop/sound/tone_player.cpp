/*
 * Loads the tone module on demand and keeps the one player it makes in a global, which
 * sharedTonePlayer() hands out until the application object goes.
 */
#include "desktop/sound/tone_player.h"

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
        // A QLibrary does not unload its library when destroyed, so the
        // player's code stays loaded for the rest of the run.
        QLibrary lib(path);
        // The first path that yields the factory wins; if neither does, the error of the last one
        // is reported.
        if (auto make = reinterpret_cast<TonePlayerFactory>(lib.resolve(kTonePlayerFactory))) return make();
        why = lib.errorString();
    }
    std::cerr << "tabulon-samples: the tone module cannot be loaded (" << why.toStdString() << "); tones are silent\n";
    return nullptr;
}

TonePlayer* g_player = nullptr;
bool g_loaded = false;

}  // namespace

TonePlayer* sharedTonePlayer(LoadPlayer load) {
    if (!g_loaded && load == LoadPlayer::Now && QCoreApplication::instance()) {
        // Set before loading, so a failure is not tried or reported again. A call without an
        // application object leaves it unset, and a later call can still load.
        g_loaded = true;
        g_player = loadModule();
        if (g_player) qAddPostRoutine([] {
            delete g_player;
            g_player = nullptr;
        });
    }
    return g_player;
}

}  // namespace tabulon::desktop
