// Faults around the show, end to end: the real binary on the real data, each run on an X
// server of its own (so that killing it, or a full-screen window, touches no other test),
// some beside a PulseAudio server of their own. What is checked is what a user or a script
// sees: the exit status, the lines on stderr, what is left on disk; never how long it took
// (the timeouts only keep a broken run from hanging the suite).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "storm.h"
#include "support/files.h"
#include "support/process.h"

namespace {

const std::string showBinary = KV_SHOW_BINARY;
const std::string dataDir =
    getenv("KV_DATA_DIR") && *getenv("KV_DATA_DIR") ? getenv("KV_DATA_DIR") : KV_DATA_DIR;

bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
long fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}
bool haveData() { return fileExists(dataDir + "/data.avfs") && fileExists(dataDir + "/music.mp3"); }

void pause(int milliseconds) { usleep((useconds_t)milliseconds * 1000); }

#define REQUIRE_DISPLAY(display)                                                          \
    if (!(display).up()) GTEST_SKIP() << "cannot start a private Xvfb (apt-get install xvfb)"

// Runs the show's binary on `display`; `poll` is called about every 100 ms meanwhile.
RunResult runShow(const std::vector<std::string>& args, const PrivateDisplay& display,
                  std::function<void()> poll = nullptr, int* pid = nullptr,
                  std::vector<std::string> environment = {}) {
    std::vector<std::string> argv = {showBinary};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.timeoutSeconds = 240;
    options.poll = poll;
    options.childPid = pid;
    environment.push_back(display.environment());
    // No sound device but the silent one, unless a test brings its own sound server.
    if (std::none_of(environment.begin(), environment.end(),
                     [](const std::string& e) { return e.rfind("PULSE_SERVER=", 0) == 0; }))
        environment.push_back("SDL_AUDIODRIVER=dummy");
    options.environment = environment;
    return runProgram(argv, options);
}

// ---- a private PulseAudio server -------------------------------------------------------------

class PrivateSoundServer {
public:
    explicit PrivateSoundServer(bool withOutput) : dir_("kv-pulse") {
        if (!fileExists("/usr/bin/pulseaudio") || !fileExists("/usr/bin/pactl")) {
            why_ = "no pulseaudio and pactl (scripts/deps.sh installs pulseaudio, pulseaudio-utils)";
            return;
        }
        socket_ = dir_ / "native";
        writeFile(dir_ / "server.pa",
                  "load-module module-native-protocol-unix socket=" + socket_ +
                      " auth-anonymous=1\n" +
                      (withOutput ? "load-module module-null-sink sink_name=kv_output\n" : ""));
        const std::vector<std::string> environment = {
            "HOME=" + dir_.path(), "XDG_RUNTIME_DIR=" + dir_.path(),
            "PULSE_RUNTIME_PATH=" + dir_ / "run", "PULSE_STATE_PATH=" + dir_ / "state"};
        server_ = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"/usr/bin/pulseaudio", "-n", "-F", dir_ / "server.pa",
                                     "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                     "--disable-shm=yes", "--log-target=stderr"},
            environment, dir_ / "pulse.log");
        for (int wait = 0; wait < 100 && server_->running(); ++wait) {
            if (fileExists(socket_) && pactl({"info"}).status == 0) {
                up_ = true;
                return;
            }
            pause(100);
        }
        why_ = "the private PulseAudio server did not start: " + readFile(dir_ / "pulse.log");
    }
    bool up() const { return up_; }
    const std::string& why() const { return why_; }
    std::string environment() const { return "PULSE_SERVER=unix:" + socket_; }
    RunResult pactl(std::vector<std::string> args) const {
        args.insert(args.begin(), "/usr/bin/pactl");
        RunOptions options;
        options.timeoutSeconds = 30;
        options.environment = {environment()};
        return runProgram(args, options);
    }
    void kill() { server_->stop(SIGKILL); }

