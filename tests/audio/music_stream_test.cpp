// The calls every audio backend shares (audioInit, audioStart, audioUseSilentDevice,
// musicSeekFrames, musicPlay), written once in music_stream.cpp over each backend's own
// device calls: here over a fake device that notes what it was asked, built with the
// room's shared sources and no backend of its own.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/music_stream.h"

namespace {

// What the fake device was asked, and what it answers.
struct FakeDevice {
    bool opens = true;        // openAudioDeviceLocked's answer
    bool seeks = true;        // placeMusicDeviceLocked's answer
    std::vector<int> opened;  // the rate of each open
    int starts = 0;
    bool startHeldMutex = false;       // startAudioDevice found the music mutex taken
    std::vector<uint64_t> placed;      // each frame the device was made ready to play from
    std::vector<uint64_t> playedFrom;  // startFrame at each play
    uint64_t playedFrames = 0;         // what the device says it has played since play began
    int halts = 0;
};
FakeDevice fake;

uint64_t fakeNowUs = 0;
uint64_t fakeClock(void*) { return fakeNowUs; }

}  // namespace

// ---- the fake backend ---------------------------------------------------------------------

bool openAudioDeviceLocked(int rate) {
    fake.opened.push_back(rate);
    return fake.opens;
}

void startAudioDevice() {
    ++fake.starts;
    std::unique_lock<std::mutex> lock(musicMutex(), std::try_to_lock);
    if (!lock.owns_lock()) fake.startHeldMutex = true;
}

bool placeMusicDeviceLocked(uint64_t frame) {
    fake.placed.push_back(frame);
    return fake.seeks;
}

void playMusicDeviceLocked() { fake.playedFrom.push_back(musicStreamRecord().startFrame); }

uint64_t musicPlayedFramesLocked() {
    const MusicStream& stream = musicStreamRecord();
    return audioSetupRecord().opened && !stream.onSilentClock
               ? fake.playedFrames
               : silentFramesPlayed(stream, audioSetupRecord().rate);
}
uint64_t musicDeviceFramesLocked() { return musicPlayedFramesLocked(); }
void musicFreeStreamLocked() { closeMusicStream(&musicStreamRecord()); }
void musicHaltLocked() { ++fake.halts; }

// A stream of `path`'s length in frames: the fake decodes nothing.
uint32_t musicStreamCreate(const char* path, bool autoFree, std::string*) {
    std::lock_guard<std::mutex> lock(musicMutex());
    if (musicStreamRecord().handle) musicFreeStreamLocked();
    return openMusicStream(&musicStreamRecord(), std::stoull(path), autoFree);
}

void audioStop() {
    std::lock_guard<std::mutex> lock(musicMutex());
    musicFreeStreamLocked();
    forgetAudioDeviceLocked();
}

void audioStallDevice() {}

// ---- the tests ----------------------------------------------------------------------------

