// End-to-end tests of the show: frames rendered by `kordalvimmer --render DIR --at ...` on
// the real data, checked for what each scene must make visible, and a real-time run of
// the whole show on the X display the tests run under.
//
// Frames are compared by measured properties (means, regions, differences), never by
// exact bytes: the pictures are generated data and the rasteriser may change.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/files.h"
#include "support/process.h"

static const std::string showBinary = KV_SHOW_BINARY;
// The build's own data, unless KV_DATA_DIR names another directory.
static const std::string dataDir =
    getenv("KV_DATA_DIR") && *getenv("KV_DATA_DIR") ? getenv("KV_DATA_DIR") : KV_DATA_DIR;
static const std::string workDir = KV_WORK_DIR;

static bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
static bool haveData() {
    return fileExists(dataDir + "/data.avfs") && fileExists(dataDir + "/music.mp3");
}

static RunResult runFor(const std::vector<std::string>& argv, double seconds,
                        std::function<void()> poll = nullptr) {
    RunOptions options;
    options.timeoutSeconds = seconds;
    options.poll = poll;
    return runProgram(argv, options);
}

// Rows are counted from the top. The bars cover about rows 0..154 and 594..767; the
// picture band lies between them.
static const Region topBar{0, 0, 1024, 150};
static const Region bottomBar{0, 600, 1024, 768};
static const Region band{0, 160, 1024, 590};
static const Region bandLeft{0, 160, 512, 590};
static const Region bandRight{512, 160, 1024, 590};
static const Region bandCentre{312, 275, 712, 475};
// Corners of the band, where the frame picture darkens the picture.
static const Region cornerRegions[4] = {
    {0, 160, 48, 200}, {976, 160, 1024, 200}, {0, 550, 48, 590}, {976, 550, 1024, 590}};

static double cornerLuma(const Image& image) {
    double sum = 0;
    for (const Region& r : cornerRegions) sum += meanLuma(image, r);
    return sum / 4;
}

// How many lines of `text` say that the show draws on a software rasteriser.
static int rasteriserNotices(const std::string& text) {
    return countOf(text, ", a software rasteriser: ");
}

// ---- the frames -----------------------------------------------------------------------
// Show times chosen from the timeline's rules: each lies well inside its scene and phase,
// away from fades unless the fade is what is tested. Pairs 20 ms apart are one tick apart.
struct Shot {
    const char* name;
    double time;
};
static const Shot shots[] = {
    {"scene1", 2.5},         {"scene1_next", 2.52},
    {"scene2", 6.0},         {"scene3_phase0", 9.0},
    {"scene3_intro1", 13.3}, {"scene3_intro2", 17.2},
    {"scene3_intro3", 21.2}, {"before_flash", 28.8},
    {"flash", 29.1},         {"camera02", 30.6},
    {"after_flash", 33.0},   {"graded", 35.5},
    {"scene4_phase1", 41.0}, {"scene4_phase1_next", 41.02},
    {"scene4_phase2", 52.0}, {"scene4_phase2_next", 52.02},
    {"scene5_phase0", 59.5}, {"scene5_phase0_next", 59.52},
    {"scene5_br1", 60.5},    {"scene5_br2", 61.6},
    {"scene5_br3", 64.0},
};

class ShowFrames : public ::testing::Test {
protected:
    static std::map<std::string, Image> frames;
    static std::string renderLog;

    static void SetUpTestSuite() {
        if (!haveData()) return;
        std::string dir = workDir + "/frames";
        std::string times;
        for (const Shot& s : shots) {
            char t[32];
            snprintf(t, sizeof t, "%s%.3f", times.empty() ? "" : ",", s.time);
            times += t;
        }
        const RunResult run = runFor(
            {showBinary, "--render", dir, "--at", times, "--data", dataDir, "--classic"}, 240);
        renderLog = run.all();
        if (run.status != 0) return;
        for (const Shot& s : shots) {
            char name[64];
            snprintf(name, sizeof name, "/at_%.3f.png", s.time);
            frames[s.name] = readPng(dir + name);
        }
    }

    void SetUp() override {
        if (!haveData())
            GTEST_SKIP() << "no data.avfs / music.mp3 in " << dataDir << " (build with KV_DATA=ON)";
        ASSERT_EQ(frames.size(), sizeof shots / sizeof shots[0]) << "the render failed:\n"
                                                                 << renderLog;
        for (auto& f : frames) {
            ASSERT_EQ(f.second.width, 1024) << f.first;
            ASSERT_EQ(f.second.height, 768) << f.first;
        }
    }

    static const Image& frame(const char* name) { return frames.at(name); }
};
std::map<std::string, Image> ShowFrames::frames;
std::string ShowFrames::renderLog;

// A render is no place to tell the viewer about the rasteriser (llvmpipe here).
TEST_F(ShowFrames, RenderNamesNoRasteriser) { EXPECT_EQ(rasteriserNotices(renderLog), 0); }

TEST_F(ShowFrames, LetterboxBarsAreBlackInEveryFrame) {
    for (auto& f : frames) {
        EXPECT_EQ(maxChannel(f.second, topBar), 0) << f.first;
        EXPECT_EQ(maxChannel(f.second, bottomBar), 0) << f.first;
    }
}

// The band starts and ends where the bars do: with the bars' edges at slopes 0.5 and
// -5.5/12 under the 80 degree view, rows 155 to 593 (top first) carry the picture. Even
// the empty scene shows grain up to those edges.
TEST_F(ShowFrames, PictureBandRunsBetweenTheBars) {
    for (auto& f : frames) {
        int first = -1, last = -1;
        for (int y = 0; y < 768; ++y) {
            if (maxChannel(f.second, {0, y, 1024, y + 1}) > 0) {
                if (first < 0) first = y;
                last = y;
            }
        }
        EXPECT_GE(first, 153) << f.first;
        EXPECT_LE(first, 157) << f.first;
        EXPECT_GE(last, 591) << f.first;
        EXPECT_LE(last, 595) << f.first;
    }
}

