// Edge smoothing's choices: which frames have it, what the frame statistics call what drew
// a frame, and the twins' defines, which the reference compiler checks one by one.
#include <gtest/gtest.h>

#include <string>

#include "show/edge_smoothing.h"
#include "show/glow_variants.h"

// A null variant stands for the plain program, so the first case checks that smoothing works with
// no other defines.
TEST(EdgeSmoothing, EachTwinIsItsVariantWithTheEdgesSmoothed) {
    const struct {
        const char* variant;
        const char* twin;
    } cases[] = {
        {nullptr, glowEdgeSmoothing},
        {glowFilmLook, glowFilmLookSmoothed},
        {glowFilmLookUnbent, glowFilmLookUnbentSmoothed},
        {glowPlainUnbent, glowPlainUnbentSmoothed},
        {glowFilmDirect, glowFilmDirectSmoothed},
        {glowFilmDirectUnbent, glowFilmDirectUnbentSmoothed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withEdgeSmoothing(c.variant), c.twin) << (c.variant ? c.variant : "plain");
}

TEST(EdgeSmoothing, OnlyWhenAskedAndTheSceneHadOneSample) {
    // `one` keeps its defaults, which must therefore count as one sample. The other two change a
    // single field each, so either field alone has to rule smoothing out.
    SceneSampling one, multisampled, larger;
    multisampled.multisample = 4;
    larger.supersample = 2;
    EXPECT_TRUE(edgesSmoothed(true, one));
    EXPECT_FALSE(edgesSmoothed(false, one));
    EXPECT_FALSE(edgesSmoothed(true, multisampled));
    EXPECT_FALSE(edgesSmoothed(true, larger));
}

TEST(EdgeSmoothing, TheStatisticsNameWhatDrewTheFrame) {
    // Multisample 0 and 1 both mean one sample. Otherwise the total is multisample times the side
    // squared: 4x at 2x the side gives 4 * 2 * 2 = 16, and 4x the side alone gives 4 * 4 = 16.
    // Pure multisampling is named by its factor, without a total.
    const struct {
        int multisample, supersample;
        bool smoothed;
        const char* name;
    } cases[] = {
        {0, 1, false, "none"},
        {1, 1, false, "none"},
        {0, 1, true, "edge smoothing"},
        {4, 1, false, "4x multisampling"},
        {2, 1, false, "2x multisampling"},
        {4, 2, false, "16 samples (4x multisampling at 2x the side)"},
        {0, 2, false, "4 samples (drawn at 2x the side)"},
        {0, 4, false, "16 samples (drawn at 4x the side)"},
    };
    for (const auto& c : cases) {
        SceneSampling drawn;
        drawn.multisample = c.multisample;
        drawn.supersample = c.supersample;
        EXPECT_EQ(antialiasingName(drawn, c.smoothed), c.name);
    }
}
