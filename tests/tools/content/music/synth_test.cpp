// The synthesiser's voices and the score reader's timing, without the encoder.
#include <gtest/gtest.h>

#include "score.h"
#include "synth.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

const int kRate = 44100;

music::Stereo renderText(const std::string& text) {
    music::Score score;
    std::string error;
    EXPECT_TRUE(music::parseScore(text, score, error)) << error;
    return music::render(score, kRate);
}

// Pitch by autocorrelation over [from, to) seconds, searched within a fifth
// of `expected`, refined by a parabola through the best lag.
double pitchOf(const std::vector<float>& x, double from, double to, double expected) {
    size_t a = static_cast<size_t>(from * kRate), n = static_cast<size_t>((to - from) * kRate);
    int lo = static_cast<int>(kRate / (expected * 1.5)),
        hi = static_cast<int>(kRate / (expected / 1.5));
    std::vector<double> r(hi + 2, 0.0);
    for (int lag = lo - 1; lag <= hi + 1; ++lag)
        for (size_t i = 0; i < n; ++i) r[lag] += static_cast<double>(x[a + i]) * x[a + i + lag];
    int best = lo;
    for (int lag = lo; lag <= hi; ++lag)
        if (r[lag] > r[best]) best = lag;
    double den = r[best - 1] - 2 * r[best] + r[best + 1];
    double shift = den != 0 ? 0.5 * (r[best - 1] - r[best + 1]) / den : 0;
    return kRate / (best + shift);
}

double centsBetween(double f, double g) { return 1200 * std::log2(f / g); }

// Every pitched voice plays in tune: a one-second A3 (220 Hz) and A4, their
// vibratos averaging out over half a second.
TEST(Synth, PitchedVoicesAreInTune) {
    for (const char* voice : {"bass", "pad", "stab", "pluck", "lead", "flute"}) {
        for (const char* note : {"A3", "A4"}) {
            double expected = note[1] == '3' ? 220.0 : 440.0;
            music::Stereo s =
                renderText(std::string("length 2\nhit 0.1 ") + voice + " " + note + " 1 1\n");
            double f = pitchOf(s.left, 0.4, 0.9, expected);
            EXPECT_LT(std::fabs(centsBetween(f, expected)), 8.0)
                << voice << " " << note << " sounds at " << f << " Hz";
        }
    }
}

// Bars and steps land where the tempo puts them: at 120 bpm a bar is 2 s and
// a sixteenth 0.125 s, counted from the section's start.
TEST(Synth, PatternStepsLandOnTheGrid) {
    music::Score score;
    std::string error;
    ASSERT_TRUE(
        music::parseScore("length 10\n"
                          "pattern p 16\n"
                          "kick X . . . | x . . . | . . . . | . . o .\n"
                          "bass A1 - - . | . . . . | . . . . | . . . .\n"
                          "end\n"
                          "section s 1.5 bpm 120\n"
                          "play 2 p x2\n"
                          "stop 5.99 6.01 kick\n",
                          score, error))
        << error;
    std::vector<double> kicks, bass;
    for (const music::Event& e : score.events) {
        if (e.instrument == music::Kick) kicks.push_back(e.time);
        if (e.instrument == music::Bass) {
            bass.push_back(e.time);
            EXPECT_DOUBLE_EQ(e.duration, 0.375);
            EXPECT_FLOAT_EQ(e.pitch, 33);  // A1
        }
    }
    // Bar 2 starts at 3.5 s; the pattern repeats from 5.5 s; the stop drops 6.0.
    EXPECT_EQ(kicks, (std::vector<double>{3.5, 4.0, 5.25, 5.5, 7.25}));
    EXPECT_EQ(bass, (std::vector<double>{3.5, 5.5}));
}

TEST(Synth, SameScoreSameSamples) {
    const char* text = "length 1\nhit 0.1 snare x\nhit 0.2 crash x\nhit 0.3 pluck E4\n";
    music::Stereo a = renderText(text), b = renderText(text);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(Synth, LimiterHoldsTheCeilingAndKeepsQuietPartsLevel) {
    music::Stereo s;
    for (int i = 0; i < kRate; ++i) {
        float quiet = 0.1f * std::sin(i * 0.05f),
              loud = i > kRate / 2 && i < kRate / 2 + 200 ? 1.0f : 0.0f;
        s.left.push_back(quiet + loud);
        s.right.push_back(quiet - loud);
    }
    music::limit(s, kRate, 2.0f);
    float top = 0;
    for (size_t i = 0; i < s.left.size(); ++i)
        top = std::max({top, std::fabs(s.left[i]), std::fabs(s.right[i])});
    EXPECT_LE(top, 1.0001f);
    EXPECT_GT(top, 0.95f);
    // Well before the burst the quiet tone is lifted by the full drive.
    EXPECT_NEAR(s.left[kRate / 4], 2.0f * 0.1f * std::sin(kRate / 4 * 0.05f), 1e-4f);
}

}  // namespace