private:
    TempDir dir_;
    std::string socket_, why_;
    std::unique_ptr<BackgroundProcess> server_;
    bool up_ = false;
};

// ---- a data folder with other music ------------------------------------------------------------

// The build's archive beside a music.mp3 of the test's own.
std::string dataWithMusic(const TempDir& dir, const std::vector<uint8_t>& music) {
    const std::string data = dir / "data";
    mkdir(data.c_str(), 0755);
    if (symlink((dataDir + "/data.avfs").c_str(), (data + "/data.avfs").c_str()) != 0) return "";
    if (!writeFile(data + "/music.mp3", music)) return "";
    return data;
}

}  // namespace

// ---- 1 and 2: the sound server -------------------------------------------------------------

// A server that answers but has nothing to play on: SDL would crash while starting its
// audio; the show plays silently to its end and says why on stderr.
TEST(SoundServer, WithoutAnOutputTheShowPlaysSilentlyToItsEnd) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    PrivateDisplay display;
    REQUIRE_DISPLAY(display);
    PrivateSoundServer server(false);
    if (!server.up()) GTEST_SKIP() << server.why();
    const RunResult run = runShow({"--windowed", "--start", "63", "--data", dataDir}, display,
                                  nullptr, nullptr, {server.environment(), "SDL_AUDIODRIVER"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(countOf(run.err, "kordalvimmer: no audio device (the PulseAudio server has no output): "
                               "the music plays silently\n"),
              1)
        << run.err;
}

// The output taken away mid-show, by unloading it or by killing the whole server: the show
// goes on to its own end, and says once that the sound is gone.
TEST(SoundServer, OutputLostMidShowTheShowGoesOnToItsEnd) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    for (const bool killServer : {false, true}) {
        SCOPED_TRACE(killServer ? "server killed" : "output unloaded");
        PrivateDisplay display;
        REQUIRE_DISPLAY(display);
        PrivateSoundServer server(true);
        if (!server.up()) GTEST_SKIP() << server.why();
        bool taken = false;
        const RunResult run = runShow(
            {"--windowed", "--start", "58", "--data", dataDir}, display,
            [&] {
                if (taken || !display.showIsRunning()) return;
                if (killServer) server.kill();
                else server.pactl({"unload-module", "module-null-sink"});
                taken = true;
            },
            nullptr, {server.environment(), "SDL_AUDIODRIVER"});
        ASSERT_TRUE(taken) << run.err;
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.err.find("no audio device"), std::string::npos)
            << "the device was there at the start\n"
            << run.err;
        EXPECT_EQ(countOf(run.err, "kordalvimmer: the sound device "), 1) << run.err;
        EXPECT_NE(run.err.find("; the show goes on silently\n"), std::string::npos) << run.err;
    }
}

// ---- 3: a broken music file ----------------------------------------------------------------

// Empty, not music at all, or cut short: named on stderr whatever --quiet says, the pictures
// play to their end, and the run ends with 1.
TEST(BrokenMusic, IsNamedAndThePicturesPlayToTheEndWithStatusOne) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    std::vector<uint8_t> noise(10 << 20);
    uint32_t state = 12345;  // a fixed sequence: the same bytes on every run
    for (uint8_t& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    std::vector<uint8_t> cut = readBytes(dataDir + "/music.mp3");
    cut.resize(cut.size() / 2);
    const struct {
        const char* name;
        std::vector<uint8_t> music;
        const char* says;  // after "kordalvimmer: DATA/music.mp3 "
    } cases[] = {
        {"empty", {}, "cannot be "},
        {"random", noise, "cannot be "},
        {"cut", cut, "ends at "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateDisplay display;
        REQUIRE_DISPLAY(display);
        TempDir dir("kv-music");
        const std::string data = dataWithMusic(dir, c.music);
        ASSERT_FALSE(data.empty());
        bool drawn = false;
        const RunResult run =
            runShow({"--windowed", "--quiet", "--start", "63", "--data", data}, display,
                    [&] { drawn = drawn || display.showIsRunning(); });
        EXPECT_TRUE(drawn) << "frames were drawn\n" << run.err;
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.out, "") << "--quiet";
        EXPECT_EQ(countOf(run.err, "kordalvimmer: " + data + "/music.mp3 " + c.says), 1) << run.err;
    }
}

