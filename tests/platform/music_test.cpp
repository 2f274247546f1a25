// The music stream: exact length, position on the silent device driven by a fake clock,
// the seek of --start, the stream that frees itself at the end, broken and missing files,
// and the real SDL device path through SDL's dummy driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/platform.h"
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
    void TearDown() override { audioStop(); }
};
std::string SilentMusic::mp3;

}  // namespace

TEST_F(SilentMusic, LengthIsTheExactEncodedFrameCount) {
    uint32_t stream = musicStreamCreate(mp3.c_str(), true);
    ASSERT_NE(stream, 0u);
    uint64_t bytes = 0;
    ASSERT_TRUE(musicLengthBytes(stream, &bytes));
    EXPECT_EQ(bytes, 2u * rate * 4);
}

TEST_F(SilentMusic, PositionFollowsTheClockInBytesPlayed) {
    uint32_t stream = musicStreamCreate(mp3.c_str(), true);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(musicPosition(stream), 0u);  // before play
    ASSERT_TRUE(audioStart());
    ASSERT_TRUE(musicPlay(stream));
    EXPECT_EQ(musicPosition(stream), 0u);
    fakeNowUs += 20000;  // one tick of 20 ms = 882 frames
    EXPECT_EQ(musicPosition(stream), 882u * 4);
    fakeNowUs += 980000;
    EXPECT_EQ(musicPosition(stream), 44100u * 4);
}

TEST_F(SilentMusic, SeekStartsThePositionAtTheOffset) {
    uint32_t stream = musicStreamCreate(mp3.c_str(), true);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(musicSeekSeconds(stream, 1.5));
    EXPECT_EQ(musicPosition(stream), 66150u * 4);
    ASSERT_TRUE(musicPlay(stream));
    EXPECT_EQ(musicPosition(stream), 66150u * 4);
    fakeNowUs += 100000;
    EXPECT_EQ(musicPosition(stream), (66150u + 4410u) * 4);
    EXPECT_FALSE(musicSeekSeconds(stream, 0.5));  // not while playing
    EXPECT_FALSE(musicSeekSeconds(0, 0.5));
}

TEST_F(SilentMusic, StreamFreesItselfAtTheEndAndThenFailsForGood) {
    uint32_t stream = musicStreamCreate(mp3.c_str(), true);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(musicPlay(stream));
    fakeNowUs += 1999000;
    EXPECT_EQ(musicPosition(stream), 88155u * 4);  // 1.999 s: still playing
    fakeNowUs += 1000;
    EXPECT_EQ(musicPosition(stream), musicPositionFailed);  // the end: gone
    fakeNowUs -= 1500000;  // even a clock that went back cannot revive it
    EXPECT_EQ(musicPosition(stream), musicPositionFailed);
    uint64_t bytes;
    EXPECT_FALSE(musicLengthBytes(stream, &bytes));
}

TEST_F(SilentMusic, WithoutAutoFreeThePositionRestsAtTheEnd) {
    uint32_t stream = musicStreamCreate(mp3.c_str(), false);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(musicPlay(stream));
    fakeNowUs += 10000000;
    EXPECT_EQ(musicPosition(stream), 2u * rate * 4);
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

// The real device path, on SDL's dummy audio driver (it calls back at real-time pace):
// positions grow, never pass what was handed over, and end in the freed stream.
TEST(DeviceMusic, DummyDevicePlaysToTheEndAndFrees) {
    std::string mp3 = tempPath("tone03s.mp3");
    ASSERT_TRUE(writeToneMp3(mp3, rate * 3 / 10));
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(audioInit(rate));
    uint32_t stream = musicStreamCreate(mp3.c_str(), true);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(audioStart());
    ASSERT_TRUE(musicPlay(stream));
    uint64_t last = 0, position = 0;
    int grew = 0;
    for (;;) {  // the ctest timeout bounds this
        position = musicPosition(stream);
        if (position == musicPositionFailed) break;
        EXPECT_GE(position, last);
        EXPECT_LE(position, (uint64_t)rate * 3 / 10 * 4);
        EXPECT_EQ(position % 4, 0u);
        if (position > last) ++grew;
        last = position;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(grew, 1);
    EXPECT_EQ(musicPosition(stream), musicPositionFailed);
    audioStop();
    remove(mp3.c_str());
}
