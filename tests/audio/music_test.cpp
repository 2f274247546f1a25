// The music stream: exact length, position on the silent device driven by a fake clock,
// the seek of --start, the stream that frees itself at the end, broken and missing files,
// and the real SDL device path through SDL's dummy driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "audio/music_stream.h"
#include "audio/music_watch.h"
#include "support/files.h"
#include "support/tone_mp3.h"

namespace {

const int rate = 44100;

std::string tempPath(const char* name) {
    const char* dir = getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/kv_music_" + std::to_string(getpid()) + "_" + name;
}

uint64_t fakeNowUs = 0;
uint64_t fakeClock(void*) { return fakeNowUs; }

class SilentMusic : public ::testing::Test {
protected:
    static std::string mp3;  // 2 s of tone, shared by the suite
    static void SetUpTestSuite() {
        mp3 = tempPath("tone2s.mp3");
        ASSERT_TRUE(writeToneMp3(mp3, 2 * rate));
    }
    static void TearDownTestSuite() { remove(mp3.c_str()); }
    void SetUp() override {
        fakeNowUs = 5000000;
        audioUseSilentDevice(fakeClock, nullptr);
        EXPECT_FALSE(audioInit(rate));  // no device: the silent one plays
    }
    void TearDown() override {
        audioStop();
        setSilentClock(nullptr, nullptr);
    }
};
std::string SilentMusic::mp3;

}  // namespace

TEST_F(SilentMusic, LengthIsTheExactEncodedFrameCount) {
    uint32_t stream = musicStreamCreate(mp3.c_str(), true);
    ASSERT_NE(stream, 0u);
    uint64_t frames = 0;
    ASSERT_TRUE(musicLengthFrames(stream, &frames));
    EXPECT_EQ(frames, 2u * rate);
}

TEST_F(SilentMusic, PositionFollowsTheClockInFramesPlayed) {
    uint32_t stream = musicStreamCreate(mp3.c_str(), true);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(musicPosition(stream), 0u);  // before play
    ASSERT_TRUE(audioStart());
    ASSERT_TRUE(musicPlay(stream));
    EXPECT_EQ(musicPosition(stream), 0u);
    fakeNowUs += 20000;  // one tick of 20 ms = 882 frames
    EXPECT_EQ(musicPosition(stream), 882u);
    fakeNowUs += 980000;
    EXPECT_EQ(musicPosition(stream), 44100u);
}

TEST_F(SilentMusic, SeekStartsThePositionAtTheOffset) {
    uint32_t stream = musicStreamCreate(mp3.c_str(), true);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(musicSeekSeconds(stream, 1.5));
    EXPECT_EQ(musicPosition(stream), 66150u);
    ASSERT_TRUE(musicPlay(stream));
    EXPECT_EQ(musicPosition(stream), 66150u);
    fakeNowUs += 100000;
    EXPECT_EQ(musicPosition(stream), 66150u + 4410u);
    EXPECT_FALSE(musicSeekSeconds(stream, 0.5));  // not while playing
    EXPECT_FALSE(musicSeekSeconds(0, 0.5));
}

// A pause holds the position and the frames' clock where the music stopped; a seek while
// paused moves both; play goes on from there, and a seek back into the music after its end
// plays it again. The page and the desktop seek this way when the viewer asks.
TEST_F(SilentMusic, PauseHoldsThePositionAndPlayGoesOnFromASeek) {
    uint32_t stream = musicStreamCreate(mp3.c_str(), true);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(musicPlay(stream));
    fakeNowUs += 500000;
    EXPECT_EQ(musicPosition(stream), 22050u);
    ASSERT_TRUE(musicPause(stream));
    fakeNowUs += 3000000;  // past the stream's end, had it played on
    EXPECT_EQ(musicPosition(stream), 22050u);
    EXPECT_EQ(musicClockFrames(stream), 22050.0);
    ASSERT_TRUE(musicPause(stream));  // twice is once
    ASSERT_TRUE(musicSeekSeconds(stream, 1.25));
    EXPECT_EQ(musicPosition(stream), 55125u);
    EXPECT_EQ(musicClockFrames(stream), 55125.0);
    ASSERT_TRUE(musicPlay(stream));
    fakeNowUs += 100000;
    EXPECT_EQ(musicPosition(stream), 55125u + 4410u);
    // Played past its end: the stream frees itself and can no longer be paused or moved.
    fakeNowUs += 1000000;
    EXPECT_EQ(musicPosition(stream), musicPositionFailed);
    EXPECT_FALSE(musicPause(stream));
    EXPECT_FALSE(musicSeekSeconds(stream, 0.0));
}

