// The tick and its five rule tables, driven by a fake music position: clocks, fade steps,
// strict comparisons, the flash and camera windows, scene fall-through and the end.
#include "assets/damage.h"
#include "timeline/playback.h"
#include "timeline/timeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "audio/audio.h"
#include "os/files.h"
#include "support/files.h"

namespace {

class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override { s.corridorFrameCount = 77; }
    // One tick with the music at `frames` sample frames.
    void tickAt(uint64_t frames) { timelineTick(s, frames); }
    std::string camera() const { return s.corridorCamera; }

    // The last test starts and stops it on the real timer.
    TimelineState s;
};

TEST_F(TimelineTest, FiftyTicksAtPositionZeroOnlyAdvanceTheClocks) {
    for (int i = 0; i < 50; ++i) tickAt(0);
    EXPECT_NEAR(s.filmClock, 10.0f, 1e-4);
    EXPECT_EQ(s.blobClock, 50.0f);
    EXPECT_EQ(s.grainIndex, 6);  // wrapped 22 -> 1 on tick 23
    EXPECT_NEAR(s.fadeLevel, 0.5f, 1e-3);
    EXPECT_EQ(s.scene, 1);
    EXPECT_EQ(s.phase, 0);
    EXPECT_EQ(s.fadeMode, fadeUpToOne);
    EXPECT_EQ(s.overlayLevel, 0.0f);
    EXPECT_FALSE(s.finished);
}

TEST_F(TimelineTest, GrainIndexCyclesOneToTwentyTwo) {
    for (int tick = 1; tick <= 50; ++tick) {
        tickAt(0);
        EXPECT_EQ(s.grainIndex, (tick - 1) % 22 + 1) << tick;
    }
}

// The level steps are computed in double precision and kept as floats: the fade-in takes
// 101 ticks and stops just above 1.0, a fade-out from there 51 ticks, the flash 351 ticks.
TEST_F(TimelineTest, FadeStepCounts) {
    int ticks = 0;
    while (s.fadeLevel < 1.0f && ticks < 1000) tickAt(0), ++ticks;
    EXPECT_EQ(ticks, 101);
    const float ceiling = s.fadeLevel;
    EXPECT_GT(ceiling, 1.0f);
    EXPECT_EQ(ceiling, 1.00999939f);
    tickAt(0);
    EXPECT_EQ(s.fadeLevel, ceiling);  // mode 1 holds at the ceiling

    tickAt(120001);  // rule 1a sets mode 2 after this tick's (mode 1) step
    EXPECT_EQ(s.fadeLevel, ceiling);
    ticks = 0;
    while (s.fadeLevel > 0.0f && ticks < 1000) tickAt(120001), ++ticks;
    EXPECT_EQ(ticks, 51);
    EXPECT_EQ(s.fadeLevel, 0.0f);  // clamped, never below zero
}

TEST_F(TimelineTest, FlashWindowAndItsDecay) {
    tickAt(1279000);  // scene 3, phase 3: 3g needs > 1279000
    EXPECT_EQ(s.scene, 3);
    EXPECT_EQ(s.phase, 3);
    EXPECT_EQ(s.fadeMode, fadeUpToOne);

    tickAt(1279001);
    EXPECT_EQ(s.phase, 4);
    EXPECT_EQ(s.fadeLevel, 8.0f);
    EXPECT_EQ(s.fadeMode, fadeDownToOne);
    tickAt(1279899);  // still inside: the level is set again, after this tick's step
    EXPECT_EQ(s.fadeLevel, 8.0f);

    int ticks = 0;
    while (s.fadeLevel > 1.0f && ticks < 1000) tickAt(1279900), ++ticks;
    EXPECT_EQ(ticks, 351);
    EXPECT_EQ(s.fadeLevel, 0.980006695f);
    const float rest = s.fadeLevel;
    tickAt(1279900);
    EXPECT_EQ(s.fadeLevel, rest);  // mode 3 stops at the first level not above 1.0
    EXPECT_EQ(s.fadeMode, fadeDownToOne);
}

TEST_F(TimelineTest, AnimFrameWrapsAtTheLimit) {
    s.corridorFrameCount = 100;
    tickAt(320001);  // scene 1 -> 2 -> 3: animFrame = 0, limit = corridor's
    EXPECT_EQ(s.animFrameLimit, 100);
    EXPECT_EQ(s.animFrame, 0.0f);
    for (int tick = 1; tick <= 205; ++tick) {
        tickAt(320001);
        EXPECT_EQ(s.animFrame, float((tick - 1) % 100 + 1)) << tick;
    }
}

TEST_F(TimelineTest, OverlayFadeHasNoFloor) {
    tickAt(482849);  // 3a: overlay up
    for (int i = 0; i < 120; ++i) tickAt(482849);
    EXPECT_GT(s.overlayLevel, 1.0f);
    for (int i = 0; i < 120; ++i) tickAt(600001);  // 3b: down, unclamped
    EXPECT_LT(s.overlayLevel, 0.0f);
    EXPECT_GT(s.overlayLevel, -0.02f);
}