// ---- 6: a render that cannot write ------------------------------------------------------------

// A frame that cannot be written stops the render there: one line naming the frame and
// why, status 1, the frames before it whole under their names and nothing half-written
// under any name.
TEST(RenderWrites, AFailedWriteStopsTheRenderAndLeavesNoPartialFrame) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    if (!fileExists("/usr/bin/prlimit")) GTEST_SKIP() << "no prlimit (util-linux)";
    PrivateDisplay display;
    REQUIRE_DISPLAY(display);
    const struct {
        const char* name;
        const char* limit;    // the file-size limit, "" for none
        int blockedFrame;     // a folder stands in the way of this frame's name (-1: none)
        int framesBefore;     // frames written whole before the failure
        const char* because;  // strerror's words
    } cases[] = {
        {"file-size limit", "--fsize=20000", -1, 0, "File too large"},
        {"a folder in the way", "", 2, 2, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("kv-render-full");
        const std::string frames = dir / "frames";
        mkdir(frames.c_str(), 0755);
        char name[32];
        if (c.blockedFrame >= 0) {
            snprintf(name, sizeof name, "/frame%05d.png", c.blockedFrame);
            mkdir((frames + name).c_str(), 0755);
        }
        std::vector<std::string> argv;
        if (*c.limit) argv = {"/usr/bin/prlimit", c.limit, "--"};
        argv.insert(argv.end(), {showBinary, "--render", frames, "--size", "1024x768", "--fps", "25",
                                 "--to", "0.4", "--data", dataDir, "--quiet"});
        RunOptions options;
        options.timeoutSeconds = 240;
        options.environment = {display.environment()};
        const RunResult run = runProgram(argv, options);
        EXPECT_EQ(run.status, 1) << run.err;
        snprintf(name, sizeof name, "/frame%05d.png", c.framesBefore);
        EXPECT_EQ(countOf(run.err, "kordalvimmer: cannot write " + frames + name + ": " + c.because +
                                       "\n"),
                  1)
            << run.err;
        for (int i = 0; i < c.framesBefore; ++i) {
            snprintf(name, sizeof name, "/frame%05d.png", i);
            EXPECT_EQ(readPng(frames + name).width, 1024) << name << " is whole";
        }
        snprintf(name, sizeof name, "/frame%05d.png", c.framesBefore + 1);
        EXPECT_FALSE(fileExists(frames + name)) << "the render stopped at the failure";
        for (int i = 0; i <= c.framesBefore; ++i) {
            snprintf(name, sizeof name, "/frame%05d.png.part", i);
            EXPECT_FALSE(fileExists(frames + name)) << name;
        }
        if (c.blockedFrame < 0) {
            snprintf(name, sizeof name, "/frame%05d.png", c.framesBefore);
            EXPECT_FALSE(fileExists(frames + name)) << "no cut frame under the final name";
        }
    }
}

// ---- 7: a display that goes away ---------------------------------------------------------------

// The X server killed under the live show: our own line, status 1, no hang, no core.
TEST(VanishedDisplay, TheLiveShowEndsWithItsOwnLineAndStatusOne) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    PrivateDisplay display;
    REQUIRE_DISPLAY(display);
    bool killed = false;
    const RunResult run = runShow({"--windowed", "--data", dataDir}, display, [&] {
        if (!killed && display.showIsRunning()) {
            display.kill();
            killed = true;
        }
    });
    ASSERT_TRUE(killed) << run.err;
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(countOf(run.err, "kordalvimmer: the display went away; the show ends\n"), 1) << run.err;
    EXPECT_EQ(run.err.find("X connection"), std::string::npos) << "Xlib's own words\n" << run.err;
}