TEST_F(ShowFrames, OpeningCardIsShown) {
    const Image& card = frame("scene1");
    const Image& black = frame("scene5_phase0");
    // The card is a picture, not the dark film veil of an empty scene.
    EXPECT_GT(meanLuma(card, band), meanLuma(black, band) + 20);
    // It does not change from frame to frame: only the film look does, so two frames
    // of scene 1 are far closer than scene 1 and any other scene.
    double same = meanAbsDiff(card, frame("scene1_next"), band);
    EXPECT_LT(same, 0.5 * meanAbsDiff(card, frame("scene2"), band));
    EXPECT_LT(same, 0.5 * meanAbsDiff(card, frame("scene5_br1"), band));
}

// Grain is new every tick: between two frames one tick apart every texel changes on its
// own, which shows as fine texture in their difference. Scene 4 changes only where
// something moves. The frame picture darkens the corners of every other scene.
TEST_F(ShowFrames, Scene4HasNoFilmLook) {
    double card = changeGrain(frame("scene1"), frame("scene1_next"), bandCentre);
    double empty = changeGrain(frame("scene5_phase0"), frame("scene5_phase0_next"), bandCentre);
    EXPECT_GT(card, 1.5);
    EXPECT_GT(empty, 1.5);
    struct Pair {
        const char *first, *second;
    } clean[] = {{"scene4_phase1", "scene4_phase1_next"}, {"scene4_phase2", "scene4_phase2_next"}};
    for (const Pair& p : clean)
        EXPECT_LT(changeGrain(frame(p.first), frame(p.second), bandCentre),
                  0.6 * std::min(card, empty))
            << p.first;
    // Under the flag the corners are as bright as the middle; elsewhere they are dark.
    for (const char* name : {"scene4_phase1", "scene4_phase2"}) {
        const Image& f = frame(name);
        EXPECT_GT(cornerLuma(f), 0.7 * meanLuma(f, bandCentre)) << name;
    }
}

TEST_F(ShowFrames, FramePictureDarkensTheCornersOutsideScene4) {
    for (const char* name : {"scene1", "scene2", "scene3_phase0", "scene3_intro2", "flash",
                             "scene5_phase0", "scene5_br1", "scene5_br3"}) {
        const Image& f = frame(name);
        EXPECT_LT(cornerLuma(f), 0.25 * meanLuma(f, bandCentre)) << name;
    }
}

// Scene 5 starts with an empty scene: only the grain veil and a dust speck at a tenth of
// its brightness reach the band. The ending cards have bright lettering.
TEST_F(ShowFrames, Scene5StartsBlack) {
    const Image& empty = frame("scene5_phase0");
    EXPECT_LT(meanLuma(empty, band), 12.0);
    EXPECT_LT(maxChannel(empty, band), 80);
    for (const char* name : {"scene5_br1", "scene5_br2", "scene5_br3"}) {
        EXPECT_GT(maxChannel(frame(name), bandCentre), 150) << name;
        EXPECT_GT(meanLuma(frame(name), bandCentre), meanLuma(empty, bandCentre) + 10) << name;
    }
    // One card after the other: each differs from the one before.
    EXPECT_GT(meanAbsDiff(frame("scene5_br1"), frame("scene5_br2"), bandCentre), 5.0);
    EXPECT_GT(meanAbsDiff(frame("scene5_br2"), frame("scene5_br3"), bandCentre), 5.0);
}

static bool burntWhite(int red, int green, int blue) {
    return 0.299 * red + 0.587 * green + 0.114 * blue >= 235;
}

// The flash begins with the first tick past 29.0 s and burns the picture towards white;
// it falls back fast enough for the Camera02 shot (cut at 30.28 s) to read through it,
// and the corridor is a graded picture again, not a clipped one, before the scene fades.
TEST_F(ShowFrames, FlashIsBrighterThanTheFramesAroundIt) {
    double flash = meanLuma(frame("flash"), bandCentre);
    EXPECT_GT(flash, meanLuma(frame("before_flash"), bandCentre) + 60);
    EXPECT_GT(flash, meanLuma(frame("scene3_phase0"), bandCentre) + 60);
    const double area = (band.x1 - band.x0) * (band.y1 - band.y0);
    EXPECT_GT(countPixels(frame("flash"), bandCentre, burntWhite),
              0.5 * (bandCentre.x1 - bandCentre.x0) * (bandCentre.y1 - bandCentre.y0));
    EXPECT_LT(countPixels(frame("camera02"), band, burntWhite), 0.5 * area);
    EXPECT_GT(meanLuma(frame("camera02"), bandCentre),
              meanLuma(frame("after_flash"), bandCentre) + 10)
        << "still falling back from the flash";
    EXPECT_LT(countPixels(frame("graded"), band, burntWhite), 0.02 * area);
    EXPECT_GT(meanLuma(frame("graded"), bandCentre), 40);
}