// One tick from the initial state at a given position: what the rules leave behind.
struct JumpCase {
    uint64_t frames;
    int32_t scene, phase, fadeMode, overlayMode;
    bool finished;
    const char* camera;
};
const uint64_t allOnes = musicPositionFailed;  // what the music says when its stream is gone

class TimelineJump : public TimelineTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(TimelineJump, OneTickFromTheStart) {
    const JumpCase& c = GetParam();
    timelineTick(s, c.frames);
    EXPECT_EQ(s.musicFrames, c.frames == allOnes ? positionGoneFrames : c.frames);
    EXPECT_EQ(s.scene, c.scene);
    EXPECT_EQ(s.phase, c.phase);
    EXPECT_EQ(s.fadeMode, c.fadeMode);
    EXPECT_EQ(s.overlayMode, c.overlayMode);
    EXPECT_EQ(s.finished, c.finished);
    EXPECT_EQ(camera(), c.camera);
    // Entering scene 3 takes the corridor's frame count; scene 4 restarts the film clock.
    EXPECT_EQ(s.animFrameLimit, c.scene >= 3 ? 77 : 0);
    if (c.scene >= 2) {
        EXPECT_EQ(s.animFrame, 0.0f);
    }
    EXPECT_EQ(s.filmClock, c.scene >= 4 ? 0.0f : 0.2f);
    const float fade = c.scene == 5 && c.frames > 2647000 ? 1.0f : (c.fadeMode == 3 ? 8.0f : 0.01f);
    EXPECT_EQ(s.fadeLevel, fade);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TimelineJump,
    ::testing::Values(
        JumpCase{120000, 1, 0, 1, 2, false, "Camera01"},
        JumpCase{120001, 1, 0, 2, 2, false, "Camera01"},
        JumpCase{170000, 1, 0, 2, 2, false, "Camera01"},
        JumpCase{170001, 2, 0, 1, 2, false, "Camera01"},  // no scene-2 rule yet
        JumpCase{275001, 2, 0, 2, 2, false, "Camera01"},
        JumpCase{320000, 2, 0, 2, 2, false, "Camera01"},
        JumpCase{320001, 3, 0, 1, 2, false, "Camera01"},
        JumpCase{482849, 3, 1, 1, 1, false, "Camera01"},
        JumpCase{600001, 3, 1, 1, 2, false, "Camera01"},
        JumpCase{643073, 3, 2, 1, 1, false, "Camera01"},
        JumpCase{819201, 3, 3, 1, 1, false, "Camera01"},
        JumpCase{944201, 3, 3, 1, 2, false, "Camera01"},
        JumpCase{1279001, 3, 4, 3, 2, false, "Camera01"},  // the flash
        JumpCase{1279899, 3, 4, 3, 2, false, "Camera01"},
        JumpCase{1279900, 3, 4, 1, 2, false, "Camera01"},  // past the flash window
        JumpCase{1334700, 3, 4, 1, 2, false, "Camera01"},
        JumpCase{1334701, 3, 4, 1, 2, false, "Camera02"},
        JumpCase{1335399, 3, 4, 1, 2, false, "Camera02"},
        JumpCase{1335400, 3, 4, 1, 2, false, "Camera01"},
        JumpCase{1455000, 3, 4, 1, 2, false, "Camera01"},
        JumpCase{1455001, 3, 4, 1, 2, false, "Camera03"},
        JumpCase{1580001, 3, 4, 2, 2, false, "Camera03"},
        JumpCase{1645001, 4, 1, 1, 2, false, "Camera03"},
        JumpCase{2005001, 4, 1, 2, 2, false, "Camera03"},
        JumpCase{2060001, 4, 2, 1, 2, false, "Camera03"},
        JumpCase{2600001, 5, 0, 2, 2, false, "Camera03"},  // 4c's fade-out carries over
        JumpCase{2647001, 5, 1, 1, 2, false, "Camera03"},
        JumpCase{2693001, 5, 2, 1, 2, false, "Camera03"},
        JumpCase{2744001, 5, 3, 1, 2, false, "Camera03"},
        JumpCase{2893001, 5, 3, 2, 2, false, "Camera03"},
        JumpCase{2950000, 5, 3, 2, 2, false, "Camera03"},
        JumpCase{2950001, 5, 3, 2, 2, true, "Camera03"},
        // A failed query: 2^62 - 1 frames pass every rule of every scene in this one tick.
        JumpCase{allOnes, 5, 3, 2, 2, true, "Camera03"}),
    [](const ::testing::TestParamInfo<JumpCase>& caseInfo) {
        const uint64_t frames = caseInfo.param.frames;
        if (frames == allOnes) return std::string("allOnes");
        return "frames" + std::to_string(frames);
    });

