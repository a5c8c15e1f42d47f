#pragma once
// Plays the form's tones on the system's sound server (PulseAudio, or
// PipeWire through its PulseAudio protocol), one after another, without
// holding up the event loop. Without a server it says so once and stays
// silent.
//
// A tone sounds when it is asked for, however short: the stream starts
// playing as soon as it holds one frame, and when it runs dry between tones
// it waits again for the next one instead of filling a buffer first. A
// stream that waited for a full buffer would hold a 10 ms click until later
// tones filled it. Tones asked for while others play follow them without a
// gap. The server's own thread takes the queued samples as it needs them, so
// a busy event loop does not starve it, and nothing runs while nothing
// sounds.
//
// State of the player:
//
// | state       | play()                            | on failure of the server  |
// |-------------|-----------------------------------|---------------------------|
// | not opened  | connects, then as "open"          |                           |
// | open        | queues the tone, hands the server | one line, then "silent"   |
// |             | what it asks for                  |                           |
// | silent      | nothing                           |                           |

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/sound/tone_player.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace tabulon::desktop {

class ToneOutput : public TonePlayer {
public:
    ToneOutput() = default;
    ~ToneOutput() override;
    ToneOutput(const ToneOutput&) = delete;
    ToneOutput& operator=(const ToneOutput&) = delete;

    void play(int hz, int ms) override;
    void clear() override;
    bool available() const override { return !m_unavailable; }
    bool drained() const override;

private:
    bool open();
    void close();
    void unavailable(const std::string& why);
    // Hands the server as much of the queue as it has room for; under the mainloop's lock.
    void writeQueued();
    static void onContextState(pa_context* c, void* self);
    static void onStreamState(pa_stream* s, void* self);
    static void onWritable(pa_stream* s, std::size_t bytes, void* self);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    // Samples not yet handed to the server, and how far into the first chunk it has taken.
    using Samples = std::shared_ptr<const std::vector<std::int16_t>>;
    std::deque<Samples> m_queue;
    std::size_t m_taken = 0;
    // The samples of the tones played so far, by pitch and length: the
    // detector sounds the same few over and over.
    std::map<std::uint64_t, Samples> m_tones;
    bool m_unavailable = false;
    std::atomic<bool> m_failed = false;  // set on the server's thread; reported on the next play()
};

}  // namespace tabulon::desktop