// The intro cards are set in warm gold lettering, a colour the corridor hardly has.
// Cards 1 and 3 sit right of the axis, card 2 left.
static bool gold(int red, int green, int blue) {
    return red > 190 && green > 120 && blue < 90 && red - blue > 120;
}
TEST_F(ShowFrames, IntroCardsAppearOnTheirSides) {
    const Image& corridor = frame("scene3_phase0");
    long corridorGold = countPixels(corridor, band, gold);
    struct Case {
        const char* name;
        bool right;
    } cases[] = {{"scene3_intro1", true}, {"scene3_intro2", false}, {"scene3_intro3", true}};
    long leastCard = -1;
    for (const Case& c : cases) {
        const Image& f = frame(c.name);
        long cardSide = countPixels(f, c.right ? bandRight : bandLeft, gold);
        long otherSide = countPixels(f, c.right ? bandLeft : bandRight, gold);
        EXPECT_GT(cardSide, 10 * (otherSide + 1)) << c.name;
        EXPECT_GT(cardSide, 5 * (corridorGold + 1)) << c.name;
        leastCard = leastCard < 0 ? cardSide : std::min(leastCard, cardSide);
    }
    // Phase 4 shows the corridor alone again: by then the walk has come close enough to
    // the bronze gong for it to add some gold of its own, far less than a card's lettering.
    EXPECT_LT(countPixels(frame("before_flash"), band, gold), leastCard / 3);
}

// ---- options of the offline renderer ------------------------------------------------------

// ---- the GLES 3 layer -------------------------------------------------------------------
// The same instants drawn through the GLES 3 layer on an ES 3.0 context (--gles): the
// rasteriser is the same, so what differs is the layer's arithmetic (matrices, the normal
// matrix, lights handed over as uniforms, its own mipmaps) and nothing a viewer would see.
static std::map<std::string, Image> renderShots(const std::string& dir,
                                                const std::vector<std::string>& extra,
                                                std::string* log) {
    std::string times;
    for (const Shot& s : shots) {
        char t[32];
        snprintf(t, sizeof t, "%s%.3f", times.empty() ? "" : ",", s.time);
        times += t;
    }
    std::vector<std::string> argv = {showBinary, "--render", dir, "--at", times, "--data", dataDir};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const RunResult run = runFor(argv, 240);
    *log = run.all();
    std::map<std::string, Image> frames;
    if (run.status != 0) return frames;
    for (const Shot& s : shots) {
        char name[64];
        snprintf(name, sizeof name, "/at_%.3f.png", s.time);
        frames[s.name] = readPng(dir + name);
    }
    return frames;
}

TEST(GlesFrames, EveryInstantMatchesTheClassicRendererWithin45dB) {
    if (!haveData())
        GTEST_SKIP() << "no data.avfs / music.mp3 in " << dataDir << " (build with KV_DATA=ON)";
    std::string classicLog, glesLog;
    auto classic = renderShots(workDir + "/gles-classic", {}, &classicLog);
    auto gles = renderShots(workDir + "/gles-layer", {"--gles"}, &glesLog);
    ASSERT_EQ(classic.size(), sizeof shots / sizeof shots[0]) << classicLog;
    ASSERT_EQ(gles.size(), classic.size()) << glesLog;
    for (const Shot& s : shots) {
        const Image& a = classic.at(s.name);
        const Image& b = gles.at(s.name);
        ASSERT_FALSE(a.empty() || b.empty()) << s.name;
        ASSERT_EQ(a.width, b.width) << s.name;
        ASSERT_EQ(a.height, b.height) << s.name;
        EXPECT_GE(psnr(a, b, Region{0, 0, a.width, a.height}), 45.0)
            << s.name << " at " << s.time << " s";
    }
}

class RenderOptions : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveData()) GTEST_SKIP() << "no data.avfs / music.mp3 in " << dataDir;
    }
};

TEST_F(RenderOptions, StretchOfFramesIsNumberedFromZero) {
    std::string dir = workDir + "/stretch";
    const RunResult run = runFor({showBinary, "--render", dir, "--from", "40", "--to", "40.1",
                                  "--fps", "50", "--data", dataDir, "--classic"},
                                 120);
    ASSERT_EQ(run.status, 0) << run.all();
    for (int i = 0; i < 5; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/frame%05d.png", i);
        Image f = readPng(dir + name);
        EXPECT_EQ(f.width, 1024) << name;
        EXPECT_EQ(f.height, 768) << name;
    }
    EXPECT_FALSE(fileExists(dir + "/frame00005.png"));
    EXPECT_NE(run.all().find("render: 5/5 frames"), std::string::npos) << run.all();
}

// A scene model shows the pose its previous draw evaluated, so a still drawn on its own
// must match the frame a stretch (and the video) shows at that instant: the flythrough
// at full speed and the corridor walk. The grain and the dust speck move with the ticks,
// not with the frames drawn, so the two are the same pixel for pixel, with --classic and
// without.
TEST_F(RenderOptions, StillEqualsTheSameInstantOfAStretch) {
    for (const bool classic : {true, false}) {
        const char* mode = classic ? "--classic" : "--crop";
        const char* modeValue = classic ? nullptr : "band";
        for (const char* at : {"6.24", "13.0"}) {
            SCOPED_TRACE(std::string(at) + (classic ? " classic" : ""));
            std::string still = workDir + "/still-" + at + mode,
                        stretch = workDir + "/stretch-" + at + mode;
            std::vector<std::string> stillArgs = {showBinary, "--render", still,   "--at",
                                                  at,         "--data",   dataDir, mode};
            if (modeValue) stillArgs.push_back(modeValue);
            const RunResult one = runFor(stillArgs, 120);
            ASSERT_EQ(one.status, 0) << one.all();
            char from[32], to[32];
            snprintf(from, sizeof from, "%.2f", atof(at) - 0.06);
            snprintf(to, sizeof to, "%.3f", atof(at) + 0.001);
            std::vector<std::string> runArgs = {showBinary, "--render", stretch, "--from",
                                                from,       "--to",     to,      "--fps",
                                                "50",       "--data",   dataDir, mode};
            if (modeValue) runArgs.push_back(modeValue);
            const RunResult run = runFor(runArgs, 120);
            ASSERT_EQ(run.status, 0) << run.all();
            char name[32];
            snprintf(name, sizeof name, "/at_%.3f.png", atof(at));
            Image alone = readPng(still + name);
            Image inStretch = readPng(stretch + "/frame00003.png"),
                  before = readPng(stretch + "/frame00002.png");
            ASSERT_FALSE(alone.empty() || inStretch.empty() || before.empty());
            EXPECT_EQ(alone.width, inStretch.width);
            EXPECT_TRUE(alone.rgb == inStretch.rgb) << "the still differs from the stretch";
            EXPECT_FALSE(alone.rgb == before.rgb) << "the frame before is another";
        }
    }
}

