#pragma once
// Tone synthesis: the sine tones that `sound` plays, queued one after another,
// rendered to 16-bit samples and written as a WAV file.

#include <cstdint>
#include <string>
#include <vector>

namespace tabulon {

inline constexpr int kToneRate = 44100;

struct Tone {
    std::int64_t at;  // ms on the clock when it was asked for
    int hz;
    int ms;
};

// Queues tones as a sound card would: a tone asked for while another plays
// starts when that one ends.
class ToneQueue {
public:
    // Returns the start time the tone gets.
    std::int64_t add(std::int64_t at, int hz, int ms);
    const std::vector<Tone>& tones() const { return m_tones; }  // with their start times
    std::int64_t end() const { return m_end; }

private:
    std::vector<Tone> m_tones;
    std::int64_t m_end = 0;
};

// One tone as samples, with short fades at both ends so it does not click.
void synthesize(int hz, int ms, int rate, std::vector<std::int16_t>& out);
// Every queued tone at its time, silence between.
std::vector<std::int16_t> render(const ToneQueue& q, int rate = kToneRate);
// A mono 16-bit PCM WAV file; false (with nothing half written left behind) when it cannot be written.
bool writeWav(const std::string& path, const std::vector<std::int16_t>& samples, int rate = kToneRate);

}  // namespace tabulon
