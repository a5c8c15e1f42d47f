/*
 * Renders sine tones to samples and streams them into a WAV file whose length is known only at the
 * end. open() writes a header with zero length to hold its place, add() puts each tone at its
 * sample position, and finish() sets the final length, rewrites the header and renames the file.
 * Positions count samples from the end of the header, two bytes each.
 */
#include "engine/tones.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sys/types.h>
#include <unistd.h>

namespace tabulon {

// Appends to `out` without clearing it. The count is rounded down: 10 ms at 44100 gives 441
// samples.
void synthesize(int hz, int ms, int rate, std::vector<std::int16_t>& out) {
    const long n = static_cast<long>(ms) * rate / 1000;
    if (n <= 0) return;
    // Fades of up to 3 ms, never more than a quarter of the tone.
    const long fade = std::max(1L, std::min<long>(rate * 3 / 1000, n / 4));
    // The pitch is held to half the sample rate, the highest it can carry; zero or less gives
    // silence of full length.
    const double step = 2.0 * std::numbers::pi * std::clamp(hz, 0, rate / 2) / rate;
    constexpr double amplitude = 0.5 * 32767;
    out.reserve(out.size() + static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) {
        double g = 1.0;
        if (i < fade) g = static_cast<double>(i) / fade;
        if (n - 1 - i < fade) g = std::min(g, static_cast<double>(n - 1 - i) / fade);
        out.push_back(static_cast<std::int16_t>(std::lround(amplitude * g * std::sin(step * static_cast<double>(i)))));
    }
}

namespace {

constexpr long kHeaderBytes = 44;

// Low byte first, as WAV wants, whatever the machine's own byte order.
void put16(std::FILE* f, unsigned v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void put32(std::FILE* f, std::uint32_t v) {
    put16(f, v & 0xFFFF);
    put16(f, (v >> 16) & 0xFFFF);
}

}  // namespace

// m_part is built from m_path, so m_path must stay declared before it. Halving the limit drops an
// odd byte.
WavStream::WavStream(std::string path, int rate, std::uint64_t limitBytes)
    : m_path(std::move(path)), m_part(m_path + ".part"), m_rate(rate), m_limitSamples(std::min(limitBytes, kWavDataLimit) / 2) {}

WavStream::~WavStream() { discard(); }

// Does nothing once finish() has cleared m_file, so the destructor leaves a finished file alone.
void WavStream::discard() {
    if (!m_file) return;
    std::fclose(m_file);
    m_file = nullptr;
    std::remove(m_part.c_str());
}

bool WavStream::open() {
    m_file = std::fopen(m_part.c_str(), "wb");
    if (!m_file) return false;
    writeHeader(0);
    return std::ferror(m_file) == 0;
}

void WavStream::writeHeader(std::uint64_t dataBytes) {
    std::fwrite("RIFF", 1, 4, m_file);
    put32(m_file, static_cast<std::uint32_t>(36 + dataBytes));
    std::fwrite("WAVEfmt ", 1, 8, m_file);
    put32(m_file, 16);
    put16(m_file, 1);  // PCM
    put16(m_file, 1);  // mono
    put32(m_file, static_cast<std::uint32_t>(m_rate));
    put32(m_file, static_cast<std::uint32_t>(m_rate) * 2);
    put16(m_file, 2);
    put16(m_file, 16);
    std::fwrite("data", 1, 4, m_file);
    put32(m_file, static_cast<std::uint32_t>(dataBytes));
}

std::int64_t WavStream::add(std::int64_t at, int hz, int ms) {
    // The queue's clock moves on even when nothing more is written, so callers still get correct
    // start times after a failure or the limit.
    const std::int64_t start = std::max(at, m_end);
    m_end = start + std::max(0, ms);
    if (!m_file || m_failed || m_limitAt >= 0) return start;

    // A tone starts at the sample of its start time, or right after the
    // one before it where that one's samples ran on past it.
    const auto startSample = static_cast<std::uint64_t>(start) * static_cast<std::uint64_t>(m_rate) / 1000;
    m_samples = std::max(m_samples, startSample);
    m_tone.clear();
    synthesize(hz, ms, m_rate, m_tone);
    std::size_t keep = m_tone.size();
    // With a limit of 1000 samples, a tone of 441 starting at 882 keeps 118. The inner min stops
    // the unsigned subtraction from wrapping when the start is already past the limit.
    if (m_samples + keep > m_limitSamples) {
        keep = static_cast<std::size_t>(m_limitSamples - std::min(m_samples, m_limitSamples));
        m_limitAt = start;
    }
    if (keep == 0) return start;
    // The silence before the tone is left as a hole: seek over it.
    if (m_position != m_samples &&
        fseeko(m_file, static_cast<off_t>(kHeaderBytes + 2 * m_samples), SEEK_SET) != 0) {
        m_failed = true;
        return start;
    }
    m_bytes.resize(2 * keep);
    for (std::size_t i = 0; i < keep; ++i) {
        const auto v = static_cast<std::uint16_t>(m_tone[i]);
        m_bytes[2 * i] = static_cast<unsigned char>(v);
        m_bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    std::fwrite(m_bytes.data(), 1, m_bytes.size(), m_file);
    m_samples += keep;
    m_position = m_samples;
    if (std::ferror(m_file)) m_failed = true;
    return start;
}

bool WavStream::finish() {
    if (!m_file) return false;
    // Audio cut at the limit during a silence ends at the limit, its hole included.
    if (m_limitAt >= 0) m_samples = m_limitSamples;
    // The flush comes before ftruncate, which works beneath the stream's buffer. Truncating also
    // extends the file, which gives a silence at the end its full length.
    bool ok = !m_failed && std::fflush(m_file) == 0 &&
              ftruncate(fileno(m_file), static_cast<off_t>(kHeaderBytes + 2 * m_samples)) == 0 &&
              std::fseek(m_file, 0, SEEK_SET) == 0;
    if (ok) {
        writeHeader(2 * m_samples);
        ok = std::ferror(m_file) == 0;
    }
    // fclose stands first so that it runs even after an earlier failure, and its own result counts
    // because buffered data may fail only then.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    if (!ok || std::rename(m_part.c_str(), m_path.c_str()) != 0) {
        std::remove(m_part.c_str());
        return false;
    }
    return true;
}

}  // namespace tabulon
