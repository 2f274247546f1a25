// A storm of the viewer's keys, sent fast to the live show on an X server of the test's own:
// hundreds of presses of every control, in an order drawn from a seed, while the show loads,
// while it plays, while it is paused, at its end and past it with --loop. The keys come in
// bursts; after each the test waits until the show has taken every key of it (its
// KV_SYNC_TRACE lines count them), so that what is checked never depends on how fast the
// machine is: the show still answers a key and ends on Escape, a paused picture is the
// still of its time, the ticks and the music clock agree after every seek, and every
// screenshot is a whole PNG.
//
// The seed is fixed, so that the gate sees the same storm every run; KV_STORM_SEED in the
// environment gives another (`KV_STORM_SEED=7 build/tests/e2e/e2e_show_test
// --gtest_filter=KeyStorm.*`).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "storm.h"
#include "support/files.h"
#include "support/process.h"

namespace {

// KV_SHOW_BINARY in the environment runs the storm against another build of the show (a
// sanitized one: tests/e2e/sanitize.sh).
const std::string showBinary = getenv("KV_SHOW_BINARY") && *getenv("KV_SHOW_BINARY")
                                   ? getenv("KV_SHOW_BINARY")
                                   : KV_SHOW_BINARY;
const std::string dataDir =
    getenv("KV_DATA_DIR") && *getenv("KV_DATA_DIR") ? getenv("KV_DATA_DIR") : KV_DATA_DIR;

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

#define REQUIRE_LIVE_SHOW(display)                                                               \
    if (!exists(dataDir + "/data.avfs") || !exists(dataDir + "/music.mp3"))                      \
        GTEST_SKIP() << "no data in " << dataDir;                                                \
    if (!exists("/usr/bin/xdotool")) GTEST_SKIP() << "no xdotool (scripts/deps.sh installs it)"; \
    if (!(display).up()) GTEST_SKIP() << "cannot start a private Xvfb (apt-get install xvfb)"

// The show with its clocks traced, its console in the folder's "show.log" and its pictures
// in the folder's Pictures.
std::unique_ptr<KeyedShow> startTracedShow(const PrivateDisplay& display, const TempDir& home,
                                           const std::vector<std::string>& args) {
    std::vector<std::string> argv = {showBinary, "--data", dataDir};
    argv.insert(argv.end(), args.begin(), args.end());
    mkdir((home / "Pictures").c_str(), 0755);
    return std::unique_ptr<KeyedShow>(
        new KeyedShow(argv,
                      {display.environment(), "SDL_AUDIODRIVER=dummy", "KV_SYNC_TRACE=1",
                       "HOME=" + home.path(), "XDG_CONFIG_HOME"},
                      home / "show.log", display.name()));
}

// A screenshot taken while paused, and the time the show said it stood at.
struct PausedShot {
    std::string path;
    double seconds = 0.0;      // the console's time, to the microsecond
    double nameSeconds = 0.0;  // the time in the file's name, to the hundredth
};

// Pauses the show where it stands (when it plays), seeks, and takes a screenshot there. A
// seek replays the ticks to its time as a render does, so the picture is the still of
// that time; a pause alone keeps the state the live timer's ticks left, which is the
// still's only while the timer keeps its beat. `seek`: the keys of the seek, which must
// leave the show paused somewhere else than where it stood.
PausedShot seekAndShoot(KeyedShow& show, const std::vector<std::string>& seek, long* keys) {
    PausedShot shot;
    std::vector<std::string> pressed;
    if (!lastShowState(show.log()).paused) pressed.push_back("space");
    pressed.insert(pressed.end(), seek.begin(), seek.end());
    EXPECT_TRUE(show.pressAll(pressed, 10)) << show.log();
    *keys += (long)pressed.size();
    EXPECT_TRUE(waitForKeys(show, *keys)) << show.log();
    const ShowState state = lastShowState(show.log());
    EXPECT_TRUE(state.paused) << show.log();
    show.press("s");
    ++*keys;
    std::smatch m;
    EXPECT_TRUE(show.waitForLine(screenshotLine(), &m)) << show.log();
    if (m.size() > 4) {
        shot.path = m[3];
        shot.nameSeconds = std::stod(m[4]);
    }
    shot.seconds = state.seconds;
    return shot;
}

}  // namespace