// The X server killed under a render: the frames stay, a video is finished with them, and
// the run ends with 1, as it ends after an interrupt with its signal's status.
TEST(VanishedDisplay, ARenderKeepsItsFramesAndFinishesItsVideo) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    for (const bool video : {false, true}) {
        SCOPED_TRACE(video ? "video" : "frames");
        PrivateDisplay display;
        REQUIRE_DISPLAY(display);
        TempDir dir("kv-render-gone");
        const std::string out = video ? dir / "show.mkv" : dir / "frames";
        bool killed = false;
        const RunResult run = runShow(
            {"--render", out, "--size", "1024x768", "--fps", "25", "--data", dataDir, "--quiet"},
            display, [&] {
                if (killed) return;
                if (video ? fileSize(out) > 0 : fileExists(out + "/frame00002.png")) {
                    display.kill();
                    killed = true;
                }
            });
        ASSERT_TRUE(killed) << run.err;
        EXPECT_EQ(run.status, 1) << run.err;
        std::smatch m;
        const std::regex said("kordalvimmer: the display went away after ([0-9]+) frames; (.*)\n");
        ASSERT_TRUE(std::regex_search(run.err, m, said)) << run.err;
        EXPECT_EQ(countOf(run.err, "kordalvimmer: the display went away"), 1) << run.err;
        const long frames = std::stol(m[1]);
        EXPECT_GE(frames, 3);
        expectStoppedRenderKept(out, video, frames, m[2].str());
    }
}

// ---- 8: Ctrl+C and SIGTERM in the live show -----------------------------------------------------

// Each ends the show as Escape does, in a window and full screen, with 128 + the signal.
TEST(LiveSignals, SigintAndSigtermEndTheShowWithTheirStatus) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    const struct {
        int signal;
        const char* name;
        const char* mode;
    } cases[] = {
        {SIGINT, "SIGINT", "--windowed"},
        {SIGTERM, "SIGTERM", "--windowed"},
        {SIGINT, "SIGINT", "--fullscreen"},
        {SIGTERM, "SIGTERM", "--fullscreen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.mode);
        PrivateDisplay display;
        REQUIRE_DISPLAY(display);
        int pid = 0;
        bool sent = false;
        const RunResult run = runShow({c.mode, "--data", dataDir}, display, [&] {
            if (!sent && pid > 0 && display.showIsRunning()) sent = kill(pid, c.signal) == 0;
        }, &pid);
        ASSERT_TRUE(sent) << run.err;
        EXPECT_EQ(run.status, 128 + c.signal) << run.err;
        EXPECT_FALSE(run.timedOut) << "the show must end at once, not play on";
        EXPECT_EQ(countOf(run.err, std::string("kordalvimmer: stopped by ") + c.name + "\n"), 1)
            << run.err;
        // The window is gone with the process; the X server it ran on is still answering.
        EXPECT_TRUE(windowTitles(display.name().c_str()).empty());
    }
}

// ---- 9: faults while the viewer works the controls ------------------------------------------