TEST_F(RenderOptions, VideoCarriesPictureAndMusic) {
    std::string out = workDir + "/stretch.mkv";
    remove(out.c_str());
    const RunResult run = runFor({showBinary, "--render", out, "--from", "60", "--to", "61",
                                  "--fps", "25", "--data", dataDir, "--classic"},
                                 120);
    ASSERT_EQ(run.status, 0) << run.all();
    const RunResult probe = runFor(
        {"/usr/bin/ffprobe", "-v", "error", "-show_entries",
         "stream=codec_type,width,height,nb_read_frames", "-count_frames", "-of", "csv=p=0", out},
        60);
    ASSERT_EQ(probe.status, 0) << probe.all();
    std::string streams = probe.all();
    EXPECT_NE(streams.find("video,1024,768,25"), std::string::npos) << streams;
    EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
}

// What video sites ask of an upload: H.264 High in 4:2:0 tagged BT.709, a closed GOP of
// half the frame rate with at most 2 B-frames in a row, AAC at 48 kHz, the index before
// the data; with --crop band, the band alone at the width asked for, both sides even.
TEST_F(RenderOptions, VideoIsMadeForUpload) {
    std::string out = workDir + "/upload.mp4";
    remove(out.c_str());
    const RunResult run = runFor({showBinary, "--render", out, "--from", "41", "--to", "41.6",
                                  "--size", "1280x720", "--crop", "band", "--samples", "1",
                                  "--data", dataDir},
                                 120);
    ASSERT_EQ(run.status, 0) << run.all();
    const RunResult probe = runFor(
        {"/usr/bin/ffprobe", "-v", "error", "-show_entries",
         "stream=codec_name,profile,pix_fmt,width,height,color_space,color_transfer,"
         "color_primaries,sample_rate",
         "-of", "csv=p=0", out},
        60);
    ASSERT_EQ(probe.status, 0) << probe.all();
    EXPECT_NE(probe.out.find("h264,High,1280,550,yuv420p,bt709,bt709,bt709"), std::string::npos)
        << probe.out;
    EXPECT_NE(probe.out.find("aac,LC,48000"), std::string::npos) << probe.out;
    // The picture types in display order: a key frame every 30 of the 36 frames (the
    // encoder may add one at a cut, never leave one out), never three B-frames running.
    const RunResult frames =
        runFor({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                "frame=pict_type,key_frame", "-of", "csv=p=0", out},
               60);
    ASSERT_EQ(frames.status, 0) << frames.all();
    std::string types;
    std::vector<int> keys;
    for (size_t start = 0; start < frames.out.size();) {
        size_t end = frames.out.find('\n', start);
        if (end == std::string::npos) end = frames.out.size();
        const std::string line = frames.out.substr(start, end - start);  // "1,I"
        start = end + 1;
        if (line.size() < 3) continue;
        if (line[0] == '1') keys.push_back((int)types.size());
        types += line[2];
    }
    ASSERT_EQ(types.size(), 36u) << frames.out;
    EXPECT_EQ(types.find("BBB"), std::string::npos) << types;
    EXPECT_NE(std::find(keys.begin(), keys.end(), 0), keys.end()) << types;
    EXPECT_NE(std::find(keys.begin(), keys.end(), 30), keys.end()) << types;
    for (size_t k = 1; k < keys.size(); ++k) EXPECT_LE(keys[k] - keys[k - 1], 30) << types;
    // x264 writes its settings into the stream: a closed GOP, 30 frames at most.
    const std::vector<uint8_t> bytes = readBytes(out);
    const std::string head(bytes.begin(), bytes.end());
    EXPECT_NE(head.find("open_gop=0"), std::string::npos);
    EXPECT_NE(head.find(" keyint=30 "), std::string::npos);
    const size_t moov = head.find("moov"), mdat = head.find("mdat");
    ASSERT_NE(moov, std::string::npos);
    ASSERT_NE(mdat, std::string::npos);
    EXPECT_LT(moov, mdat) << "the index comes first";
}

// Video sites and viewers expect 60 frames a second; --classic keeps one frame a tick.
TEST_F(RenderOptions, VideosDefaultTo60FramesASecondAndClassicTo50) {
    struct Case {
        bool classic;
        const char* rate;
        int frames;
    } cases[] = {{false, "60/1", 30}, {true, "50/1", 25}};
    for (const Case& c : cases) {
        std::string out = workDir + (c.classic ? "/classic.mkv" : "/default.mkv");
        remove(out.c_str());
        std::vector<std::string> args = {showBinary, "--render", out,      "--from", "20",
                                         "--to",     "20.5",     "--data", dataDir};
        if (c.classic) args.push_back("--classic");
        const RunResult run = runFor(args, 120);
        ASSERT_EQ(run.status, 0) << run.all();
        const RunResult probe =
            runFor({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                    "stream=r_frame_rate,nb_read_frames", "-count_frames", "-of", "csv=p=0", out},
                   60);
        ASSERT_EQ(probe.status, 0) << probe.all();
        EXPECT_NE(probe.all().find(std::string(c.rate) + "," + std::to_string(c.frames)),
                  std::string::npos)
            << probe.all();
    }
}

