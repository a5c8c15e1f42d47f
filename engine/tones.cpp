#include "engine/tones.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace tabulon {

std::int64_t ToneQueue::add(std::int64_t at, int hz, int ms) {
    const std::int64_t start = std::max(at, m_end);
    const int len = std::max(0, ms);
    m_tones.push_back(Tone{start, hz, len});
    m_end = start + len;
    return start;
}

void synthesize(int hz, int ms, int rate, std::vector<std::int16_t>& out) {
    const long n = static_cast<long>(ms) * rate / 1000;
    if (n <= 0) return;
    // Fades of up to 3 ms, never more than a quarter of the tone.
    const long fade = std::max(1L, std::min<long>(rate * 3 / 1000, n / 4));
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

std::vector<std::int16_t> render(const ToneQueue& q, int rate) {
    std::vector<std::int16_t> out;
    for (const Tone& t : q.tones()) {
        const auto startSample = static_cast<std::size_t>(t.at * rate / 1000);
        if (out.size() < startSample) out.resize(startSample, 0);
        synthesize(t.hz, t.ms, rate, out);
    }
    return out;
}

namespace {
void put16(std::FILE* f, unsigned v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void put32(std::FILE* f, unsigned long v) {
    put16(f, static_cast<unsigned>(v & 0xFFFF));
    put16(f, static_cast<unsigned>((v >> 16) & 0xFFFF));
}
}  // namespace

bool writeWav(const std::string& path, const std::vector<std::int16_t>& samples, int rate) {
    const std::string tmp = path + ".part";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    const unsigned long bytes = samples.size() * 2;
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, 1);  // mono
    put32(f, static_cast<unsigned long>(rate));
    put32(f, static_cast<unsigned long>(rate) * 2);
    put16(f, 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, bytes);
    for (std::int16_t s : samples) put16(f, static_cast<unsigned>(static_cast<std::uint16_t>(s)));
    const bool ok = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace tabulon
