/*
 * Turns each requested pitch and length into samples, queues them and feeds them to a PulseAudio
 * stream. play() connects when first needed, queues a chunk and pushes what fits; from then on the
 * mainloop's thread calls onWritable() for the rest, through the same writeQueued(). The queue and
 * the stream are shared by both threads under the mainloop's lock. A failure noticed while
 * streaming just sets a flag, because close() stops that thread and so cannot run on it; the next
 * play() sees the flag, closes the connection and stays silent.
 */
#include "desktop/sound/tone_output.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <iostream>

#include "engine/tones.h"

namespace tabulon::desktop {

namespace {

// With one channel a frame is one sample, so indices into a chunk count frames while the stream's
// sizes count bytes.
constexpr std::size_t kFrame = sizeof(std::int16_t);
// What the server is asked to hold ahead of the speaker: enough that a busy
// machine does not break a long tone, little enough that muting is heard at once.
constexpr std::uint32_t kTargetMs = 40;

const pa_sample_spec kSampleFormat{PA_SAMPLE_S16LE, kToneRate, 1};

// Holds the server's mainloop lock for a scope (taken from our thread, never from its own).
class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop) : m_loop(loop) { pa_threaded_mainloop_lock(m_loop); }
    ~Locked() { pa_threaded_mainloop_unlock(m_loop); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

}  // namespace

ToneOutput::~ToneOutput() { close(); }

// Call this without the lock: close() takes it and then stops the thread. Nothing resets
// m_unavailable, so the player stays silent for the rest of its life.
void ToneOutput::unavailable(const std::string& why) {
    if (!m_unavailable) std::cerr << "tabulon-samples: " << why << "; tones are silent\n";
    m_unavailable = true;
    close();
}

// Wakes the wait in open(), which then looks at the state itself.
void ToneOutput::onContextState(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<ToneOutput*>(self)->m_loop, 0);
}

void ToneOutput::onStreamState(pa_stream* s, void* self) {
    auto* out = static_cast<ToneOutput*>(self);
    if (pa_stream_get_state(s) == PA_STREAM_FAILED) out->m_failed = true;
    pa_threaded_mainloop_signal(out->m_loop, 0);
}

// PulseAudio runs its callbacks with the lock held, so taking it again here would be wrong;
// writeQueued() asks for the room itself.
void ToneOutput::onWritable(pa_stream*, std::size_t, void* self) { static_cast<ToneOutput*>(self)->writeQueued(); }

// Opened at the first tone, so a run that plays none never connects to the server.
bool ToneOutput::open() {
    if (m_stream) return true;
    if (m_unavailable) return false;
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop) {
        unavailable("the sound server's connection cannot be set up");
        return false;
    }
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "tabulon-samples");
    // The loop's thread does not run yet, so up to its start the context is set up without the
    // lock.
    pa_context_set_state_callback(m_context, &ToneOutput::onContextState, this);
    // The desktop session runs the server; a program playing a click does not start one.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || pa_threaded_mainloop_start(m_loop) < 0) {
        // The text is built before the call, since unavailable() frees the context it comes from.
        unavailable(std::string("no sound server (") + pa_strerror(pa_context_errno(m_context)) + ")");
        return false;
    }
    // Filled in under the lock but reported after it is released, as unavailable() requires.
    std::string why;
    {
        Locked lock(m_loop);
        pa_context_state_t state;
        // Waiting releases the lock while asleep and takes it back on waking. A signal does not
        // say what changed, so the state is read anew each time, until it is ready or can no
        // longer become so.
        while ((state = pa_context_get_state(m_context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
            pa_threaded_mainloop_wait(m_loop);
        if (state != PA_CONTEXT_READY) {
            why = std::string("no sound server (") + pa_strerror(pa_context_errno(m_context)) + ")";
        } else {
            m_stream = pa_stream_new(m_context, "Tones", &kSampleFormat, nullptr);
            pa_stream_set_state_callback(m_stream, &ToneOutput::onStreamState, this);
            pa_stream_set_write_callback(m_stream, &ToneOutput::onWritable, this);
            pa_buffer_attr attr{};
            attr.maxlength = static_cast<std::uint32_t>(-1);
            // At 44.1 kHz, 40 ms are 1764 frames, or 3528 bytes.
            attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetMs * PA_USEC_PER_MSEC, &kSampleFormat));
            // Playing starts with the first frame and, after running dry, with the next.
            attr.prebuf = kFrame;
            attr.minreq = static_cast<std::uint32_t>(-1);
            attr.fragsize = static_cast<std::uint32_t>(-1);
            // Starts as failed, so a connection refused at once skips the wait and is reported
            // below.
            pa_stream_state_t ss = PA_STREAM_FAILED;
            if (pa_stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) == 0)
                while ((ss = pa_stream_get_state(m_stream)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(ss))
                    pa_threaded_mainloop_wait(m_loop);
            if (ss != PA_STREAM_READY)
                why = std::string("the sound server cannot play 44.1 kHz mono 16-bit sound (") +
                      pa_strerror(pa_context_errno(m_context)) + ")";
        }
    }
    if (!why.empty()) {
        unavailable(why);
        return false;
    }
    return true;
}

