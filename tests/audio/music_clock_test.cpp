// The steady music clock against fake devices that report what they played in steps of
// 1,024 frames, looked at by frames and ticks at several rates: it never runs backwards and
// stays within 5 ms of what was played. Also the clock behind audio.h on the silent
// device. All times are fake: nothing here depends on the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/audio.h"
#include "audio/music_clock.h"
#include "audio/music_stream.h"
#include "support/files.h"
#include "support/tone_mp3.h"

namespace {

const double rate = 44100.0;
const double fiveMs = 0.005 * rate;

// A device that plays at `speed` times the music's rate from `startUs` on, stops for
// `stallUs` at `stallAtUs`, ends after `lengthFrames`, and tells its position in whole
// steps of `step` frames.
struct FakeDevice {
    uint64_t startUs = 0;
    double speed = 1.0;
    uint64_t stallAtUs = ~0ull, stallUs = 0;
    double lengthFrames = 1e12;
    uint64_t step = 1024;

    double played(uint64_t nowUs) const {
        if (nowUs <= startUs) return 0.0;
        uint64_t running = nowUs - startUs;
        if (nowUs > stallAtUs) running -= std::min(nowUs - stallAtUs, stallUs);
        return std::min(running * 1e-6 * rate * speed, lengthFrames);
    }
    uint64_t told(uint64_t nowUs) const {
        return (uint64_t)(played(nowUs) / (double)step) * step;
    }
};

// The times the clock is looked at: frames every framePeriodUs and 20 ms ticks, merged.
std::vector<uint64_t> looks(uint64_t fromUs, uint64_t toUs, double framePeriodUs) {
    std::vector<uint64_t> times;
    for (double t = (double)fromUs; t < (double)toUs; t += framePeriodUs)
        times.push_back((uint64_t)t);
    for (uint64_t t = fromUs + 20000; t < toUs; t += 20000) times.push_back(t);
    std::sort(times.begin(), times.end());
    return times;
}

struct ClockRun {
    double worstError = 0.0;  // frames, after the device's first step
    bool wentBack = false;
    double last = 0.0;
};

ClockRun runClock(const FakeDevice& device, const std::vector<uint64_t>& times) {
    MusicClock clock;
    resetMusicClock(&clock, rate);
    ClockRun run;
    for (uint64_t t : times) {
        double reading = readMusicClock(&clock, device.told(t), t);
        if (reading < run.last) run.wentBack = true;
        run.last = reading;
        run.worstError = std::max(run.worstError, std::fabs(reading - device.played(t)));
    }
    return run;
}

struct Cadence {
    const char* what;
    double framePeriodUs;
};
const Cadence cadences[] = {
    {"60 Hz frames", 1e6 / 60},    {"75 Hz frames", 1e6 / 75},  {"144 Hz frames", 1e6 / 144},
    {"240 Hz frames", 1e6 / 240}, {"1000 Hz frames", 1000.0},  {"ticks alone", 1e9},
};

}  // namespace

TEST(MusicClock, FollowsAStepwiseDeviceWithin5msAndNeverBack) {
    for (const Cadence& cadence : cadences) {
        SCOPED_TRACE(cadence.what);
        FakeDevice device;
        device.startUs = 1000000;
        ClockRun run = runClock(device, looks(device.startUs, device.startUs + 60000000,
                                         cadence.framePeriodUs));
        EXPECT_FALSE(run.wentBack);
        EXPECT_LE(run.worstError, fiveMs);
        EXPECT_GT(run.last, 59.9 * rate);
    }
}

TEST(MusicClock, ReadsSmoothlyBetweenTheDeviceSteps) {
    // Read every millisecond, the clock moves every time, by about a millisecond of music:
    // it does not stand still for a step and then jump.
    FakeDevice device;
    MusicClock clock;
    resetMusicClock(&clock, rate);
    double previous = readMusicClock(&clock, device.told(0), 0);
    double smallest = 1e9, largest = 0.0;
    for (uint64_t t = 1000; t <= 2000000; t += 1000) {
        double reading = readMusicClock(&clock, device.told(t), t);
        if (t > 200000) {
            smallest = std::min(smallest, reading - previous);
            largest = std::max(largest, reading - previous);
        }
        previous = reading;
    }
    EXPECT_GT(smallest, 0.0);
    EXPECT_LT(largest, 4 * 44.1);  // well under one step of 1,024 frames
}