// --motion-blur 4 at 60 frames a second: the frame at 40 s is the average of the four
// sharp frames at the times its shutter spreads over half of the 1/60 s interval, centred
// on 40 s (scene 4 has neither grain nor dust: the sharp frames alone make the picture).
TEST_F(RenderOptions, MotionBlurAveragesSubFramesOverHalfTheFrameInterval) {
    const std::string sharp = workDir + "/blur-sharp", blurred = workDir + "/blur";
    const RunResult subFrames =
        runFor({showBinary, "--render", sharp, "--at",
                "39.996875,39.99895833333333,40.00104166666667,40.003125,40", "--data", dataDir,
                "--size", "1024x768"},
               120);
    ASSERT_EQ(subFrames.status, 0) << subFrames.all();
    const RunResult run = runFor({showBinary, "--render", blurred, "--from", "40", "--to", "40.001",
                                  "--motion-blur", "4", "--data", dataDir, "--size", "1024x768"},
                                 120);
    ASSERT_EQ(run.status, 0) << run.all();
    const Image frame = readPng(blurred + "/frame00000.png");
    const Image still = readPng(sharp + "/at_40.000.png");
    std::vector<Image> parts;
    for (const char* name : {"39.997", "39.999", "40.001", "40.003"})
        parts.push_back(readPng(sharp + "/at_" + name + ".png"));
    ASSERT_FALSE(frame.empty() || still.empty());
    int worst = 0;
    for (size_t i = 0; i < frame.rgb.size(); ++i) {
        int sum = 0;
        for (const Image& p : parts) sum += p.rgb[i];
        worst = std::max(worst, std::abs(frame.rgb[i] - (sum + 2) / 4));
    }
    EXPECT_LE(worst, 1);
    // The sub-frames differ: the flag and the credits move within the shutter.
    EXPECT_GT(meanAbsDiff(parts.front(), parts.back(), band), 1.0);
    EXPECT_GT(meanAbsDiff(frame, still, band), 0.3);
}

struct Refusal {
    std::vector<std::string> arguments;
    const char* message;
};
TEST_F(RenderOptions, BadRequestsFailWithAReason) {
    std::string dir = workDir + "/refused";
    const Refusal cases[] = {
        {{"--render", dir, "--at", "70", "--data", dataDir}, "the show has ended"},
        // Classic frames count the ticks up to their time: one far past the end is refused
        // at the end, not counted up to.
        {{"--render", dir, "--at", "1e15", "--classic", "--data", dataDir}, "the show has ended"},
        {{"--render", dir + ".mp4", "--at", "2", "--data", dataDir}, "--at writes PNG files"},
        {{"--render", dir, "--at", "2", "--data", workDir + "/no-such-dir"}, "not found"},
        {{"--render", dir, "--at", "2,x", "--data", dataDir}, "unusable value for --at"},
        // ffmpeg cannot write there: its failure comes back in words.
        {{"--render", workDir + "/no-such-dir/x.mkv", "--from", "60", "--to", "60.2", "--data",
          dataDir},
         "ffmpeg exited with status"},
    };
    for (const Refusal& c : cases) {
        std::vector<std::string> argv{showBinary};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const RunResult run = runFor(argv, 120);
        EXPECT_GT(run.status, 0) << c.message;
        EXPECT_NE(run.all().find(c.message), std::string::npos) << run.all();
    }
}

TEST_F(RenderOptions, VideoWithoutFfmpegIsRefusedBeforeRendering) {
    TempDir emptyDir("kv-empty-path");
    RunOptions options;
    options.timeoutSeconds = 60;
    options.environment = {"PATH=" + emptyDir.path()};
    const RunResult run =
        runProgram({showBinary, "--render", workDir + "/x.mp4", "--data", dataDir}, options);
    EXPECT_EQ(run.status, 1);
    std::string text = run.all();
    EXPECT_NE(text.find("needs the ffmpeg command"), std::string::npos) << text;
    EXPECT_EQ(text.find("render: "), std::string::npos) << "frames were drawn:\n" << text;
}

// ---- interrupts and damaged data -----------------------------------------------------------

static long fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

// A whole-show render stopped by a signal once frames are flowing: the status says which
// signal, the frames written stay whole, a video is finished with exactly those frames.
TEST(Interrupts, SignalsStopARenderAndKeepWhatWasWritten) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    const struct {
        int signal;
        const char* name;
        bool video;
    } cases[] = {
        {SIGTERM, "SIGTERM", false}, {SIGINT, "SIGINT", false}, {SIGTERM, "SIGTERM", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.video ? " video" : " frames"));
        TempDir dir("kv-interrupt");
        const std::string out = c.video ? dir / "show.mkv" : dir / "frames";
        int pid = 0;
        bool sent = false;
        RunOptions options;
        options.timeoutSeconds = 240;
        options.childPid = &pid;
        options.poll = [&] {
            if (sent || pid <= 0) return;
            const bool flowing = c.video ? fileSize(out) > 0 : fileExists(out + "/frame00002.png");
            if (flowing) sent = kill(pid, c.signal) == 0;
        };
        const RunResult run = runProgram(
            {showBinary, "--render", out, "--fps", "25", "--data", dataDir, "--quiet", "--classic"},
            options);
        ASSERT_TRUE(sent) << run.all();
        EXPECT_EQ(run.status, 128 + c.signal) << run.err;
        std::smatch m;
        const std::regex said(std::string("kordalvimmer: interrupted by ") + c.name +
                              " after ([0-9]+) frames; (.*)\n");
        ASSERT_TRUE(std::regex_search(run.err, m, said)) << run.err;
        const long frames = std::stol(m[1]);
        EXPECT_GE(frames, 3);
        EXPECT_LT(frames, 1600) << "it stopped at once, not at the end of the show";
        expectStoppedRenderKept(out, c.video, frames, m[2].str());
    }
}

