// Show time: seconds, milliseconds and microseconds into sample frames and back, with the
// rounding each conversion promises at its edges, and the tick's length in both units.
#include "audio/show_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double infinity = std::numeric_limits<double>::infinity();

TEST(ShowTime, TheTickIsFiftyASecondInFramesAndMilliseconds) {
    EXPECT_EQ(framesPerTick, 882u);
    EXPECT_EQ(tickMillis, 20u);
    EXPECT_EQ(framesPerTick * ticksPerSecond, (uint64_t)showSampleRate);
    EXPECT_EQ(frameAt(tickMillis / 1000.0), framesPerTick);
    EXPECT_EQ(framesInMicros(tickMillis * 1000u, showSampleRate), framesPerTick);
}

// --start and the trace's start: the frame the time falls in.
TEST(ShowTime, FrameAtIsTheFlooredSampleCountWithinRange) {
    const struct {
        double seconds;
        uint64_t frames;
    } cases[] = {
        {0.0, 0},
        {1.0, 44100},
        {66.5, 2932650},
        {0.99999, 44099},  // floor, not round
        {1.0 / 44100, 1},  // one frame's time is that frame
        {0.5 / 44100, 0},  // half of one is still the first
        {-3.0, 0},         // before the start reads the start
        {-1e-9, 0},
        {std::nan(""), 0},
        {1e30, 1099511627776ull},  // 2^40 frames: far past the end
        {infinity, 1099511627776ull},
        {-infinity, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(frameAt(c.seconds), c.frames) << c.seconds;
}

// A seek and a drawn frame's ticks: the nearest whole frame, a half going up.
TEST(ShowTime, NearestFrameRoundsHalvesUpWithinRange) {
    const struct {
        double frames;
        uint64_t nearest;
    } cases[] = {
        {0.0, 0},
        {0.49, 0},
        {0.5, 1},
        {881.5, 882},
        {882.49999, 882},
        {-0.4, 0},
        {-0.5, 0},
        {-7.0, 0},  // never before the start
        {std::nan(""), 0},
        {1099511627775.6, 1099511627776ull},
        {1e300, 1099511627776ull},
        {infinity, 1099511627776ull},
    };
    for (const auto& c : cases) EXPECT_EQ(nearestFrame(c.frames), c.nearest) << c.frames;
}

// The page's seek bar speaks milliseconds: 44.1 frames each.
TEST(ShowTime, MillisecondsLandOnTheNearestFrame) {
    const struct {
        double millis;
        uint64_t frames;
    } cases[] = {
        {0, 0},    {1, 44},  // 44.1
        {5, 221},            // 220.5: up
        {10, 441}, {12500, 551250}, {-20, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(nearestFrameAtMillis(c.millis), c.frames) << c.millis;
}

// Frames with their fraction, for a frame drawn between ticks, and back for what people read.
TEST(ShowTime, SecondsAndFramesGoBothWaysWithTheirFraction) {
    const struct {
        double seconds, frames;
    } cases[] = {
        {0.0, 0.0}, {1.0, 44100.0}, {0.5, 22050.0}, {1.0 / 60, 735.0}, {-2.0, -88200.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(framesAt(c.seconds), c.frames) << c.seconds;
        EXPECT_DOUBLE_EQ(secondsAt(c.frames), c.seconds) << c.frames;
    }
    EXPECT_DOUBLE_EQ(framesAt(0.01), 441.0);
    EXPECT_DOUBLE_EQ(secondsAt(1.0), 1.0 / 44100);  // a fraction stays a fraction
}

// What the silent device has played: whole frames, never one not yet due.
TEST(ShowTime, MicrosecondsPlayedAreWholeFramesDue) {
    const struct {
        uint64_t micros;
        int rate;
        uint64_t frames;
    } cases[] = {
        {0, 44100, 0},
        {22, 44100, 0},  // 0.97 of a frame
        {23, 44100, 1},  // 1.01
        {1000000, 44100, 44100},
        {20000, 44100, 882},
        {20000, 48000, 960},                   // another device's rate
        {3600000000ull, 44100, 158760000ull},  // an hour
    };
    for (const auto& c : cases)
        EXPECT_EQ(framesInMicros(c.micros, c.rate), c.frames) << c.micros << " at " << c.rate;
}

}  // namespace
