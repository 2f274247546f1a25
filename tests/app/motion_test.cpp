// Smooth motion on the real data: stretches of scenes 2, 3 and 4 rendered at 60 and 144
// frames a second. The keyframe time (scenes 2 and 3) and the film clock (scene 4) each
// frame was drawn with advance every frame by the same step, and the picture changes every
// frame by about as much as its neighbours. Classic frames hold each tick's pose, as the
// show was first drawn. Each frame rate opens the show afresh (show time only goes
// forwards in one); the frame rate comes from the test's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/offline.h"
#include "os/files.h"

static const std::string dataDir =
    getenv("KV_DATA_DIR") && *getenv("KV_DATA_DIR") ? getenv("KV_DATA_DIR") : KV_DATA_DIR;

namespace {

struct Stretch {
    const char* what;
    double from, to;
    bool keyframes;  // true: the keyframe time moves (50 a second), else the film clock (10)
};
const Stretch stretches[] = {
    {"scene 2, the flythrough", 4.4, 4.75, true},
    {"scene 3, the corridor", 9.0, 9.35, true},
    {"scene 4, the flag and the credits", 40.0, 40.35, false},
    {"scene 4, the star", 50.0, 50.35, false},
};

// The show these tests draw: one per process, 1024x768 pixels.
OfflineShow show;
const int width = 1024;

// The picture blurred to 16x16-pixel blocks of the band between the bars: what a viewer
// sees move, without the grain.
std::vector<float> blurred(const std::vector<unsigned char>& rgb) {
    const int block = 16, top = 176, bottom = 608;
    std::vector<float> out;
    for (int by = top; by + block <= bottom; by += block)
        for (int bx = 0; bx + block <= width; bx += block) {
            double sum = 0;
            for (int y = by; y < by + block; ++y)
                for (int x = bx; x < bx + block; ++x)
                    for (int c = 0; c < 3; ++c) sum += rgb[((size_t)y * width + x) * 3 + c];
            out.push_back((float)(sum / (block * block * 3)));
        }
    return out;
}

double meanAbsDiff(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
    return sum / (double)a.size();
}

struct Traced {
    std::vector<double> values;  // the keyframe time or film clock each frame was drawn with
    std::vector<double> moves;   // blurred picture change from the frame before
};

Traced render(const Stretch& s, double fps) {
    Traced t;
    int w = 0, h = 0;
    offlineFrameSize(show, &w, &h);
    EXPECT_EQ(w, width);
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    std::vector<float> before;
    for (int i = 0;; ++i) {
        const double time = s.from + i / fps;
        if (time >= s.to) break;
        if (!drawShowFrameAt(show, time, rgb.data())) break;
        const FrameState& used = lastOfflineFrameState(show);
        t.values.push_back(s.keyframes ? used.animFrame : used.filmClock);
        std::vector<float> now = blurred(rgb);
        if (!before.empty()) t.moves.push_back(meanAbsDiff(before, now));
        before = now;
    }
    return t;
}

double testFps() {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return atof(name.substr(name.find_first_of("0123456789")).c_str());
}

bool open(bool classic) {
    setDataDirectory(dataDir.c_str());
    return openOffline(show, offlineSettings(classicPictureWidth, classicPictureHeight, 1,
                                             classic ? firstDrawnBehaviour() : ShowBehaviour()));
}

}  // namespace

class SmoothMotion : public ::testing::Test {
protected:
    void TearDown() override { closeOffline(show); }
};

void checkSmooth(double fps) {
    for (const Stretch& s : stretches) {
        SCOPED_TRACE(s.what);
        const Traced t = render(s, fps);
        ASSERT_GE(t.values.size(), (size_t)(0.3 * fps));
        const double step = (s.keyframes ? 50.0 : 10.0) / fps;
        for (size_t i = 1; i < t.values.size(); ++i) {
            double d = t.values[i] - t.values[i - 1];
            if (s.keyframes && d < 0) d += 1e9;  // no wrap in these stretches: fails below
            EXPECT_NEAR(d, step, 0.02 * step) << "frame " << i;
        }
        ASSERT_FALSE(t.moves.empty());
        std::vector<double> sorted = t.moves;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        EXPECT_GT(sorted.front(), 0.0) << "a frame repeats the one before";
        // Even steps: no frame moves the picture much less or more than the typical one.
        EXPECT_GT(sorted.front(), 0.5 * median);
        EXPECT_LT(sorted.back(), 2.0 * median);
    }
}

TEST_F(SmoothMotion, At60FramesASecond) {
    ASSERT_TRUE(open(false)) << "no hidden GL window or no data.avfs in " << dataDir;
    checkSmooth(testFps());
}

TEST_F(SmoothMotion, At144FramesASecond) {
    ASSERT_TRUE(open(false)) << "no hidden GL window or no data.avfs in " << dataDir;
    checkSmooth(testFps());
}

// The classic frames at 144 a second: each tick's pose is held for two or three frames.
TEST_F(SmoothMotion, Classic144HoldsEachTicksPose) {
    ASSERT_TRUE(open(true)) << "no hidden GL window or no data.avfs in " << dataDir;
    for (const Stretch& s : stretches) {
        SCOPED_TRACE(s.what);
        const Traced t = render(s, testFps());
        int held = 0, stepped = 0;
        for (size_t i = 1; i < t.values.size(); ++i) {
            const double d = t.values[i] - t.values[i - 1];
            if (d == 0) {
                ++held;
            } else {
                EXPECT_NEAR(d, s.keyframes ? 1.0 : 0.2, 1e-3) << "frame " << i;
                ++stepped;
            }
        }
        EXPECT_GT(held, stepped);
    }
}
