// The WAV file that tones are written to as they are played: the samples at
// their times, the header that tells their true length, and the format's
// size limit.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/tones.h"

namespace tabulon {
namespace {

struct WavFile {
    std::string bytes;
    explicit WavFile(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(f), {});
    }
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
        return v;
    }
    std::vector<std::int16_t> samples() const {
        std::vector<std::int16_t> out;
        for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
            out.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    static_cast<unsigned char>(bytes[i + 1]) << 8));
        return out;
    }
};

// What the file should hold: each tone's samples from the sample of its
// start time, silence before it.
void expectTone(std::vector<std::int16_t>& expected, std::size_t at, int hz, int ms) {
    std::vector<std::int16_t> tone;
    synthesize(hz, ms, kToneRate, tone);
    if (expected.size() < at) expected.resize(at, 0);
    expected.insert(expected.end(), tone.begin(), tone.end());
}

std::string scratch(const char* name) { return ::testing::TempDir() + "/" + name; }

TEST(WavStreamTest, WritesEachToneAtItsTimeWithAHeaderThatTellsTheLength) {
    const std::string path = scratch("stream.wav");
    std::filesystem::remove(path);
    WavStream wav(path);
    ASSERT_TRUE(wav.open());
    EXPECT_EQ(wav.add(0, 440, 10), 0);
    EXPECT_EQ(wav.add(5, 880, 10), 10) << "queued behind the tone that plays";
    EXPECT_EQ(wav.add(500, 50, 15), 500);
    EXPECT_FALSE(std::filesystem::exists(path)) << "the file takes its name when it is whole";
    ASSERT_TRUE(wav.finish());
    EXPECT_FALSE(wav.limitReached());
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));

    const WavFile f(path);
    ASSERT_GE(f.bytes.size(), 44u);
    EXPECT_EQ(f.bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(f.u32(4), f.bytes.size() - 8);
    EXPECT_EQ(f.bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(f.u32(24), 44100u);
    EXPECT_EQ(f.bytes.substr(36, 4), "data");
    EXPECT_EQ(f.u32(40), f.bytes.size() - 44);
    std::vector<std::int16_t> expected;
    expectTone(expected, 0, 440, 10);
    expectTone(expected, 441, 880, 10);
    expectTone(expected, 22050, 50, 15);
    EXPECT_EQ(f.samples(), expected);
}

struct LimitCase {
    const char* name;
    std::uint64_t limitBytes;
    std::int64_t secondTone;  // ms
};

class WavLimitTest : public ::testing::TestWithParam<LimitCase> {};

// Audio past the limit is left out: the file ends exactly at it, its header
// says so, and nothing more is written however long the run goes on.
TEST_P(WavLimitTest, EndsAtTheLimitAndStaysValid) {
    const LimitCase& c = GetParam();
    // Cases run side by side as processes of their own: a file each.
    const std::string path = scratch((std::string("limit_") + c.name + ".wav").c_str());
    WavStream wav(path, kToneRate, c.limitBytes);
    ASSERT_TRUE(wav.open());
    wav.add(0, 440, 10);
    wav.add(c.secondTone, 880, 10);
    wav.add(c.secondTone + 100000, 880, 10);
    ASSERT_TRUE(wav.finish());
    EXPECT_TRUE(wav.limitReached());
    EXPECT_EQ(wav.limitTime(), static_cast<std::int64_t>(c.limitBytes / 2 * 1000 / kToneRate));

    const WavFile f(path);
    EXPECT_EQ(f.bytes.size(), 44 + c.limitBytes);
    EXPECT_EQ(f.u32(4), 36 + c.limitBytes);
    EXPECT_EQ(f.u32(40), c.limitBytes);
    std::vector<std::int16_t> expected;
    expectTone(expected, 0, 440, 10);
    expectTone(expected, static_cast<std::size_t>(c.secondTone * kToneRate / 1000), 880, 10);
    expected.resize(c.limitBytes / 2, 0);
    EXPECT_EQ(f.samples(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Wav, WavLimitTest,
    ::testing::Values(LimitCase{"in_a_tone", 2000, 20}, LimitCase{"in_a_silence", 2000, 1000},
                      LimitCase{"at_a_tone_s_end", 2 * 441 * 2, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WavStreamTest, LeavesNothingBehindWhenItCannotWriteOrIsNotFinished) {
    WavStream nowhere("/nonexistent/dir/t.wav");
    EXPECT_FALSE(nowhere.open());
    EXPECT_FALSE(nowhere.finish());

    const std::string path = scratch("abandoned.wav");
    std::filesystem::remove(path);
    {
        WavStream wav(path);
        ASSERT_TRUE(wav.open());
        wav.add(0, 440, 10);
        EXPECT_TRUE(std::filesystem::exists(path + ".part"));
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace tabulon
