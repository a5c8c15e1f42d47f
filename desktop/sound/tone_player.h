#pragma once
// What the window plays its tones through. The player lives in a module of
// its own, libtabulon_tones.so, the one part of the program that talks to
// the sound server, and is loaded at the first tone: a run that never sounds (a
// screenshot, a form whose methods never call sound) does not pay for
// loading the audio stack at start-up.

namespace tabulon::desktop {

class TonePlayer {
public:
    virtual ~TonePlayer() = default;
    // Queues a tone behind those still playing.
    virtual void play(int hz, int ms) = 0;
    // Drops the tones not yet handed to the device.
    virtual void clear() = 0;
    // False once it found no device to play on.
    virtual bool available() const = 0;
    // Nothing is left to hand to the device (what it holds may still be sounding).
    virtual bool drained() const = 0;
};

// The module's one entry point, looked up by this name.
inline constexpr const char* kTonePlayerFactory = "tabulon_create_tone_player";
using TonePlayerFactory = TonePlayer* (*)();

// The program's one player, shared by its windows as they share the sound
// card: loaded at the first call from beside the program or from where it is
// installed; nullptr, after one line on standard error, when it cannot be.
// It lasts until the application object goes, when it closes its connection
// to the sound server: no window outlives it.
enum class LoadPlayer { Now, No };
TonePlayer* sharedTonePlayer(LoadPlayer load = LoadPlayer::Now);

}  // namespace tabulon::desktop