// The storm with --loop, from a little before the end: keys while loading, bursts in every
// order while it plays, pauses and passes its end, a paused picture checked at the end of
// some bursts, then one more key answered and Escape.
TEST(KeyStorm, ManyKeysFastLeaveTheShowAnsweringAndItsClocksInStep) {
    PrivateDisplay display("800x600x24");
    REQUIRE_LIVE_SHOW(display);
    stopKeyRepeat(display.name());
    const uint64_t seed = stormSeed();
    printf("storm seed %llu (KV_STORM_SEED gives another)\n", (unsigned long long)seed);
    StormKeys keys(seed);
    TempDir home;
    // Full screen at a fixed size: the picture is drawn at 480x270 whatever the frame rate,
    // with the samples a pixel the stills take.
    const auto running = startTracedShow(
        display, home,
        {"--fullscreen", "--size", "480x270", "--samples", "1", "--start", "58", "--loop"});
    KeyedShow& show = *running;

    // While it loads: the window is there, its title not yet the frame count.
    for (int i = 0; i < 600 && show.running(); ++i) {
        bool there = false;
        for (const std::string& title : windowTitles(display.name().c_str()))
            there = there || title.find("KordalVimmer") != std::string::npos;
        if (there) break;
        usleep(20000);
    }
    // Whatever the loading left undone when they came, the show takes them and goes on.
    ASSERT_TRUE(show.pressAll(keys.burst(12), 10, "KordalVimmer")) << show.log();
    ASSERT_TRUE(show.waitUntilPlaying()) << show.log();
    show.press("shift+Right");
    long taken = 13;
    ASSERT_TRUE(waitForKeys(show, taken)) << show.log();

    std::vector<PausedShot> shots;
    const int bursts = 12;
    for (int burst = 0; burst < bursts; ++burst) {
        const std::vector<std::string> pressed = keys.burst(25);
        ASSERT_TRUE(show.pressAll(pressed, 10)) << show.log();
        taken += (long)pressed.size();
        ASSERT_TRUE(waitForKeys(show, taken)) << "the show did not take burst " << burst << "\n"
                                              << show.log();
        ASSERT_TRUE(show.running()) << show.log();
        // Now and then a paused picture to hold against its still: where the storm left it
        // and a second on, or at a whole second from the start, which the file's name
        // gives exactly.
        if (burst % 4 == 1) shots.push_back(seekAndShoot(show, {"shift+Right"}, &taken));
        if (burst % 4 == 3) {
            std::vector<std::string> seek = {"Home"};
            seek.insert(seek.end(), 3 + burst * 4, "shift+Right");
            shots.push_back(seekAndShoot(show, seek, &taken));
        }
    }

    // At the end: paused there, the keys go on (the seeks stop at the end), and playing on
    // passes it and starts again.
    if (!lastShowState(show.log()).paused) {
        show.press("space");
        ++taken;
    }
    std::vector<std::string> toTheEnd(16, "Right");
    ASSERT_TRUE(show.pressAll(toTheEnd, 10)) << show.log();
    taken += (long)toTheEnd.size();
    ASSERT_TRUE(waitForKeys(show, taken)) << show.log();
    const ShowState atEnd = lastShowState(show.log());
    EXPECT_TRUE(atEnd.paused) << show.log();
    EXPECT_NEAR(atEnd.seconds, (double)showEndFrameForTests / 44100.0, 1e-5) << show.log();
    const std::vector<std::string> pressedAtEnd = keys.burst(20, /*withPause=*/false, false);
    ASSERT_TRUE(show.pressAll(pressedAtEnd, 10)) << show.log();
    taken += (long)pressedAtEnd.size();
    ASSERT_TRUE(waitForKeys(show, taken)) << show.log();
    std::vector<std::string> endAndGoOn(16, "Right");
    endAndGoOn.push_back("space");
    ASSERT_TRUE(show.pressAll(endAndGoOn, 10)) << show.log();
    std::smatch m;
    ASSERT_TRUE(show.waitForLine(std::regex("^Playing again from the start$"), &m)) << show.log();

    expectAnswersAndEndsCleanly(show, home / "Pictures");
    if (HasFatalFailure()) return;

    // Each paused picture is the still of its time; the name gives that time to the
    // hundredth (a whole second exactly, and the still is then drawn at the name's time).
    TempDir stills;
    for (const PausedShot& shot : shots) {
        SCOPED_TRACE(shot.path);
        EXPECT_NEAR(shot.nameSeconds, std::floor(shot.seconds * 100.0) / 100.0, 1e-6);
        const Image picture = readPng(shot.path);
        const bool wholeSecond = shot.seconds == std::floor(shot.seconds);
        const Image still = stillAt(showBinary, dataDir, display, stills,
                                    wholeSecond ? shot.nameSeconds : shot.seconds, "480x270");
        ASSERT_FALSE(picture.empty() || still.empty());
        const double same = bandPsnr(picture, still);
        printf("paused at %.6f s against its still: %.1f dB\n", shot.seconds, same);
        EXPECT_GT(same, 40.0);
    }
}