// An archive cut short: the render draws what it can, names every damaged entry on stderr,
// keeps its frames and ends with 1; --quiet leaves stdout empty.
TEST(DamagedData, EachDamageIsNamedAndTheRenderEndsWithOne) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    TempDir dir("kv-damaged");
    const std::string data = dir / "data";
    mkdir(data.c_str(), 0755);
    std::vector<uint8_t> archive = readBytes(dataDir + "/data.avfs");
    ASSERT_GT(archive.size(), 1000u);
    archive.resize(archive.size() * 6 / 10);
    ASSERT_TRUE(writeFile(data + "/data.avfs", archive));
    ASSERT_EQ(symlink((dataDir + "/music.mp3").c_str(), (data + "/music.mp3").c_str()), 0);

    const RunResult run = runFor({showBinary, "--render", dir / "frames", "--at", "2.5,60.5",
                                  "--data", data, "--quiet", "--classic"},
                                 120);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("kordalvimmer: " + data + "/data.avfs is damaged: entry "),
              std::string::npos)
        << run.err;
    // However many entries are looked up past the cut, the archive is named once.
    const std::string cutLine = "/data.avfs is damaged: ";
    size_t named = 0;
    for (size_t at = run.err.find(cutLine); at != std::string::npos;
         at = run.err.find(cutLine, at + 1))
        ++named;
    EXPECT_EQ(named, 1u) << run.err;
    for (const char* frame : {"/at_2.500.png", "/at_60.500.png"})
        EXPECT_EQ(readPng(dir / "frames" + frame).width, 1024) << frame << " stays";

    // The same data whole: status 0, nothing on stderr but the render's own lines.
    const RunResult good = runFor(
        {showBinary, "--render", dir / "good", "--at", "2.5", "--data", dataDir, "--quiet"}, 120);
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.err.find("kordalvimmer:"), std::string::npos) << good.err;
}

// ---- any size ----------------------------------------------------------------------------
// The same instants at other sizes: the band between the bars fitted whole, centred, its
// aspect kept, black around it, showing what the 1024-wide band shows.
static const double bandAspect = 1024.0 / (612.82 - 174.25);

class ShowSizes : public ::testing::Test {
protected:
    struct Size {
        int width, height;
    };
    static constexpr Size sizes[3] = {{1024, 768}, {1920, 1080}, {2560, 1440}};
    static std::map<std::string, Image> frames;  // "WxH/shot"
    static std::string renderLog;

    static std::string key(const Size& size, const char* shot) {
        return std::to_string(size.width) + "x" + std::to_string(size.height) + "/" + shot;
    }
    static void SetUpTestSuite() {
        if (!haveData()) return;
        std::string times;
        for (const Shot& s : shots) {
            char t[32];
            snprintf(t, sizeof t, "%s%.3f", times.empty() ? "" : ",", s.time);
            times += t;
        }
        for (const Size& size : sizes) {
            const std::string dir = workDir + "/sizes/" + key(size, "");
            const std::string wxh = std::to_string(size.width) + "x" + std::to_string(size.height);
            // 1920x1080 is the default size.
            std::vector<std::string> args = {showBinary, "--render", dir,    "--at",
                                             times,      "--data",   dataDir};
            if (size.width != 1920) args.insert(args.end(), {"--size", wxh});
            const RunResult run = runFor(args, 600);
            renderLog += run.all();
            if (run.status != 0) return;
            for (const Shot& s : shots) {
                char name[64];
                snprintf(name, sizeof name, "at_%.3f.png", s.time);
                frames[key(size, s.name)] = readPng(dir + name);
            }
        }
    }
    void SetUp() override {
        if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
        ASSERT_EQ(frames.size(), 3 * (sizeof shots / sizeof shots[0])) << renderLog;
    }
};
constexpr ShowSizes::Size ShowSizes::sizes[3];
std::map<std::string, Image> ShowSizes::frames;
std::string ShowSizes::renderLog;

// The first and last rows (top first) with any lit pixel; -1, -1 for a black frame.
static void litRows(const Image& image, int* first, int* last) {
    *first = *last = -1;
    for (int y = 0; y < image.height; ++y)
        if (maxChannel(image, {0, y, image.width, y + 1}) > 0) {
            if (*first < 0) *first = y;
            *last = y;
        }
}

