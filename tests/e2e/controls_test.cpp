// The viewer's keys in the real-time show, sent to its window on an X server of the test's
// own the way a keyboard sends them (KeyedShow). What is checked is what the viewer gets:
// the lines the show prints, the screenshots it keeps, the picture on the screen, and
// stills rendered offline at the times the show says it reached.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/files.h"
#include "support/process.h"

namespace {

const std::string showBinary = KV_SHOW_BINARY;
const std::string dataDir =
    getenv("KV_DATA_DIR") && *getenv("KV_DATA_DIR") ? getenv("KV_DATA_DIR") : KV_DATA_DIR;
const char* const xdotool = "/usr/bin/xdotool";
const std::regex showTitle("^fps: [0-9]+$");

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The show on a display of the test's own, its console in the folder's "show.log".
std::unique_ptr<KeyedShow> startShow(const PrivateDisplay& display, const TempDir& dir,
                                     const std::vector<std::string>& args,
                                     const std::vector<std::string>& env) {
    std::vector<std::string> argv = {showBinary, "--data", dataDir};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment = {display.environment(), "SDL_AUDIODRIVER=dummy"};
    environment.insert(environment.end(), env.begin(), env.end());
    return std::unique_ptr<KeyedShow>(
        new KeyedShow(argv, environment, dir / "show.log", display.name()));
}

#define REQUIRE_LIVE_SHOW(display)                                                      \
    if (!exists(dataDir + "/data.avfs") || !exists(dataDir + "/music.mp3"))             \
        GTEST_SKIP() << "no data in " << dataDir;                                         \
    if (!exists(xdotool)) GTEST_SKIP() << "no xdotool (scripts/deps.sh installs it)";     \
    if (!(display).up()) GTEST_SKIP() << "cannot start a private Xvfb (apt-get install xvfb)"

const std::regex pausedLine("^Paused at ([0-9.]+) s$");
const std::regex seekLine("^At ([0-9.]+) s, paused$");
// A second picture of a moment in the same second is numbered: "...-t015.59-2.png".
const std::regex shotLine(
    "^Screenshot ([0-9]+)x([0-9]+): (.*kordalvimmer-.*-t([0-9.]+)(-[0-9]+)?\\.png)$");

}  // namespace

