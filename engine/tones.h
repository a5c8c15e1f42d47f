#pragma once
// Tone synthesis: the sine tones that `sound` plays, rendered to 16-bit
// samples, and a WAV file that they are written to as they are played.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tabulon {

inline constexpr int kToneRate = 44100;

// One tone as samples, with short fades at both ends so it does not click.
void synthesize(int hz, int ms, int rate, std::vector<std::int16_t>& out);

// The most sample data a WAV file can describe: its RIFF size field is 32
// bits and counts the 36 bytes of header after it, and a mono 16-bit file
// holds whole samples (about 13 h 32 min at 44.1 kHz).
inline constexpr std::uint64_t kWavDataLimit = (0xFFFFFFFFull - 36) / 2 * 2;

// A mono 16-bit PCM WAV file that tones are written to as they are played,
// each at its time on the clock with silence between, so that a run's
// memory does not grow with its length. Tones are queued as a sound card
// would queue them: one asked for while another plays starts when that one
// ends. Silence is not written but skipped over, so a long wait costs
// neither memory nor, where the file system keeps holes, disk.
//
// The file is written under PATH.part and takes its name at finish(), with
// a header that gives the data's true length; a run that fails to write, or
// ends without finish(), leaves nothing behind. Audio that would pass
// `limitBytes` of data is not written: the file ends at the limit and
// stays valid, and limitReached() tells that it happened.
class WavStream {
public:
    WavStream(std::string path, int rate = kToneRate, std::uint64_t limitBytes = kWavDataLimit);
    ~WavStream();
    WavStream(const WavStream&) = delete;
    WavStream& operator=(const WavStream&) = delete;

    // Creates PATH.part; false when it cannot be written.
    bool open();
    // Queues a tone asked for at `at` ms; returns the start time it gets.
    std::int64_t add(std::int64_t at, int hz, int ms);
    // Writes the header, closes the file and gives it its name; false
    // (with nothing left behind) when any of the writing failed.
    bool finish();

    // Whether audio was left out for the limit, and the time on the clock
    // (ms) where the file ends then.
    bool limitReached() const { return m_limitAt >= 0; }
    std::int64_t limitTime() const { return static_cast<std::int64_t>(m_limitSamples * 1000 / static_cast<std::uint64_t>(m_rate)); }
    const std::string& path() const { return m_path; }

private:
    void writeHeader(std::uint64_t dataBytes);
    void discard();

    std::string m_path, m_part;
    int m_rate;
    std::uint64_t m_limitSamples;
    std::FILE* m_file = nullptr;
    bool m_failed = false;
    std::int64_t m_end = 0;        // ms on the clock when the last tone ends
    std::uint64_t m_samples = 0;   // samples the file holds so far, silence included
    std::uint64_t m_position = 0;  // samples actually written up to; silence after it is skipped
    std::int64_t m_limitAt = -1;
    std::vector<std::int16_t> m_tone;   // one tone's samples, reused
    std::vector<unsigned char> m_bytes;  // and as they are written
};

}  // namespace tabulon