TEST_F(ShowSizes, TheBandIsFittedWholeAndCentredWithBlackBars) {
    for (const Size& size : sizes) {
        const double bandRows = size.width / bandAspect;
        const double top = (size.height - bandRows) / 2;
        for (const Shot& shot : shots) {
            const std::string name = key(size, shot.name);
            const Image& f = frames.at(name);
            ASSERT_EQ(f.width, size.width) << name;
            ASSERT_EQ(f.height, size.height) << name;
            int first, last;
            litRows(f, &first, &last);
            // Grain lights the band to its edges in every scene; the bars are black.
            EXPECT_NEAR(first, top, 1.5) << name;
            EXPECT_NEAR(last + 1, top + bandRows, 1.5) << name;
            EXPECT_NEAR((double)size.width / (last + 1 - first), bandAspect, 0.02) << name;
            EXPECT_EQ(maxChannel(f, {0, 0, size.width, (int)top - 1}), 0) << name;
            EXPECT_EQ(maxChannel(f, {0, (int)(top + bandRows) + 2, size.width, size.height}), 0)
                << name;
            // The band runs the whole width: its middle rows are lit at both sides.
            const int middle = size.height / 2;
            EXPECT_GT(meanLuma(f, {0, middle - 20, 8, middle + 20}), 0.0) << name;
            EXPECT_GT(meanLuma(f, {size.width - 8, middle - 20, size.width, middle + 20}), 0.0)
                << name;
        }
    }
}

// The band of a larger frame, averaged down to 1024 wide, against the 1024-wide band: the
// same framing and the same content, only sharper.
static Image bandScaledTo(const Image& f, int width) {
    const double bandRows = f.width / bandAspect, top = (f.height - bandRows) / 2;
    Image out;
    out.width = width;
    out.height = (int)(width / bandAspect);
    out.rgb.assign((size_t)out.width * out.height * 3, 0);
    const double scale = (double)f.width / width;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                int n = 0;
                for (int sy = (int)(top + y * scale); sy < (int)(top + (y + 1) * scale); ++sy)
                    for (int sx = (int)(x * scale); sx < (int)((x + 1) * scale); ++sx, ++n)
                        sum += f.rgb[((size_t)sy * f.width + sx) * 3 + c];
                out.rgb[((size_t)y * out.width + x) * 3 + c] =
                    (unsigned char)(n ? sum / n + 0.5 : 0);
            }
    return out;
}

TEST_F(ShowSizes, LargerBandsScaledDownMatchTheClassicWidthBand) {
    // Compared in blocks of 8 x 8 pixels of the 1024-wide band: the grain, scaled with the
    // band, is noise of its own at each size; the framing and the content are not.
    const int blocks = 1024 / 8;
    for (const Shot& shot : shots) {
        const Image small = bandScaledTo(frames.at(key(sizes[0], shot.name)), blocks);
        for (const Size& size : {sizes[1], sizes[2]}) {
            const std::string name = key(size, shot.name);
            const Image large = bandScaledTo(frames.at(name), blocks);
            // Inside the band's edges, which a row of rounding may move.
            const Region inside{1, 1, blocks - 1, small.height - 1};
            const double diff = meanAbsDiff(small, large, inside);
            RecordProperty(name, std::to_string(diff));
            EXPECT_LT(diff, 4.5) << name;
        }
    }
}

// The classic picture scaled up by `scale` with the linear filter, as a screen magnifies
// it: pixel (x, y) of the result samples the classic one at ((x + 0.5) / scale - 0.5, ...),
// shifted so that rows `fromRow` on of the classic picture land on row `toRow` on.
static Image scaledUp(const Image& f, double scale, int width, int height, double fromRow,
                      double toRow) {
    Image out;
    out.width = width;
    out.height = height;
    out.rgb.assign((size_t)width * height * 3, 0);
    auto at = [&f](int x, int y, int c) {
        x = std::clamp(x, 0, f.width - 1);
        y = std::clamp(y, 0, f.height - 1);
        return (double)f.rgb[((size_t)y * f.width + x) * 3 + c];
    };
    for (int y = 0; y < height; ++y) {
        const double sy = fromRow + (y - toRow + 0.5) / scale - 0.5;
        const int y0 = (int)std::floor(sy);
        const double fy = sy - y0;
        for (int x = 0; x < width; ++x) {
            const double sx = (x + 0.5) / scale - 0.5;
            const int x0 = (int)std::floor(sx);
            const double fx = sx - x0;
            for (int c = 0; c < 3; ++c) {
                const double top = at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx;
                const double bottom = at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx;
                out.rgb[((size_t)y * width + x) * 3 + c] =
                    (unsigned char)(top * (1 - fy) + bottom * fy + 0.5);
            }
        }
    }
    return out;
}

// Mean squared step in luma between horizontal neighbours, counting only steps above
// `floor`: edges, without the grain's small steps that every size has alike.
static double edgeEnergy(const Image& image, Region r, double floor) {
    auto luma = [&image](int x, int y) {
        const unsigned char* p = &image.rgb[((size_t)y * image.width + x) * 3];
        return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    double sum = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x + 1 < r.x1; ++x) {
            const double step = std::fabs(luma(x, y) - luma(x + 1, y)) - floor;
            if (step > 0) sum += step * step;
        }
    return sum / ((double)(r.x1 - r.x0 - 1) * (r.y1 - r.y0));
}

