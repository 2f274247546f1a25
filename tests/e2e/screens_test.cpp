// The real-time show on screens of today's sizes, each on an X server of its own: full
// screen covers a 1920x1080 screen at its own resolution, and a window the window manager
// resizes is laid out again, the band fitted whole with black around it. What is checked
// is what the screen shows, read back from the X server.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

const std::string showBinary = KV_SHOW_BINARY;
const std::string dataDir =
    getenv("KV_DATA_DIR") && *getenv("KV_DATA_DIR") ? getenv("KV_DATA_DIR") : KV_DATA_DIR;
const double bandAspect = 1024.0 / (612.82 - 174.25);
const std::regex showTitle("^fps: [0-9]+$");

bool haveData() {
    struct stat st;
    return stat((dataDir + "/data.avfs").c_str(), &st) == 0 &&
           stat((dataDir + "/music.mp3").c_str(), &st) == 0;
}

// The show in the corridor, on `display`; `look` is called about every 100 ms once the
// title shows the frame count, until it returns true, and the show is then ended.
RunResult runShowUntil(const std::vector<std::string>& args, const PrivateDisplay& display,
                       std::function<bool()> look) {
    std::vector<std::string> argv = {showBinary, "--start", "13", "--data", dataDir};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.timeoutSeconds = 120;
    int pid = 0;
    options.childPid = &pid;
    options.environment = {display.environment(), "SDL_AUDIODRIVER=dummy"};
    bool done = false;
    options.poll = [&] {
        if (done || pid <= 0 || !display.showIsRunning()) return;
        if (look()) {
            done = true;
            kill(pid, SIGTERM);
        }
    };
    return runProgram(argv, options);
}

// Where the band lies in a picture of that size: columns [x0, x1), rows [y0, y1).
Region bandIn(int width, int height) {
    double w = width, h = width / bandAspect;
    if (h > height) {
        h = height;
        w = height * bandAspect;
    }
    const int x0 = (int)((width - w) / 2 + 0.5), y0 = (int)((height - h) / 2 + 0.5);
    return {x0, y0, x0 + (int)w, y0 + (int)h};
}

// The band lit up to its edges and black all around it.
void expectBandFitted(const Image& screen, const char* what) {
    const Region band = bandIn(screen.width, screen.height);
    SCOPED_TRACE(std::string(what) + " " + std::to_string(screen.width) + "x" +
                 std::to_string(screen.height));
    const int middle = (band.y0 + band.y1) / 2;
    // The corridor's walls run to both ends of the band.
    EXPECT_GT(meanLuma(screen, {band.x0, middle - 20, band.x0 + 6, middle + 20}), 2.0);
    EXPECT_GT(meanLuma(screen, {band.x1 - 6, middle - 20, band.x1, middle + 20}), 2.0);
    // Black beyond the band's edges, a row or column of rounding apart.
    const Region around[4] = {{0, 0, screen.width, band.y0 - 2},
                              {0, band.y1 + 2, screen.width, screen.height},
                              {0, 0, band.x0 - 2, screen.height},
                              {band.x1 + 2, 0, screen.width, screen.height}};
    for (const Region& r : around) {
        if (r.x1 - r.x0 > 1 && r.y1 - r.y0 > 1) {
            EXPECT_EQ(maxChannel(screen, r), 0) << r.x0 << "," << r.y0 << " " << r.x1 << ","
                                                << r.y1;
        }
    }
}

}  // namespace

TEST(RealTimeScreens, FullScreenCoversA1920x1080ScreenAtItsOwnResolution) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    PrivateDisplay display("1920x1080x24");
    if (!display.up()) GTEST_SKIP() << "cannot start a private Xvfb (apt-get install xvfb)";
    Image screen;
    int looks = 0;
    const RunResult run = runShowUntil({"--fullscreen"}, display, [&] {
        // A few frames in, so that the picture on screen is the corridor's.
        if (++looks < 15) return false;
        screen = grabWindowTitled(display.name().c_str(), showTitle);
        return true;
    });
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.all();
    EXPECT_EQ(run.err.find("Nie ma fulskrina"), std::string::npos) << "no mode to refuse";
    ASSERT_FALSE(screen.empty()) << run.all();
    EXPECT_EQ(screen.width, 1920);
    EXPECT_EQ(screen.height, 1080);
    expectBandFitted(screen, "full screen");
}

TEST(RealTimeScreens, AResizedWindowIsLaidOutAgain) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    PrivateDisplay display;
    if (!display.up()) GTEST_SKIP() << "cannot start a private Xvfb (apt-get install xvfb)";
    Image before, after;
    int looks = 0;
    const RunResult run = runShowUntil({"--windowed", "--size", "800x600"}, display, [&] {
        ++looks;
        if (looks == 10) {
            before = grabWindowTitled(display.name().c_str(), showTitle);
            resizeWindowTitled(display.name().c_str(), showTitle, 1200, 500);
        }
        if (looks < 25) return false;
        after = grabWindowTitled(display.name().c_str(), showTitle);
        return true;
    });
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.all();
    ASSERT_FALSE(before.empty() || after.empty()) << run.all();
    EXPECT_EQ(before.width, 800);
    EXPECT_EQ(before.height, 600);
    expectBandFitted(before, "before");
    // Wider than the band: now it is as high as the window, with black at both sides.
    EXPECT_EQ(after.width, 1200);
    EXPECT_EQ(after.height, 500);
    expectBandFitted(after, "after");
}