TEST_F(SilentMusic, APauseAtTheEndOfAStreamThatStaysCanGoBackToTheStart) {
    uint32_t stream = musicStreamCreate(mp3.c_str(), false);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(musicPlay(stream));
    fakeNowUs += 9000000;
    ASSERT_TRUE(musicPause(stream));
    EXPECT_EQ(musicPosition(stream), 2u * rate);  // held at the end, not past it
    ASSERT_TRUE(musicSeekSeconds(stream, 0.0));
    ASSERT_TRUE(musicPlay(stream));
    fakeNowUs += 20000;
    EXPECT_EQ(musicPosition(stream), 882u);
}

TEST_F(SilentMusic, StreamFreesItselfAtTheEndAndThenFailsForGood) {
    uint32_t stream = musicStreamCreate(mp3.c_str(), true);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(musicPlay(stream));
    fakeNowUs += 1999000;
    EXPECT_EQ(musicPosition(stream), 88155u);  // 1.999 s: still playing
    fakeNowUs += 1000;
    EXPECT_EQ(musicPosition(stream), musicPositionFailed);  // the end: gone
    fakeNowUs -= 1500000;  // even a clock that went back cannot revive it
    EXPECT_EQ(musicPosition(stream), musicPositionFailed);
    uint64_t frames;
    EXPECT_FALSE(musicLengthFrames(stream, &frames));
}

TEST_F(SilentMusic, WithoutAutoFreeThePositionRestsAtTheEnd) {
    uint32_t stream = musicStreamCreate(mp3.c_str(), false);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(musicPlay(stream));
    fakeNowUs += 10000000;
    EXPECT_EQ(musicPosition(stream), 2u * rate);
}

TEST_F(SilentMusic, SeekPastTheEndEndsAtTheFirstQuery) {
    uint32_t stream = musicStreamCreate(mp3.c_str(), true);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(musicSeekSeconds(stream, 66.5));
    ASSERT_TRUE(musicPlay(stream));
    EXPECT_EQ(musicPosition(stream), musicPositionFailed);
}

TEST_F(SilentMusic, UnknownHandlesAndStoppedAudioAnswerAllOnes) {
    EXPECT_EQ(musicPosition(0), musicPositionFailed);
    EXPECT_EQ(musicPosition(12345), musicPositionFailed);
    uint32_t stream = musicStreamCreate(mp3.c_str(), true);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(musicPlay(stream));
    audioStop();
    EXPECT_EQ(musicPosition(stream), musicPositionFailed);
}

// Missing, empty and undecodable files: no stream, and one console line naming the file.
TEST_F(SilentMusic, BadFilesGiveNoStreamAndAConsoleLineNamingThem) {
    struct Case {
        const char* name;
        std::string content;  // "" with create=false: the file does not exist
        bool create;
    } cases[] = {
        {"missing.mp3", "", false},
        {"empty.mp3", "", true},
        {"text.mp3", std::string(3000, 'x'), true},
        {"zeros.mp3", std::string(5000, '\0'), true},
    };
    for (const Case& c : cases) {
        std::string path = tempPath(c.name);
        remove(path.c_str());
        if (c.create) writeFile(path, c.content);
        testing::internal::CaptureStdout();
        uint32_t stream = musicStreamCreate(path.c_str(), true);
        std::string out = testing::internal::GetCapturedStdout();
        remove(path.c_str());
        EXPECT_EQ(stream, 0u) << c.name;
        EXPECT_NE(out.find(path), std::string::npos) << c.name << ": " << out;
        EXPECT_EQ(out.find("Music file "), 0u) << c.name << ": " << out;
        EXPECT_EQ(musicPosition(stream), musicPositionFailed);
    }
}