namespace {

class SharedAudioCalls : public ::testing::Test {
protected:
    void SetUp() override {
        audioStop();
        audioSetupRecord().forceSilent = false;
        setSilentClock(fakeClock, nullptr);
        fake = FakeDevice();
        fakeNowUs = 1000000;
    }
    void TearDown() override {
        audioStop();
        setSilentClock(nullptr, nullptr);
    }
};

TEST_F(SharedAudioCalls, InitOpensTheDeviceOnceAtItsRateUntilStopped) {
    const struct {
        int asked, opened;
    } cases[] = {{48000, 48000},
                 {showSampleRate, showSampleRate},
                 {0, showSampleRate},
                 {-5, showSampleRate}};
    for (const auto& c : cases) {
        fake = FakeDevice();
        EXPECT_TRUE(audioInit(c.asked)) << c.asked;
        EXPECT_TRUE(audioInit(22050)) << "a second init keeps the open device";
        ASSERT_EQ(fake.opened.size(), 1u) << c.asked;
        EXPECT_EQ(fake.opened[0], c.opened);
        EXPECT_EQ(audioSetupRecord().rate, c.opened);
        audioStop();
    }
    fake = FakeDevice();
    fake.opens = false;
    EXPECT_FALSE(audioInit(showSampleRate));
    EXPECT_FALSE(audioInit(showSampleRate)) << "no device stays no device";
    EXPECT_EQ(fake.opened.size(), 1u);
}

TEST_F(SharedAudioCalls, ASilentDeviceAskedForOpensNoneAndRunsOnTheGivenClock) {
    audioUseSilentDevice(fakeClock, nullptr);
    EXPECT_FALSE(audioInit(showSampleRate));
    EXPECT_TRUE(fake.opened.empty());
    const uint32_t stream = musicStreamCreate("88200", true);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(audioStart());
    ASSERT_TRUE(musicPlay(stream));
    fakeNowUs += 500000;
    EXPECT_EQ(musicPosition(stream), 22050u);
}

TEST_F(SharedAudioCalls, StartNeedsInitAndStartsTheDeviceWithoutTheMutex) {
    EXPECT_FALSE(audioStart());
    EXPECT_EQ(fake.starts, 0);
    ASSERT_TRUE(audioInit(showSampleRate));
    EXPECT_TRUE(audioStart());
    EXPECT_EQ(fake.starts, 1);
    EXPECT_FALSE(fake.startHeldMutex);
    audioStop();
    EXPECT_FALSE(audioStart()) << "stopped is not initialised";
    EXPECT_EQ(fake.starts, 1);
}

// Where a seek lands and what the device is told, for a stream of 2 s.
TEST_F(SharedAudioCalls, SeeksLandOnTheFrameAskedWithinTheStream) {
    ASSERT_TRUE(audioInit(showSampleRate));
    const struct {
        uint64_t asked, landed;
    } cases[] = {{0, 0},         {1, 1},         {66150, 66150}, {88199, 88199},
                 {88200, 88200}, {88201, 88200}, {~0ull, 88200}};
    for (const auto& c : cases) {
        const uint32_t stream = musicStreamCreate("88200", false);
        ASSERT_NE(stream, 0u);
        fake.placed.clear();
        ASSERT_TRUE(musicSeekFrames(stream, c.asked)) << c.asked;
        ASSERT_EQ(fake.placed.size(), 1u);
        EXPECT_EQ(fake.placed[0], c.landed) << c.asked;
        EXPECT_EQ(musicPosition(stream), c.landed) << c.asked;
        EXPECT_EQ(musicClockFrames(stream), (double)c.landed) << c.asked;
    }
}

TEST_F(SharedAudioCalls, SeeksThatCannotBeDoneChangeNothing) {
    ASSERT_TRUE(audioInit(showSampleRate));
    const uint32_t stream = musicStreamCreate("88200", false);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(musicSeekFrames(stream, 1000));
    fake.placed.clear();
    EXPECT_FALSE(musicSeekFrames(0, 500));
    EXPECT_FALSE(musicSeekFrames(stream + 1, 500));
    EXPECT_TRUE(fake.placed.empty()) << "the device is not asked for another stream";
    fake.seeks = false;
    EXPECT_FALSE(musicSeekFrames(stream, 500)) << "the device could not go there";
    EXPECT_EQ(musicPosition(stream), 1000u);
    fake.seeks = true;
    ASSERT_TRUE(musicPlay(stream));
    fake.placed.clear();
    EXPECT_FALSE(musicSeekFrames(stream, 500)) << "not while playing";
    EXPECT_TRUE(fake.placed.empty());
    ASSERT_TRUE(musicPause(stream));
    EXPECT_TRUE(musicSeekFrames(stream, 500)) << "paused: again";
    EXPECT_EQ(musicPosition(stream), 500u);
}

// Play hands the device the stream from where a seek put it, once; the device's count of
// frames played then moves the position on from there.
TEST_F(SharedAudioCalls, PlayStartsTheDeviceFromTheSeekOnce) {
    ASSERT_TRUE(audioInit(showSampleRate));
    const uint32_t stream = musicStreamCreate("88200", false);
    ASSERT_NE(stream, 0u);
    EXPECT_FALSE(musicPlay(stream + 1));
    EXPECT_TRUE(fake.playedFrom.empty());
    ASSERT_TRUE(musicSeekFrames(stream, 44100));
    ASSERT_TRUE(musicPlay(stream));
    ASSERT_TRUE(musicPlay(stream)) << "playing already";
    ASSERT_EQ(fake.playedFrom.size(), 1u);
    EXPECT_EQ(fake.playedFrom[0], 44100u);
    fake.playedFrames = 882;
    EXPECT_EQ(musicPosition(stream), 44100u + 882u);
}

}  // namespace