TEST(MusicClock, KeepsInStepWithADeviceThatDrifts) {
    for (double speed : {0.9999, 1.0001}) {
        SCOPED_TRACE(speed);
        FakeDevice device;
        device.speed = speed;
        ClockRun run = runClock(device, looks(0, 120000000, 1e6 / 60));
        EXPECT_FALSE(run.wentBack);
        EXPECT_LE(run.worstError, fiveMs);
    }
}

TEST(MusicClock, StopsWithinAStepOfAStalledOrFinishedDeviceAndFollowsItAgain) {
    FakeDevice device;
    device.stallAtUs = 5000000;
    device.stallUs = 300000;
    device.lengthFrames = 10.0 * rate;
    MusicClock clock;
    resetMusicClock(&clock, rate);
    double last = 0.0;
    bool wentBack = false, ranAhead = false;
    double worstAfterResume = 0.0;
    for (uint64_t t : looks(0, 12000000, 1e6 / 144)) {
        const uint64_t told = device.told(t);
        double reading = readMusicClock(&clock, told, t);
        wentBack = wentBack || reading < last;
        last = reading;
        ranAhead = ranAhead || reading > (double)told + 1024.0;
        if (t > 5800000 && t < 10000000)
            worstAfterResume = std::max(worstAfterResume, std::fabs(reading - device.played(t)));
    }
    EXPECT_FALSE(wentBack);
    EXPECT_FALSE(ranAhead);
    EXPECT_LE(worstAfterResume, fiveMs);
    EXPECT_LE(last, device.lengthFrames + 1024.0);
    EXPECT_GE(last, (double)device.told(12000000));
}

TEST(MusicClock, TimesThatGoBackAreTakenAsTheLastTimeSeen) {
    MusicClock clock;
    resetMusicClock(&clock, rate);
    readMusicClock(&clock, 0, 1000000);
    double at = readMusicClock(&clock, 1024, 1030000);
    EXPECT_GE(readMusicClock(&clock, 1024, 1000000), at);
}

// ---- the clock behind audio.h, on the silent device ----------------------------------

namespace {
uint64_t fakeNowUs = 0;
uint64_t fakeClock(void*) { return fakeNowUs; }
}  // namespace

TEST(MusicClockOnTheSilentDevice, FollowsThePlayedPositionFromTheSeekOn) {
    TempDir dir;
    const std::string mp3 = dir / "tone.mp3";
    ASSERT_TRUE(writeToneMp3(mp3, 2 * 44100));
    fakeNowUs = 7000000;
    audioUseSilentDevice(fakeClock, nullptr);
    EXPECT_FALSE(audioInit(44100));
    uint32_t stream = musicStreamCreate(mp3.c_str(), false);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(musicClockFrames(stream + 1), -1.0);
    ASSERT_TRUE(musicSeekSeconds(stream, 0.5));
    EXPECT_EQ(musicClockFrames(stream), 22050.0);  // before play: where play will begin
    ASSERT_TRUE(musicPlay(stream));
    double last = 0.0;
    for (int ms = 0; ms <= 1000; ms += 7) {
        fakeNowUs = 7000000 + (uint64_t)ms * 1000;
        double reading = musicClockFrames(stream);
        EXPECT_GE(reading, last);
        EXPECT_NEAR(reading, 22050.0 + ms * 44.1, fiveMs) << ms << " ms";
        if (ms % 20 == 0) musicPosition(stream);  // a tick's look changes nothing it reads
        last = reading;
    }
    audioStop();
    setSilentClock(nullptr, nullptr);
    EXPECT_EQ(musicClockFrames(stream), -1.0);
}