// The real device path: a tone of `frames` frames playing from its start on SDL's dummy
// audio driver, which calls back at real-time pace. Stopped and its file gone with the test.
class DeviceMusic : public ::testing::Test {
protected:
    void play(const char* name, int frames) {
        mp3 = tempPath(name);
        ASSERT_TRUE(writeToneMp3(mp3, frames));
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setSilentClock(nullptr, nullptr);  // a lost device hands over to real time
        ASSERT_TRUE(audioInit(rate));
        stream = musicStreamCreate(mp3.c_str(), true);
        ASSERT_NE(stream, 0u);
        ASSERT_TRUE(audioStart());
        ASSERT_TRUE(musicPlay(stream));
    }
    void TearDown() override {
        audioStop();
        if (!mp3.empty()) remove(mp3.c_str());
    }
    std::string mp3;
    uint32_t stream = 0;
};

// Positions grow, never pass what was handed over, and end in the freed stream.
TEST_F(DeviceMusic, DummyDevicePlaysToTheEndAndFrees) {
    ASSERT_NO_FATAL_FAILURE(play("tone03s.mp3", rate * 3 / 10));
    uint64_t last = 0, position = 0;
    int grew = 0;
    for (;;) {  // the ctest timeout bounds this
        position = musicPosition(stream);
        if (position == musicPositionFailed) break;
        EXPECT_GE(position, last);
        EXPECT_LE(position, (uint64_t)rate * 3 / 10);
        if (position > last) ++grew;
        last = position;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(grew, 1);
    EXPECT_EQ(musicPosition(stream), musicPositionFailed);
}

// ---- a device that stops, music that is not there ---------------------------------------------

// The quarter-second rule: a count that moves is a playing device; the same count for
// 250 ms from the last move (or from the start of play) is a lost one.
TEST(DeviceWatchRule, AQuarterSecondWithoutProgressIsALostDevice) {
    const struct {
        const char* what;
        std::vector<std::pair<uint64_t, uint64_t>> readings;  // (frames, microseconds)
        bool stalled;                                         // after the last reading
    } cases[] = {
        {"never moved, 249 ms", {{0, 1249999}}, false},
        {"never moved, 250 ms", {{0, 1250000}}, true},
        {"moving", {{100, 1100000}, {900, 1300000}, {1800, 1500000}}, false},
        {"stopped 249 ms ago", {{100, 1100000}, {500, 1200000}, {500, 1449999}}, false},
        {"stopped 250 ms ago", {{100, 1100000}, {500, 1200000}, {500, 1450000}}, true},
        {"went back (restarted)", {{500, 1100000}, {20, 1349000}, {20, 1500000}}, false},
    };
    for (const auto& c : cases) {
        DeviceWatch watch;
        startDeviceWatch(&watch, 1000000);
        bool stalled = false;
        for (const auto& reading : c.readings)
            stalled = deviceStalled(&watch, reading.first, reading.second);
        EXPECT_EQ(stalled, c.stalled) << c.what;
    }
}

// Lost at frame F: the stream goes on on the clock from F, with no jump and no stop, and
// ends at its own end.
TEST(SilentClockHandOver, TheStreamGoesOnFromTheFrameReached) {
    MusicStream stream;
    setSilentClock(fakeClock, nullptr);
    fakeNowUs = 1000000;
    openMusicStream(&stream, 100000, true);
    stream.startFrame = 30000;  // a --start
    beginMusicPlay(&stream, rate);
    testing::internal::CaptureStderr();
    continueOnSilentClock(&stream, 4410, "stopped taking the music");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kordalvimmer: the sound device stopped taking the music; the show goes on "
              "silently\n");
    EXPECT_TRUE(stream.onSilentClock);
    EXPECT_EQ(stream.startFrame, 34410u);
    EXPECT_EQ(silentFramesPlayed(stream, rate), 0u) << "no jump";
    fakeNowUs += 20000;
    EXPECT_EQ(silentFramesPlayed(stream, rate), 882u) << "no stop";
    EXPECT_EQ(stream.totalFrames, 100000u) << "the end stays where it was";
    // Played past the end of what is left: held at the end.
    testing::internal::CaptureStderr();
    continueOnSilentClock(&stream, 1000000, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the music's own end is no loss";
    EXPECT_EQ(stream.startFrame, 100000u);
    setSilentClock(nullptr, nullptr);
}

// A stream with nothing to play (its file is broken) and one extended past its music both
// run on the clock to their end, then free themselves.
TEST_F(SilentMusic, SilentAndExtendedStreamsRunOnTheClockToTheirEnd) {
    const uint32_t silent = musicStreamCreateSilent(3 * rate, true);
    ASSERT_NE(silent, 0u);
    ASSERT_TRUE(musicSeekSeconds(silent, 1.0));
    ASSERT_TRUE(musicPlay(silent));
    fakeNowUs += 1999000;
    EXPECT_EQ(musicPosition(silent), (uint64_t)rate + 88155);
    fakeNowUs += 1000;
    EXPECT_EQ(musicPosition(silent), musicPositionFailed);

    const uint32_t extended = musicStreamCreate(mp3.c_str(), true);
    ASSERT_NE(extended, 0u);
    ASSERT_TRUE(musicExtendSilently(extended, 5 * rate));
    ASSERT_TRUE(musicExtendSilently(extended, 1 * rate)) << "never shortened";
    uint64_t frames = 0;
    ASSERT_TRUE(musicLengthFrames(extended, &frames));
    EXPECT_EQ(frames, 5u * rate);
    ASSERT_TRUE(musicPlay(extended));
    EXPECT_FALSE(musicExtendSilently(extended, 6 * rate)) << "not while playing";
    fakeNowUs += 4000000;
    EXPECT_EQ(musicPosition(extended), 4u * rate) << "past the 2 s of music";
    fakeNowUs += 1000000;
    EXPECT_EQ(musicPosition(extended), musicPositionFailed);
}

// Music the frame reader does not accept, or at another rate than the device's, is refused
// with the reason, as the Windows and web backends refuse it. Found by fuzz_mp3, in files
// libmpg123 was handed whole: an Info header at 8000 Hz claiming 2^31 frames, alone or after
// junk it read as a 44100 Hz frame, kept its resampler busy for minutes; junk between tags
// it resynced through made it write past a heap block. It now gets only the frames the
// reader accepted, and never resamples.
TEST_F(SilentMusic, MusicTheFrameReaderRefusesIsRefusedWithItsReason) {
    static const char damaged[] =
        "\xff\xe3\x38\xc0\x00\x00\x00\x00\x00\x00\x00\x00\x00\x49\x6e\x66"
        "\x6f\x00\x00\x00\x0f\x80\x00\x00\x07\x00\x00\x00\x96\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\xff\xe3\x18\xc4\x00\x0a\xf0\x02\xd9\xb9\x41\x00\x02"
        "\xf8\x3b\x80\x1f\xf0\x01\xf0\x7c\x1f\x07\xc0\x80\x80\x21\xc4\x00"
        "\x81\xcc\x1f\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa"
        "\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa"
        "\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xaa\xaa\xaa\xaa\xaa\x00"
        "\x00\x00\x00\x02\xd0\xc4\x1e\x7b\x29\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff"
        "\xff\xff\xff\xff\xff\x00\x0a\x00\xff\xe3\x18\xc4\x00\x0a\xf0\x02"
        "\xd9\xb9\x41\x00\x02\xf8\x3b\x80\x1f\xf0\x01\xf0\x7c\x1f\x07\xc0"
        "\x80\x80\x21\x81\xcc\x1f\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa"
        "\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa"
        "\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xaa\xff\xff";
    static const char afterJunk[] =
        "\xb3\xb3\x00\x00\x00\xff\xe3\x38\xc0\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x49\x6e\x66\x6f\x00\x00\x00\xff\xff\xff\x08\x07\x00\x00"
        "\x02\xd0\x00\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66\x66"
        "\x66\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x99"
        "\x99\x99\x99\x99\x99\x99\x99\x99\x99\x99\x99\x99\x99\xb3\xb3\xb3"
        "\xb3\xb3\xb3\xb3\xb3\xb3\xb3\xb3\xb3\xb3\xb3\xb3\xcc\xcc\xcc\xcc"
        "\xcc\xcc\xcc\xcc\xcc\xcc\xcc\xcc\xcc\xcc\xe6\xe6\xe6\xe6\xe6\xe6"
        "\xe6\xe6\xe6\xe6\xe6\xe6\xe6\xe6\xff\xff\xff\xff\xff\xff\xff\xff"
        "\xff\xff\xff\xff\xff\xff\x00\x00\x00\x00\x4c\x61\x76\x63\xff\xff"
        "\x00\x00\x00\xa6\x20\x80\xaa\x32\x59\xff\x00\x00\x00\x00\x00\x24"
        "\x04\x20\x00\x00\x00\x00\x00\xc9\x00\x00\x00\x00\x00\x00\x00\xff"
        "\xff\xff\xff\xff\x00\x5e\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\xf5\x00\x00\x00\x00\x00\xff\xe3\x18"
        "\xc4\x00\x0a\xff\xff\xff\xf8\xf0\x02\xd9\xb9\x41\x00\x02\xf8\x3b"
        "\x80\x1f\xf0\x01\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x00\x4c"
        "\xe6\xe6\xe6\xff\xff\xff\xff\x49\x44\x33\xff\xff\xff\xff\x00\x00"
        "\x00\xa6\x20\x80\xaa\x32\x59\xff\x33\xff\x44\xff\xff\xff\xff\xff"
        "\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x00\x4c\xe6\xe6\xe6\xff"
        "\xff\xff\xff\x49\x44\x33\xff\xff\xff\xff\x00\x00\x00\xa6\x20\x80"
        "\xaa\x32\x59\xff";
    static const char resynced[] =
        "\x49\x44\x33\x04\x00\x00\x00\x00\x00\x23\x54\x53\x53\x45\x00\x00"
        "\x00\x0f\x00\xe9\xb3\xb3\xb3\xb3\xe6\xe6\xe6\xe6\xe6\xe6\xe6\xe6"
        "\xe6\x49\x44\x33\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
        "\xff\x00\x00\x00\x00\x4c\x61\x76\x63\x35\x39\x2e\x33\x37\x00\x00"
        "\x00\x00\x00\x96\x96\x96\x96\x96\xff\xff\xff\xff\xff\xff\xff\x49"
        "\x44\x33\xff\xff\xff\xff\x00\x00\x00\x00\x4c\x61\x76\x63\x35\x39"
        "\x2e\x33\x37\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xc0\x00"
        "\x24\x04\x20\x00\x00\x00\x00\x00\x00\x02\xd0\xc4\x1e\x7b\x29\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x06\x06\x06\x06\x06\x06\x06\x06"
        "\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06"
        "\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06"
        "\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06"
        "\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06"
        "\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x06\x00\x00\x00\x09\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x80\x00\x00\x00\x00\x00\x00\x00"
        "\x00\xff\xe3\x18\xc4\x00\x0a\xf0\x02\xd9\xb9\x41\x00\x02\xf8\x3b"
        "\x80\x1f\xf0\x01\xf0\x7c\x1f\x07\xc0\x80\x80\x31\x21\xc4\x00\x81"
        "\xcc\x1f\x7d\x40\x80\x20\xea\xc1\xf3\xff\xff\xff\xc1\xc3\x99\x00"
        "\x7f\x81\x0e\x68\x07\xf8\x11\xdc\xff\x47\xbd\x7d\x9a\xd2\x99\x34"
        "\x9f\xff\xff\xff\xf4\xbd\x00\x03\x81\x53\xff\xe3\x18\xc4\x0f\x10"
        "\x70\xf6\x8c\x01\x9b\x40\x00\x0c\xed\x16\xef\xa0\x78\xbb\xb7\xf4"
        "\x81\x4c\xcb\x4b\x00\xc1\xad\x29\x9d\x32\xa4\xcf\xff\xf6\x57\xff"
        "\xe1\xc8\x35\x05\x25\x0b\x07\x5f\xff\xff\xe4\x8a\x8a\xb3\x15\x27"
        "\x7f\x95\x11\x05\x41\x51\x11\xef\xfc\x5d\xff\xf4\x87\xf0\x98\x15"
        "\x03\x00\xff\xe3\x18\xc4\x08\x0d\x68\x7e\x3c\x01\xd6\x00\x00\x00"
        "\x3c\x0c\x17\x03\xd0\x1a\x08\x20\x10\x11\xc0\xc5\xa0\xf1\x03\x1c"
        "\xc5\x14\x0e\xfe\x6e\xf0\x35\x1a\x09\x00\xc3\xc0\x49\x03\x04\x00"
        "\xbc\x06\x02\x88\x03\x00\x20\xc5\x21\xed\x0b\x11\xb2\xfe\xdd\x93"
        "\x22\x80\x94\x80\x78\x07\x82\xa0\x56\x98\x09\x01\x56\xff\xe3\x18"
        "\xc4\x0a\x0f\x30\x05\x25\x0b\x07\x5f\xff\xff\xe4\x8a\x8a\xb3\x15"
        "\x27\x7f\x95\x11\x05\x41\x51\x11\xef\xfc\x5d\xff\xf4\x87\xf0\x68"
        "\x7e\x3c\x01\xd6\x00\x00\x00\x3c\x0c\x17\x03\xd0\x1a\x08\x20\x10"
        "\x11\xc0\xc5\xa0\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x99"
        "\x99\x99\x99\x99\x4c\x41\x4d\x45\x33\x2e\x31\x99\x99\x99\xff\x99"
        "\x99\xe3\x18\xc4\x99\x99\x07\x00\x99";
    static const char* const noFrame = "no MPEG audio layer III frame where the audio should begin";
    struct Case {
        const char* name;
        std::string bytes;  // empty: a tone at `rate`
        int rate;
        const char* reason;
    } cases[] = {
        {"damaged8000.mp3", std::string(damaged, sizeof damaged - 1), 0,
         "it is sampled at 8000 Hz, the device plays 44100 Hz"},
        {"afterjunk.mp3", std::string(afterJunk, sizeof afterJunk - 1), 0, noFrame},
        {"resynced.mp3", std::string(resynced, sizeof resynced - 1), 0, noFrame},
        {"tone22050.mp3", "", 22050, "it is sampled at 22050 Hz, the device plays 44100 Hz"},
        {"tone48000.mp3", "", 48000, "it is sampled at 48000 Hz, the device plays 44100 Hz"},
    };
    for (const Case& c : cases) {
        const std::string path = tempPath(c.name);
        if (c.bytes.empty()) ASSERT_TRUE(writeToneMp3(path, c.rate / 5, c.rate));
        else writeFile(path, c.bytes);
        std::string reason;
        testing::internal::CaptureStdout();
        const uint32_t stream = musicStreamCreate(path.c_str(), true, &reason);
        const std::string out = testing::internal::GetCapturedStdout();
        remove(path.c_str());
        EXPECT_EQ(stream, 0u) << c.name;
        EXPECT_EQ(reason.rfind("cannot be decoded: ", 0), 0u) << c.name << ": " << reason;
        EXPECT_NE(out.find(reason), std::string::npos) << c.name << ": " << out;
        EXPECT_EQ(reason, std::string("cannot be decoded: ") + c.reason) << c.name;
    }
}

// Broken files give the reason to the caller as well as the console line.
TEST_F(SilentMusic, BadFilesTellTheirReason) {
    const std::string path = tempPath("reason.mp3");
    writeFile(path, std::string(3000, 'x'));
    std::string reason;
    testing::internal::CaptureStdout();
    EXPECT_EQ(musicStreamCreate(path.c_str(), true, &reason), 0u);
    testing::internal::GetCapturedStdout();
    remove(path.c_str());
    EXPECT_EQ(reason.rfind("cannot be ", 0), 0u) << reason;
}

// Stopped mid-play as a pulled-out device stops: one line on stderr, the position goes on
// from where it was, never back, and the stream still ends, at its end.
TEST_F(DeviceMusic, ADeviceThatStopsHandsTheStreamToTheClock) {
    ASSERT_NO_FATAL_FAILURE(play("tone2s_stall.mp3", rate * 2));
    uint64_t position = 0, atStall = 0, last = 0;
    while ((position = musicPosition(stream)) < (uint64_t)rate / 2)  // the ctest timeout
        std::this_thread::sleep_for(std::chrono::milliseconds(5));   // bounds these loops
    testing::internal::CaptureStderr();
    audioStallDevice();
    atStall = musicPosition(stream);
    int grewAfter = 0;
    for (last = atStall;;) {
        position = musicPosition(stream);
        if (position == musicPositionFailed) break;
        EXPECT_GE(position, last);
        if (position > last) ++grewAfter;
        last = position;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors,
              "kordalvimmer: the sound device stopped taking the music; the show goes on "
              "silently\n");
    EXPECT_GT(grewAfter, 1) << "the position went on after the device stopped";
    EXPECT_GT(last, atStall);
}