TEST_F(TimelineTest, FailedQueryEndsTheShowAndLaterTicksOnlyMoveTheClocks) {
    timelineTick(s, allOnes);
    EXPECT_EQ(s.musicFrames, (uint64_t(1) << 62) - 1);
    ASSERT_TRUE(s.finished);
    for (int i = 0; i < 3; ++i) tickAt(0);  // even a position back at 0 changes nothing
    EXPECT_EQ(s.scene, 5);
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.blobClock, 4.0f);
}

TEST_F(TimelineTest, ScenesOnlyAdvanceAndEachRuleWaitsForItsScene) {
    // In scene 1, the scene-3 flash position is not looked at until scene 3 is entered:
    // after scene 1 at 170000, a jump to the flash window runs 1b, 2b and then 3g.
    tickAt(170000);
    tickAt(1279500);
    EXPECT_EQ(s.scene, 3);
    EXPECT_EQ(s.fadeLevel, 8.0f);
    // Going back in position never goes back in scene.
    tickAt(0);
    EXPECT_EQ(s.scene, 3);
    EXPECT_EQ(s.phase, 4);
}

TEST(TimelineState, StartsAtTheStatedValues) {
    const TimelineState s;
    EXPECT_EQ(s.scene, 1);
    EXPECT_EQ(s.phase, 0);
    EXPECT_EQ(s.fadeMode, fadeUpToOne);
    EXPECT_EQ(s.overlayMode, overlayDown);
    EXPECT_EQ(s.grainIndex, 0);
    EXPECT_EQ(s.fadeLevel, 0.0f);
    EXPECT_EQ(s.animFrame, 0.0f);
    EXPECT_EQ(s.musicFrames, 0u);
    EXPECT_FALSE(s.finished);
}

// The dust speck's state moves once a tick from its seed, where a fresh record starts; the
// speck a state places stays inside the picture and uses every position and picture.
TEST_F(TimelineTest, DustMovesOncePerTickFromItsSeed) {
    uint32_t expected = dustNoiseSeed;
    EXPECT_EQ(s.dustNoise, expected);
    for (int i = 0; i < 5; ++i) {
        tickAt(0);
        nextFilmNoise(expected);
        EXPECT_EQ(s.dustNoise, expected) << "tick " << i;
    }
    EXPECT_EQ(TimelineState().dustNoise, dustNoiseSeed);

    std::set<int> xs, ys, pictures;
    uint32_t state = dustNoiseSeed;
    for (int i = 0; i < 5000; ++i) {
        const DustSpeck speck = dustSpeckOf(nextFilmNoise(state));
        ASSERT_TRUE(speck.x >= -12 && speck.x <= 11) << speck.x;
        ASSERT_TRUE(speck.y >= -6 && speck.y <= 5) << speck.y;
        ASSERT_TRUE(speck.picture >= 0 && speck.picture <= 2) << speck.picture;
        xs.insert(speck.x);
        ys.insert(speck.y);
        pictures.insert(speck.picture);
    }
    EXPECT_EQ(xs.size(), 24u);
    EXPECT_EQ(ys.size(), 12u);
    EXPECT_EQ(pictures.size(), 3u);
    // The generator is xorshift32: its first steps from 1 are known.
    uint32_t one = 1;
    EXPECT_EQ(nextFilmNoise(one), 270369u);
    EXPECT_EQ(nextFilmNoise(one), 67634689u);
}

// The show's own start and stop, on the real timer and audio layer: with no "music.mp3" the
// file is named on stderr as damaged data and the show plays on a silent stream on the
// clock, to its own last rule (not to a failed position, which would end it at once).
TEST_F(TimelineTest, MissingMusicPlaysSilentlyToTheEndAndStopDrainsTheTimer) {
    TempDir folder("kv-music");
    const std::string dir = folder.path();
    setDataDirectory(dir.c_str());
    forgetDamage();

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TimelinePlayback playback;
    startTimeline(playback, s, frameAt(66.7));  // a fifth of a second before the show's end
    // Bounded wait so that a broken timer fails the test instead of hanging it.
    // The timer thread owns `s` meanwhile: what it published is read.
    for (int i = 0; i < 1000 && !publishedTick(playback.published).finished; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stopTimeline(playback);
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    setDataDirectory(nullptr);

    EXPECT_TRUE(s.finished);
    EXPECT_EQ(publishedTick(playback.published).blobClock, s.blobClock) << "each tick published";
    EXPECT_EQ(s.scene, 5);
    EXPECT_GT(s.musicFrames, showEndFrame);
    EXPECT_LT(s.musicFrames, showEndFrame + 44100) << "a position, not a failed query";
    EXPECT_NE(console.find(dir + "/music.mp3"), std::string::npos) << console;
    EXPECT_NE(errors.find("kordalvimmer: " + dir + "/music.mp3 cannot be opened: "),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("; the show plays without its music\n"), std::string::npos) << errors;
    EXPECT_TRUE(damageSeen());
    forgetDamage();
    // No tick runs once stopTimeline has returned.
    const float clock = s.blobClock;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(s.blobClock, clock);
}

}  // namespace
