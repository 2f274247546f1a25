// The generated music, decoded the way the show plays it (libmpg123, gapless),
// checked against the show's timeline.
#include <gtest/gtest.h>

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace {

const int kRate = 44100;
const double kShowEnd = 2950000.0 / kRate;  // the last timeline rule, 66.89 s

// makemusic OUT SCORE, run for real.
RunResult makemusic(const std::string& out, const std::string& score) {
    RunOptions options;
    options.timeoutSeconds = 240;  // the whole track is synthesised and encoded
    return runProgram({MAKEMUSIC, out, score}, options);
}

struct Pcm {
    long rate = 0;
    int channels = 0;
    off_t reportedLength = 0;  // mpg123's gapless length in samples
    std::vector<float> left, right;
};

bool decode(const std::string& path, Pcm& pcm) {
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) return false;
    bool ok = mpg123_format_none(mh) == MPG123_OK &&
              mpg123_format(mh, kRate, MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK &&
              mpg123_open(mh, path.c_str()) == MPG123_OK;
    int encoding = 0;
    if (ok) ok = mpg123_getformat(mh, &pcm.rate, &pcm.channels, &encoding) == MPG123_OK;
    if (ok) {
        pcm.reportedLength = mpg123_length(mh);
        std::vector<float> buf(8192);
        for (;;) {
            size_t done = 0;
            int r = mpg123_read(mh, buf.data(), buf.size() * sizeof(float), &done);
            for (size_t i = 0; i + 1 < done / sizeof(float); i += 2) {
                pcm.left.push_back(buf[i]);
                pcm.right.push_back(buf[i + 1]);
            }
            if (r == MPG123_DONE) break;
            if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
                ok = false;
                break;
            }
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return ok;
}

class Music : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pcm_ = new Pcm;
        path_ = new std::string(MUSIC_FILE);
        if (!decode(*path_, *pcm_)) path_->clear();
    }
    static void TearDownTestSuite() {
        delete pcm_;
        delete path_;
    }
    void SetUp() override { ASSERT_FALSE(path_->empty()) << "cannot decode " MUSIC_FILE; }

    static double rms(double from, double to) {
        size_t a = static_cast<size_t>(from * kRate), b = static_cast<size_t>(to * kRate);
        b = std::min(b, pcm_->left.size());
        double sum = 0;
        for (size_t i = a; i < b; ++i)
            sum += pcm_->left[i] * pcm_->left[i] + pcm_->right[i] * pcm_->right[i];
        return b > a ? std::sqrt(sum / (2.0 * (b - a))) : 0;
    }
    static float peak(double from, double to) {
        size_t a = static_cast<size_t>(from * kRate), b = static_cast<size_t>(to * kRate);
        float p = 0;
        for (size_t i = a; i < std::min(b, pcm_->left.size()); ++i)
            p = std::max({p, std::fabs(pcm_->left[i]), std::fabs(pcm_->right[i])});
        return p;
    }

    static Pcm* pcm_;
    static std::string* path_;
};
Pcm* Music::pcm_ = nullptr;
std::string* Music::path_ = nullptr;

TEST_F(Music, StereoAt44100HzAsLongAsTheShow) {
    EXPECT_EQ(pcm_->rate, kRate);
    EXPECT_EQ(pcm_->channels, 2);
    // The show ends on the first tick past its last rule, at most one 20 ms tick after
    // it; the track ends with that tick, so nothing of it goes unheard.
    double seconds = static_cast<double>(pcm_->left.size()) / kRate;
    EXPECT_GE(seconds, kShowEnd);
    EXPECT_LE(seconds, kShowEnd + 0.04);
    // The LAME tag lets the decoder drop the encoder delay and padding: the
    // reported length is the decoded length, so the show's clock (samples
    // played) matches the score's seconds from the first sample on.
    EXPECT_EQ(pcm_->reportedLength, static_cast<off_t>(pcm_->left.size()));
}

// The last chord dies away before the show ends: its last 0.3 s, and anything after it,
// is below -40 dBFS.
TEST_F(Music, DiesAwayByTheEndOfTheShow) {
    const double quiet = std::pow(10.0, -40.0 / 20);
    EXPECT_LT(rms(kShowEnd - 0.3, kShowEnd), quiet);
    EXPECT_LT(peak(kShowEnd - 0.3, 1e9), quiet);
    // ... while the last card still has its chord.
    EXPECT_GT(rms(62.22, 64.0), 0.05);
}

TEST_F(Music, PeakNormalisedWithoutClipping) {
    float p = peak(0, 1e9);
    EXPECT_LT(p, 1.0f);
    EXPECT_GT(p, 0.7f);
    // The tail fades to silence instead of stopping dead.
    EXPECT_LT(peak(static_cast<double>(pcm_->left.size()) / kRate - 0.05, 1e9), 0.05f);
}