namespace {

// The show with its clocks traced on `display`, its console in "show.log" of `home`.
std::unique_ptr<KeyedShow> startKeyedShow(const PrivateDisplay& display, const TempDir& home,
                                          const std::vector<std::string>& before,
                                          const std::vector<std::string>& args,
                                          std::vector<std::string> environment) {
    std::vector<std::string> argv = before;
    argv.insert(argv.end(), {showBinary, "--data", dataDir});
    argv.insert(argv.end(), args.begin(), args.end());
    // The caller's settings last, so that they win.
    environment.insert(environment.begin(), {display.environment(), "KV_SYNC_TRACE=1",
                                             "HOME=" + home.path(), "XDG_CONFIG_HOME"});
    return std::make_unique<KeyedShow>(argv, environment, home / "show.log", display.name());
}

const std::regex pausedLine("^Paused at ([0-9.]+) s$");
const std::regex pausedSeekLine("^At ([0-9.]+) s, paused$");

// Waits (a minute at most) until the show's console holds `text`, wherever among its lines.
bool waitForText(KeyedShow& show, const std::string& text) {
    for (int i = 0; i < 600 && show.running(); ++i) {
        if (show.log().find(text) != std::string::npos) return true;
        usleep(100000);
    }
    return show.log().find(text) != std::string::npos;
}

}  // namespace

// The sound device lost, while the show plays or while it is paused: a pause, seeks both
// ways and going on again are each answered, the music clock goes on from where each
// lands, and Escape ends the show. The loss is told once. (A server starved of the CPU on
// a busy machine may be taken for lost before it is killed: the line is then looked for
// wherever it is.)
TEST(SoundServer, PausesAndSeeksAfterTheDeviceIsLostAreAnswered) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    for (const bool lostWhilePaused : {false, true}) {
        SCOPED_TRACE(lostWhilePaused ? "lost while paused" : "lost while playing");
        PrivateDisplay display;
        REQUIRE_DISPLAY(display);
        PrivateSoundServer server(true);
        if (!server.up()) GTEST_SKIP() << server.why();
        TempDir home;
        mkdir((home / "Pictures").c_str(), 0755);
        const auto running =
            startKeyedShow(display, home, {}, {"--windowed", "--size", "320x180", "--start", "20"},
                           {server.environment(), "SDL_AUDIODRIVER"});
        KeyedShow& show = *running;
        ASSERT_TRUE(show.waitUntilPlaying()) << show.log();
        std::smatch m;
        const std::string lost = "kordalvimmer: the sound device ";
        if (lostWhilePaused) {
            show.press("space");
            ASSERT_TRUE(show.waitForLine(pausedLine, &m)) << show.log();
            server.kill();
            show.press("Right");
            ASSERT_TRUE(show.waitForLine(pausedSeekLine, &m)) << show.log();
            show.press("space");  // the loss is found once the music plays again
            ASSERT_TRUE(show.waitForLine(std::regex("^Playing on from "), &m)) << show.log();
        } else {
            server.kill();
        }
        ASSERT_TRUE(waitForText(show, lost)) << show.log();
        if (!lastShowState(show.log()).paused) {
            show.press("space");
            ASSERT_TRUE(show.waitForLine(pausedLine, &m)) << show.log();
        }
        const double pausedAt = lastShowState(show.log()).seconds;
        show.press("Right");
        ASSERT_TRUE(show.waitForLine(pausedSeekLine, &m)) << show.log();
        EXPECT_NEAR(std::stod(m[1]), std::min(pausedAt + 5, showEndFrameForTests / 44100.0), 1e-3);
        show.press("shift+Left");
        ASSERT_TRUE(show.waitForLine(pausedSeekLine, &m)) << show.log();
        show.press("space");
        ASSERT_TRUE(show.waitForLine(std::regex("^Playing on from ([0-9.]+) s$"), &m))
            << show.log();
        show.press("Left");
        ASSERT_TRUE(show.waitForLine(std::regex("^At ([0-9.]+) s$"), &m)) << show.log();
        show.press("s");
        ASSERT_TRUE(show.waitForLine(screenshotLine(), &m)) << show.log();
        show.press("Escape");
        ASSERT_TRUE(show.waitForEnd()) << show.log();
        EXPECT_EQ(show.exitStatus(), 0) << show.log();
        const std::string log = show.log();
        EXPECT_EQ(countOf(log, "kordalvimmer: the sound device "), 1) << log;
        expectClocksInStep(log);
        expectWholeScreenshots(log, home / "Pictures");
        expectNoComplaint(log, {"kordalvimmer: the sound device "});
    }
}