void ToneOutput::close() {
    // Lets the destructor run after unavailable() has already closed everything.
    if (!m_loop) return;
    {
        Locked lock(m_loop);
        if (m_stream) {
            // The callbacks go first, so that disconnecting does not call back into this object.
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
            m_context = nullptr;
        }
        m_queue.clear();
        m_taken = 0;
    }
    // Stopping waits for the loop's thread to end, and that thread needs the lock, so the scope
    // above must have released it.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
    m_loop = nullptr;
}

void ToneOutput::play(int hz, int ms) {
    if (ms <= 0) return;
    if (m_failed) unavailable("the sound server closed the connection");
    if (!open()) return;
    // Pitch in the upper half, length in the lower: 440 Hz for 10 ms gives 0x000001B80000000A.
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(hz)) << 32) | static_cast<std::uint32_t>(ms);
    auto it = m_tones.find(key);
    if (it == m_tones.end()) {
        auto samples = std::make_shared<std::vector<std::int16_t>>();
        synthesize(hz, ms, kToneRate, *samples);
        if (samples->empty()) return;
        // Chunks still queued survive this, as the queue shares their ownership.
        if (m_tones.size() >= 256) m_tones.clear();  // a form that sweeps through pitches
        it = m_tones.emplace(key, std::move(samples)).first;
    }
    // Taken only now, so that synthesizing does not hold up the server's thread; m_tones is used
    // by play() alone.
    Locked lock(m_loop);
    m_queue.push_back(it->second);
    // The server may have asked while the queue was empty and got nothing, so the first push has
    // to come from here.
    writeQueued();
}

void ToneOutput::writeQueued() {
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY) return;
    std::size_t room = pa_stream_writable_size(m_stream);
    while (room >= kFrame && !m_queue.empty()) {
        const std::vector<std::int16_t>& chunk = *m_queue.front();
        const std::size_t left = chunk.size() - m_taken;
        // With room for 3528 bytes, a chunk of 4410 samples gives 1764 now and keeps 2646 for
        // later calls, with m_taken marking the place.
        const std::size_t frames = std::min(left, room / kFrame);
        // Without a free callback PulseAudio copies the data, so the chunk may be dropped right
        // after.
        if (pa_stream_write(m_stream, chunk.data() + m_taken, frames * kFrame, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            m_failed = true;
            return;
        }
        room -= frames * kFrame;
        m_taken += frames;
        if (m_taken == chunk.size()) {
            m_queue.pop_front();
            m_taken = 0;
        }
    }
}

void ToneOutput::clear() {
    if (!m_loop) return;
    Locked lock(m_loop);
    m_queue.clear();
    // Left as it was, the offset would make the next tone start partway in.
    m_taken = 0;
}

bool ToneOutput::drained() const {
    if (!m_loop) return true;
    Locked lock(m_loop);
    // A chunk leaves the queue with its last frame, so a half-written one still counts.
    return m_queue.empty();
}

}  // namespace tabulon::desktop

// C linkage keeps the name as kTonePlayerFactory spells it, and default visibility lets the lookup
// find it. The caller owns the player.
extern "C" __attribute__((visibility("default"))) tabulon::desktop::TonePlayer* tabulon_create_tone_player() {
    return new tabulon::desktop::ToneOutput;
}