// At 3840x2160 the cards a large screen magnifies come from their sharp twins, drawn with
// twice the pixels a side: the band carries clearly more detail than the classic 1024-wide
// band scaled up to the same width, measured as the energy of the steps between
// neighbouring pixels that stand above the grain. The rating card and an ending card fill
// the band. Drawn at 2160p from the classic pictures, the band has about twice the energy
// of the scaled-up one (the scene is drawn at the output's pixels, with one resampling
// less); from the twins, three and a half times.
TEST(SharpPictures, A2160pBandCarriesMoreDetailThanTheClassicBandScaledUp) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    const std::string large = workDir + "/sharp-2160", classic = workDir + "/sharp-classic";
    const RunResult runLarge = runFor({showBinary, "--render", large, "--at", "2.5,60.5", "--size",
                                       "3840x2160", "--data", dataDir},
                                      600);
    ASSERT_EQ(runLarge.status, 0) << runLarge.all();
    const RunResult runClassic = runFor(
        {showBinary, "--render", classic, "--at", "2.5,60.5", "--classic", "--data", dataDir}, 240);
    ASSERT_EQ(runClassic.status, 0) << runClassic.all();
    const double scale = 3840.0 / 1024.0;
    const double bandTop = (2160 - 3840 / bandAspect) / 2, classicBandTop = 768 - 612.82;
    // The middle of the band, clear of the frame picture's dark edges.
    const Region middle{384, (int)bandTop + 300, 3840 - 384, (int)bandTop + 1345};
    double detail = 0, magnifiedDetail = 0;
    for (const char* frame : {"/at_2.500.png", "/at_60.500.png"}) {
        SCOPED_TRACE(frame);
        const Image sharp = readPng(large + frame), small = readPng(classic + frame);
        ASSERT_EQ(sharp.width, 3840);
        ASSERT_EQ(small.width, 1024);
        const Image magnified = scaledUp(small, scale, 3840, 2160, classicBandTop, bandTop);
        detail += edgeEnergy(sharp, middle, 4.0);
        magnifiedDetail += edgeEnergy(magnified, middle, 4.0);
        // The same picture, only sharper: the two agree once both are averaged over blocks.
        EXPECT_LT(meanAbsDiff(bandScaledTo(sharp, 128), bandScaledTo(magnified, 128),
                              Region{1, 1, 127, 53}),
                  4.5);
    }
    RecordProperty("detail", std::to_string(detail));
    RecordProperty("scaled_up_detail", std::to_string(magnifiedDetail));
    EXPECT_GT(detail, 2.8 * magnifiedDetail);
}

// ---- the real-time show -------------------------------------------------------------------

struct TitleWatch {
    std::regex fps{"^fps: ([0-9]+)$"};
    int polls = 0, firstPoll = -1, best = 0;
};
static void watchTitles(TitleWatch* watch) {
    ++watch->polls;
    for (const std::string& title : windowTitles()) {
        std::smatch m;
        if (std::regex_match(title, m, watch->fps)) {
            if (watch->firstPoll < 0) watch->firstPoll = watch->polls;
            watch->best = std::max(watch->best, std::stoi(m[1]));
        }
    }
}

// Mesa's software route (what Xvfb gives anyway) makes the renderer known to be software,
// whatever display the tests run on; the GL check fails the run on any GL error.
static const std::vector<std::string> softwareGl = {"LIBGL_ALWAYS_SOFTWARE=1", "KV_GL_CHECK=1"};

TEST(RealTime, WholeShowEndsByItselfWithTheFrameCountInTheTitle) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    if (windowTitles().empty() && !getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    TitleWatch watch;
    RunOptions options;
    options.timeoutSeconds = 180;
    options.environment = softwareGl;
    options.poll = [&] { watchTitles(&watch); };
    const RunResult run = runProgram({showBinary, "--windowed", "--data", dataDir}, options);
    EXPECT_EQ(run.status, 0) << run.all();
    // The rasteriser is named once, on stderr, before the show starts.
    EXPECT_EQ(rasteriserNotices(run.err), 1) << run.err;
    EXPECT_EQ(rasteriserNotices(run.out), 0) << run.out;
    ASSERT_GE(watch.firstPoll, 0) << "the title never read \"fps: N\"";
    // Polls are about 100 ms apart: report when the title first showed and the best count.
    printf("title \"fps: N\" first seen after about %.1f s; highest N %d\n", watch.firstPoll * 0.1,
           watch.best);
    RecordProperty("best_fps", watch.best);
    EXPECT_GT(watch.best, 0);
}

// --quiet keeps the rasteriser to itself: the last second of the show, on the same route.
TEST(RealTime, QuietShowNamesNoRasteriser) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    if (windowTitles().empty() && !getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    RunOptions options;
    options.timeoutSeconds = 60;
    options.environment = softwareGl;
    const RunResult run =
        runProgram({showBinary, "--windowed", "--quiet", "--start", "66", "--data", dataDir},
                   options);
    EXPECT_EQ(run.status, 0) << run.all();
    EXPECT_NE(run.err.find("GL check: renderer "), std::string::npos) << run.err;
    EXPECT_EQ(rasteriserNotices(run.all()), 0) << run.all();
}

// --stats: a line a second on stderr while the show plays, none on stdout; the last seven
// seconds of the show, in the 1024x768 window.
TEST(RealTime, StatsPrintALineASecondOnStderr) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    if (windowTitles().empty() && !getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    RunOptions options;
    options.timeoutSeconds = 90;
    options.environment = softwareGl;
    const RunResult run = runProgram(
        {showBinary, "--windowed", "--stats", "--start", "60", "--data", dataDir}, options);
    EXPECT_EQ(run.status, 0) << run.all();
    const std::regex line(
        "stats: [0-9]+\\.[0-9] fps, frame time median [0-9]+\\.[0-9] ms, worst [0-9]+\\.[0-9] "
        "ms, picture 1024x768 \\(scale 1\\.00\\), anti-aliasing: "
        "(4x multisampling|2x multisampling|edge smoothing)");
    int lines = 0;
    std::istringstream err(run.err);
    for (std::string text; std::getline(err, text);) {
        if (text.compare(0, 7, "stats: ") != 0) continue;
        EXPECT_TRUE(std::regex_match(text, line)) << text;
        ++lines;
    }
    EXPECT_GE(lines, 1) << run.err;
    // At most one a second of the show, which has under seven seconds left to play.
    EXPECT_LE(lines, 7) << run.err;
    EXPECT_EQ(run.out.find("stats: "), std::string::npos) << run.out;
}