// Every place the music is cut to the picture starts with a sound: an onset
// clearly louder than the moment just before it.
TEST_F(Music, OnsetsAtTheShowsCues) {
    const struct {
        const char* what;
        double at;
    } cues[] = {
        {"temple flight", 3.85},
        {"corridor", 7.26},
        {"card 1 (bar 3)", 10.883},
        {"card 2 (bar 5)", 14.506},
        {"card 3", 18.583},
        {"flash", 29.00},
        {"flag scene", 37.30},
        {"greetings", 46.71},
        {"ending", 58.96},
        {"first ending card", 60.02},
        {"second ending card", 61.07},
        {"last card", 62.22},
    };
    for (const auto& c : cues) {
        double before = rms(c.at - 0.12, c.at - 0.01), after = rms(c.at, c.at + 0.12);
        EXPECT_GT(after, 0.05) << c.what << " at " << c.at << " s";
        EXPECT_GT(peak(c.at - 0.01, c.at + 0.1), 0.25f) << c.what << " at " << c.at << " s";
        EXPECT_GT(after, before * 1.1) << c.what << " at " << c.at << " s";
    }
}

// The flash is the big hit: a beat of near silence, then the loudest moment.
TEST_F(Music, BigHitAtTheFlash) {
    double stop = rms(28.6, 28.95), hit = rms(29.0, 29.4);
    EXPECT_GT(hit, 2.0 * stop);
    // The limiter evens out the peaks, so loudness is measured as the RMS of
    // 0.4 s windows: none in the whole track is clearly louder than the hit.
    double loudest = 0;
    for (double t = 0; t + 0.4 < static_cast<double>(pcm_->left.size()) / kRate; t += 0.1)
        loudest = std::max(loudest, rms(t, t + 0.4));
    EXPECT_GT(hit, 0.95 * loudest);
    EXPECT_GT(hit, 1.3 * rms(25.0, 28.5));
}

// Scene 5 stays black until its first card: the ending's big hit waits for the card
// instead of landing on the black.
TEST_F(Music, EndingHitComesWithTheFirstCard) {
    EXPECT_GT(rms(60.02, 60.42), 1.5 * rms(58.96, 59.36));
    EXPECT_GT(rms(60.02, 60.42), 2.0 * rms(59.4, 59.8));
}

TEST_F(Music, SameScoreGivesTheSameBytes) {
    const std::string again = ::testing::TempDir() + "music_again.mp3";
    ASSERT_EQ(makemusic(again, SCORE).status, 0);
    std::string a = readFile(*path_), b = readFile(again);
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == b);
}

// A broken score is refused with the line that is wrong, and no file is left.
TEST(MusicScore, BadScoresAreRefusedWithTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"length 10\nsection a 0 bpm 120\nhit 1 banjo x\n", "line 3: unknown instrument 'banjo'"},
        {"length 10\npattern p 4\nkick x . x\nend\n", "line 3: voice has 3 steps, pattern has 4"},
        {"length 10\npattern p 4\nbass H2 . . .\nend\n", "line 3: bad step 'H2'"},
        {"length 10\npattern p 2\nbass . -\nend\n", "line 3: '-' with no note before it"},
        {"length 10\nplay 1 p\n", "line 2: play before any section"},
        {"section a 0 bpm 120\n", "no 'length' given"},
        {"length 10\npattern p 4\nkick x . . .\n", "pattern without 'end'"},
        {"length 10\nsection a 0 bpm 120\nplay 1 nothing\n", "line 3: unknown pattern 'nothing'"},
        {"length 1e9\n", "line 1: length SECONDS"},
        {"length 10\nmix kick gain 99\n", "line 2: bad mix setting 'gain 99'"},
        {"length 10\nfade 9 8\n", "line 2: fade FROM TO with FROM < TO"},
        {"length 10\nfade 8 11\nhit 1 kick x\n", "the fade ends after the track"},
    };
    const std::string dir = ::testing::TempDir();
    for (const auto& c : cases) {
        std::string score = dir + "bad_score.txt", out = dir + "bad.mp3";
        writeFile(score, std::string(c.text));
        std::remove(out.c_str());
        const RunResult run = makemusic(out, score);
        EXPECT_NE(run.status, 0) << c.text;
        EXPECT_NE(run.all().find(c.message), std::string::npos) << run.all();
        EXPECT_TRUE(readFile(out).empty()) << c.text;
    }
    EXPECT_NE(makemusic(dir + "bad.mp3", dir + "no_such_score.txt").status, 0);
}

TEST(MusicScore, SilenceIsRefused) {
    const std::string dir = ::testing::TempDir(), score = dir + "silent.txt";
    writeFile(score, std::string("length 2\n"));
    EXPECT_NE(makemusic(dir + "silent.mp3", score).status, 0);
}

}  // namespace