// Paused, the picture holds; a seek lands on the still of the time it names, the music's
// clock there too (the screenshot's name is the music clock's time); Shift moves a second.
TEST(LiveControls, PauseHoldsThePictureAndASeekLandsOnTheStillOfItsTime) {
    PrivateDisplay display;
    REQUIRE_LIVE_SHOW(display);
    TempDir home;
    ASSERT_EQ(mkdir((home / "Pictures").c_str(), 0755), 0);
    // Full screen at a fixed size: the picture is drawn at 960x540 whatever the frame rate,
    // with the samples a pixel the stills below take.
    const auto running = startShow(
        display, home, {"--fullscreen", "--size", "960x540", "--samples", "1", "--start", "13"},
        {"HOME=" + home.path(), "XDG_CONFIG_HOME"});
    KeyedShow& show = *running;
    ASSERT_TRUE(show.waitUntilPlaying()) << show.log();
    std::smatch m;

    show.press("space");
    ASSERT_TRUE(show.waitForLine(pausedLine, &m)) << show.log();
    const double pausedAt = std::stod(m[1]);
    show.press("s");
    ASSERT_TRUE(show.waitForLine(shotLine, &m)) << show.log();
    const std::string first = m[3];
    EXPECT_EQ(first.rfind(home / "Pictures/kordalvimmer-", 0), 0u) << first;
    EXPECT_NEAR(std::stod(m[4]), pausedAt, 0.01);
    const Image screenBefore = grabWindowTitled(display.name().c_str(), showTitle);
    show.press("s");
    ASSERT_TRUE(show.waitForLine(shotLine, &m)) << show.log();
    const std::string second = m[3];
    const Image screenAfter = grabWindowTitled(display.name().c_str(), showTitle);

    // A paused picture does not change: two screenshots frames apart, and the screen.
    const Image a = readPng(first), b = readPng(second);
    ASSERT_FALSE(a.empty() || b.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(a.width, 960);
    EXPECT_EQ(std::to_string(a.width) + "x" + std::to_string(a.height),
              std::string(m[1]) + "x" + std::string(m[2]));
    EXPECT_EQ(a.rgb, b.rgb);
    ASSERT_FALSE(screenBefore.empty() || screenAfter.empty());
    // The lower half: the sign, if it still shows, stands at the band's top left.
    const Region lower = {0, screenBefore.height / 2, screenBefore.width, screenBefore.height};
    EXPECT_EQ(meanAbsDiff(screenBefore, screenAfter, lower), 0.0);

    show.press("Right");
    ASSERT_TRUE(show.waitForLine(seekLine, &m)) << show.log();
    const double seekedTo = std::stod(m[1]);
    EXPECT_NEAR(seekedTo, pausedAt + 5, 1e-5);
    show.press("F12");
    ASSERT_TRUE(show.waitForLine(shotLine, &m)) << show.log();
    EXPECT_NEAR(std::stod(m[4]), seekedTo, 0.01);  // the music's clock is there too
    const Image landed = readPng(m[3]);
    show.press("shift+Left");
    ASSERT_TRUE(show.waitForLine(seekLine, &m)) << show.log();
    EXPECT_NEAR(std::stod(m[1]), seekedTo - 1, 1e-5);
    show.press("space");
    ASSERT_TRUE(show.waitForLine(std::regex("^Playing on from ([0-9.]+) s$"), &m)) << show.log();
    EXPECT_NEAR(std::stod(m[1]), seekedTo - 1, 1e-5);
    show.press("Escape");
    EXPECT_TRUE(show.waitForEnd()) << "Escape did not end the show";

    // The frame a seek lands on is the still of that time, sign and all left out; the
    // still of the time it left is another picture.
    TempDir stills;
    const Image there = stillAt(showBinary, dataDir, display, stills, seekedTo, "960x540");
    const Image before = stillAt(showBinary, dataDir, display, stills, pausedAt, "960x540");
    ASSERT_FALSE(landed.empty() || there.empty() || before.empty());
    const double same = bandPsnr(landed, there), other = bandPsnr(landed, before);
    printf("landed against its still: %.1f dB; against the still it left: %.1f dB\n", same, other);
    EXPECT_GT(same, 40.0);
    EXPECT_LT(other, 25.0);
}

// --loop starts again at the end; a screenshot that cannot be kept is said in one line and
// the show goes on.
TEST(LiveControls, LoopPlaysOnPastTheEndAndAFailedScreenshotLeavesTheShowRunning) {
    PrivateDisplay display;
    REQUIRE_LIVE_SHOW(display);
    TempDir home;
    ASSERT_EQ(mkdir((home / "cfg").c_str(), 0755), 0);
    // A Pictures folder nobody may write into, root included.
    ASSERT_TRUE(writeFile(home / "cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"/proc\"\n"));
    const auto running =
        startShow(display, home, {"--windowed", "--size", "320x240", "--start", "66", "--loop"},
                  {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path() + "/cfg"});
    KeyedShow& show = *running;
    ASSERT_TRUE(show.waitUntilPlaying()) << show.log();
    std::smatch m;
    ASSERT_TRUE(show.waitForLine(std::regex("^Playing again from the start$"), &m)) << show.log();
    EXPECT_TRUE(show.running());
    show.press("space");
    ASSERT_TRUE(show.waitForLine(pausedLine, &m)) << show.log();
    EXPECT_LT(std::stod(m[1]), 66.0);
    show.press("S");
    show.press("space");
    ASSERT_TRUE(show.waitForLine(std::regex("^Playing on from"), &m)) << show.log();
    EXPECT_NE(show.log().find("kordalvimmer: the screenshot was not kept: cannot write /proc/"),
              std::string::npos)
        << show.log();
    EXPECT_TRUE(show.running());
    show.stop();
}