// Without --loop the keys pressed as the show ends leave it ending by itself, cleanly.
TEST(KeyStorm, KeysAtTheEndWithoutLoopLetTheShowEndCleanly) {
    PrivateDisplay display("640x480x24");
    REQUIRE_LIVE_SHOW(display);
    stopKeyRepeat(display.name());
    StormKeys keys(stormSeed() + 1);
    TempDir home;
    const auto running =
        startTracedShow(display, home, {"--windowed", "--size", "160x90", "--start", "30"});
    KeyedShow& show = *running;
    ASSERT_TRUE(show.waitUntilPlaying()) << show.log();
    // Paused, and taken to the end by the keys: however slow the machine, the keys come at
    // the end, not before it.
    std::smatch m;
    show.press("space");
    ASSERT_TRUE(show.waitForLine(std::regex("^Paused at "), &m)) << show.log();
    const std::vector<std::string> toTheEnd(16, "Right");
    ASSERT_TRUE(show.pressAll(toTheEnd, 10)) << show.log();
    long taken = 1 + (long)toTheEnd.size();
    ASSERT_TRUE(waitForKeys(show, taken)) << show.log();
    EXPECT_NEAR(lastShowState(show.log()).seconds, showEndFrameForTests / 44100.0, 1e-5);
    // A Space among them ends the show within a tick: the keys after it find no window,
    // which is no fault.
    const std::vector<std::string> pressed = keys.burst(30, true, /*withHome=*/false);
    show.pressAll(pressed, 10);
    taken += (long)pressed.size();
    // Then to the end again, and on past it if the burst left the show paused.
    if (show.running() && waitForKeys(show, taken)) show.pressAll(toTheEnd, 10);
    taken += (long)toTheEnd.size();
    if (show.running() && waitForKeys(show, taken) && lastShowState(show.log()).paused)
        show.press("space");
    ASSERT_TRUE(show.waitForEnd()) << show.log();
    EXPECT_EQ(show.exitStatus(), 0) << show.log();
    const std::string log = show.log();
    expectClocksInStep(log);
    expectWholeScreenshots(log, home / "Pictures");
    expectNoComplaint(log);
}

// A window of the test's own on the display, to take the keyboard's focus from the show.
class FocusThief {
public:
    explicit FocusThief(const std::string& displayName) {
        display_ = XOpenDisplay(displayName.c_str());
        if (!display_) return;
        window_ =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), 400, 300, 100, 100, 0, 0, 0);
        XStoreName(display_, window_, "kv-focus-thief");
        XSelectInput(display_, window_, KeyPressMask | FocusChangeMask);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~FocusThief() {
        if (display_) XCloseDisplay(display_);
    }
    void take() {
        if (!display_) return;
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

// Keys while the window is resized, and the keyboard's focus taken from the show and given
// back between the bursts: the show takes every key sent to it, goes on drawing at the
// sizes it is given, and answers the next one.
TEST(KeyStorm, KeysWhileTheWindowIsResizedOrLosesFocus) {
    PrivateDisplay display("800x600x24");
    REQUIRE_LIVE_SHOW(display);
    stopKeyRepeat(display.name());
    StormKeys keys(stormSeed() + 2);
    TempDir home;
    const auto running = startTracedShow(
        display, home, {"--windowed", "--size", "320x180", "--start", "20", "--loop"});
    KeyedShow& show = *running;
    ASSERT_TRUE(show.waitUntilPlaying()) << show.log();
    FocusThief thief(display.name());
    const std::regex title("^fps: [0-9]+$");
    long taken = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<std::string> pressed = keys.burst(12);
        // The burst and a resize at once: the window manager's resize comes in among them.
        std::thread resize([&] {
            resizeWindowTitled(display.name().c_str(), title, 200 + 90 * round, 120 + 50 * round);
        });
        ASSERT_TRUE(show.pressAll(pressed, 10)) << show.log();
        resize.join();
        taken += (long)pressed.size();
        // Then the focus goes, with the keys just sent perhaps not yet read.
        thief.take();
        ASSERT_TRUE(waitForKeys(show, taken)) << show.log();
        ASSERT_TRUE(show.running()) << show.log();
    }
    expectAnswersAndEndsCleanly(show, home / "Pictures");
}