// A screenshot into a folder that is full, or on a file system mounted read-only: one line
// says why it was not kept, nothing is left in the folder, and the show goes on and
// answers the next key. The folder is a small tmpfs mounted for the show alone, in a mount
// namespace of its own (unshare), so no disk is filled and nothing needs root.
TEST(ScreenshotFolders, AFullOrReadOnlyFolderIsToldAndTheShowGoesOn) {
    if (!haveData()) GTEST_SKIP() << "no data in " << dataDir;
    if (!fileExists("/usr/bin/unshare")) GTEST_SKIP() << "no unshare (util-linux)";
    {
        RunOptions probe;
        probe.timeoutSeconds = 30;
        const RunResult can = runProgram(
            {"/usr/bin/unshare", "-rm", "/bin/sh", "-c", "mount -t tmpfs tmpfs /mnt"}, probe);
        if (can.status != 0)
            GTEST_SKIP() << "cannot mount a tmpfs in a namespace of our own: " << can.all();
    }
    const struct {
        const char* name;
        const char* mount;  // the shell's mount of the folder "$0", and what fills it
        const char* because;
    } cases[] = {
        {"full",
         "mount -t tmpfs -o size=16k tmpfs \"$0\" && { head -c 1048576 /dev/zero "
         ">\"$0/filler\" 2>/dev/null; true; }",
         "No space left on device"},
        {"read-only", "mount -t tmpfs -o ro tmpfs \"$0\"", "Read-only file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateDisplay display;
        REQUIRE_DISPLAY(display);
        TempDir home;
        const std::string pictures = home / "pictures";
        mkdir(pictures.c_str(), 0755);
        mkdir((home / "cfg").c_str(), 0755);
        ASSERT_TRUE(
            writeFile(home / "cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"" + pictures + "\"\n"));
        // The show, then what its folder holds as the namespace sees it, after a marker.
        const std::string script = std::string(c.mount) +
                                   " || exit 99; \"$@\"; status=$?; echo '-- the folder:'; "
                                   "ls -A \"$0\"; exit $status";
        const auto running = startKeyedShow(
            display, home, {"/usr/bin/unshare", "-rm", "/bin/sh", "-c", script, pictures},
            {"--windowed", "--size", "320x180", "--start", "30"},
            {"SDL_AUDIODRIVER=dummy", "XDG_CONFIG_HOME=" + home.path() + "/cfg"});
        KeyedShow& show = *running;
        ASSERT_TRUE(show.waitUntilPlaying()) << show.log();
        std::smatch m;
        const std::regex notKept("^kordalvimmer: the screenshot was not kept: cannot write " +
                                 pictures + "/kordalvimmer-[-0-9]+-t[0-9.]+\\.png: " + c.because +
                                 "$");
        show.press("s");
        ASSERT_TRUE(show.waitForLine(notKept, &m)) << show.log();
        show.press("space");
        ASSERT_TRUE(show.waitForLine(pausedLine, &m)) << show.log();
        show.press("F12");
        ASSERT_TRUE(show.waitForLine(notKept, &m)) << show.log();
        show.press("Right");
        ASSERT_TRUE(show.waitForLine(pausedSeekLine, &m)) << show.log();
        show.press("Escape");
        ASSERT_TRUE(show.waitForEnd()) << show.log();
        EXPECT_EQ(show.exitStatus(), 0) << show.log();
        const std::string log = show.log();
        const size_t listing = log.find("-- the folder:\n");
        ASSERT_NE(listing, std::string::npos) << log;
        EXPECT_EQ(log.substr(listing + 15),
                  std::string(c.mount).find("filler") != std::string::npos ? "filler\n" : "")
            << "a piece of a picture was left behind";
        expectNoComplaint(log, {"kordalvimmer: the screenshot was not kept: "});
    }
}
