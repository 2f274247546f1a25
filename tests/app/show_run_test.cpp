// The whole show end to end: the real loop, loading, timeline, music and frame, in this
// process (to see the title and post keys) and as the real executable (exit statuses and
// console lines). The music is a quiet tone made here; the in-process runs have no archive
// (the loader reports it and the show goes on), the executable gets the build's own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/shell.h"
#include "app/window.h"
#include "assets/damage.h"
#include "os/files.h"
#include "support/files.h"
#include "support/process.h"
#include "support/tone_mp3.h"
#include "timeline/timeline.h"
#include "window/events.h"
#include "window/message_box.h"
#include "window/window.h"

namespace {

// A directory holding only "music.mp3": 68 s of tone, past the show's end at 66.9 s.
std::string musicDirectory() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = std::string(KV_SHELL_WORK_DIR) + "/music68";
    mkdir(dir.c_str(), 0755);
    std::string mp3 = dir + "/music.mp3";
    struct stat st;
    if (stat(mp3.c_str(), &st) != 0) {
        // Made under a private name and renamed, so parallel test processes never see half.
        std::string part = mp3 + "." + std::to_string(getpid());
        if (!writeToneMp3(part, 68 * 44100) || rename(part.c_str(), mp3.c_str()) != 0) dir.clear();
    }
    return dir;
}

// Runs the show's executable in `cwd`; with noDisplay the X display is taken away.
RunResult runShowBinary(const std::vector<std::string>& args, const std::string& cwd,
                        bool noDisplay) {
    std::vector<std::string> argv = {KV_SHOW_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.timeoutSeconds = 100;
    options.workingDir = cwd;
    if (noDisplay) options.environment = {"DISPLAY", "WAYLAND_DISPLAY"};
    return runProgram(argv, options);
}

// Each run in this process starts as the first run of a process would: what a run before
// it left behind (the damage it met, which makes the status 1; the start-up answer its
// --windowed gave; events it never read) belongs to that run alone.
void forgetEarlierRuns() {
    forgetDamage();
    forgetMessageBoxAnswers();
    PlatformEvent leftover;
    while (pollEvent(&leftover)) {
    }
}

class Show : public ::testing::Test {
protected:
    void SetUp() override {
        forgetEarlierRuns();
        setMessageBoxesSilent(true);
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
        ASSERT_FALSE(musicDirectory().empty()) << "cannot write the test music";
    }
};

// The build's data.avfs beside the test's tone music, in a folder of this process's own:
// ctest runs the cases two at a time, and a shared folder would be relinked under a
// show that is reading it.
std::string fullDataDirectory() {
    static TempDir folder("kv-fulldata");
    const std::string& dir = folder.path();
    if (dir.empty()) return "";
    for (const std::string& name : {std::string("data.avfs"), std::string("music.mp3")}) {
        const std::string from = name == "data.avfs" ? std::string(KV_BUILD_DATA_DIR) + "/data.avfs"
                                                     : musicDirectory() + "/music.mp3";
        const std::string to = dir + "/" + name;
        remove(to.c_str());
        if (symlink(from.c_str(), to.c_str()) != 0) return "";
    }
    return dir;
}

// ---- in this process ---------------------------------------------------------------

struct LoopCase {
    const char* name;
    double start;                       // --start
    std::vector<PlatformEvent> posted;  // waiting before the loop's first pass
    int status;                         // runShow's result
    bool finished;                      // did the timeline end the show?
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

PlatformEvent key(EventKind kind, int code) {
    PlatformEvent e = {};
    e.kind = kind;
    e.key = code;
    return e;
}
PlatformEvent quit(int code) {
    PlatformEvent e = {};
    e.kind = eventQuit;
    e.code = code;
    return e;
}
PlatformEvent closeRequest() {
    PlatformEvent e = {};
    e.kind = eventClose;
    return e;
}

class ShowLoop : public Show, public ::testing::WithParamInterface<LoopCase> {};

bool haveBuildData() {
    return access((std::string(KV_BUILD_DATA_DIR) + "/data.avfs").c_str(), R_OK) == 0;
}

TEST_P(ShowLoop, EndsAsTheLoopRulesSay) {
    const LoopCase& c = GetParam();
    if (!haveBuildData())
        GTEST_SKIP() << "no data.avfs in " << KV_BUILD_DATA_DIR << " (build with KV_DATA=ON)";
    const std::string data = fullDataDirectory();
    ASSERT_FALSE(data.empty());
    setDataDirectory(data.c_str());
    for (const PlatformEvent& e : c.posted) postEvent(e);
    Options options;
    options.windowed = true;
    options.start = c.start;
    std::unique_ptr<LiveShow> show(new LiveShow);
    int status = runShow(*show, makeSettings(options, ""));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(show->setup.timeline.finished, c.finished);
    if (c.finished) {
        // Frames were drawn: the title carries the count and nothing else.
        EXPECT_TRUE(std::regex_match(std::string(windowTitle()), std::regex("fps: [0-9]+")))
            << windowTitle();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShowLoop,
    ::testing::Values(
        // 0.4 s before the end of the show: it ends by itself, status 0.
        LoopCase{"EndsByItself", 66.5, {}, 0, true},
        // Escape held at the first empty pass ends it long before the music does.
        LoopCase{"EscapeHeld", 0.0, {key(eventKeyDown, 27)}, 0, false},
        // Down and up in consecutive passes, before any frame: the press still ends the show
        // (at 5 fps most presses are over before the next frame).
        LoopCase{"EscapeTapped", 0.0, {key(eventKeyDown, 27), key(eventKeyUp, 27)}, 0, false},
        // Other keys' presses are not latched.
        LoopCase{"OtherKeyTapped", 66.5, {key(eventKeyDown, 'A'), key(eventKeyUp, 'A')}, 0, true},
        // Other keys do nothing.
        LoopCase{"OtherKey", 66.5, {key(eventKeyDown, 'A')}, 0, true},
        // The close button posts the quit message with 0.
        LoopCase{"CloseButton", 0.0, {closeRequest()}, 0, false},
        // The exit status is the quit message's code.
        LoopCase{"QuitCode", 0.0, {quit(3)}, 3, false}),
    [](const ::testing::TestParamInfo<LoopCase>& c) { return std::string(c.param.name); });

// Without any archive the show still plays what it can, to its end, and says on stderr
// what it missed; the run is then a failure.
TEST_F(Show, MissingArchiveInProcessPlaysOnAndEndsWithOne) {
    setDataDirectory(musicDirectory().c_str());
    Options options;
    options.windowed = true;
    options.start = 66.5;
    testing::internal::CaptureStderr();
    std::unique_ptr<LiveShow> show(new LiveShow);
    const int status = runShow(*show, makeSettings(options, ""));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(show->setup.timeline.finished) << "it played to the end";
    EXPECT_NE(err.find("kordalvimmer: " + musicDirectory() + "/data.avfs cannot be opened\n"),
              std::string::npos)
        << err;
}

// When the start-up question cannot be shown at all (silent boxes stand for no zenity, no
// fonts), the show plays in a window and says so.
TEST_F(Show, NoMessageBoxMeansAWindowAndAWord) {
    if (!haveBuildData()) GTEST_SKIP() << "no data.avfs in " << KV_BUILD_DATA_DIR;
    const std::string data = fullDataDirectory();
    setDataDirectory(data.c_str());
    Options options;  // neither --windowed nor --fullscreen: the box is asked
    options.start = 66.5;
    testing::internal::CaptureStderr();
    std::unique_ptr<LiveShow> show(new LiveShow);
    const int status = runShow(*show, makeSettings(options, ""));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << err;
    EXPECT_FALSE(show->setup.window.fullscreen);
    EXPECT_NE(
        err.find("kordalvimmer: the start-up question could not be shown; playing in a window"),
        std::string::npos)
        << err;
}

// ---- the executable ----------------------------------------------------------------

TEST_F(Show, ExecutableEndsByItselfWithStatusZero) {
    if (!haveBuildData())
        GTEST_SKIP() << "no data.avfs in " << KV_BUILD_DATA_DIR << " (build with KV_DATA=ON)";
    const std::string data = fullDataDirectory();
    ASSERT_FALSE(data.empty());
    RunResult run =
        runShowBinary({"--windowed", "--start", "66.5", "--data", data}, KV_SHELL_WORK_DIR, false);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("nie istnieje"), std::string::npos) << run.out;
    // The start-up question was answered by --windowed, not shown.
    EXPECT_NE(run.err.find("Do you like martial art's movies??"), std::string::npos) << run.err;
}

// A missing or unreadable data file: one line naming it and where it was looked for,
// status 1, and nothing opened (the start-up question is never reached).
TEST_F(Show, MissingDataFilesAreOneLineAndStatusOne) {
    const std::string work = KV_SHELL_WORK_DIR;
    const std::string onlyArchive = work + "/onlyarchive", unreadable = work + "/unreadable";
    mkdir(onlyArchive.c_str(), 0755);
    mkdir(unreadable.c_str(), 0755);
    mkdir((unreadable + "/data.avfs").c_str(),
          0755);  // a folder under the name cannot be read as a file
    ASSERT_TRUE(writeFile(onlyArchive + "/data.avfs", std::string("x")));
    const struct {
        std::string data;
        std::string line;
    } cases[] = {
        {musicDirectory(),
         "kordalvimmer: data.avfs not found or unreadable (looked in " + musicDirectory() + ")\n"},
        {unreadable,
         "kordalvimmer: data.avfs not found or unreadable (looked in " + unreadable + ")\n"},
        {onlyArchive, "kordalvimmer: music.mp3 not found or unreadable in " + onlyArchive +
                          " (the folder of data.avfs)\n"},
    };
    for (const auto& c : cases)
        for (const char* mode : {"--windowed", "--render"}) {
            std::vector<std::string> args = {mode, "--data", c.data};
            if (std::string(mode) == "--render") args.insert(args.begin() + 1, work + "/never");
            RunResult run = runShowBinary(args, work, false);
            EXPECT_EQ(run.status, 1) << mode << " " << c.data;
            EXPECT_EQ(run.err, c.line) << mode;
            EXPECT_EQ(run.out, "") << mode;
        }
    struct stat st;
    EXPECT_NE(stat((work + "/never").c_str(), &st), 0)
        << "the render made its output before failing";
}

TEST(ShowWithoutDisplay, FailureToOpenTheWindowIsANonZeroExit) {
    RunResult run = runShowBinary({"--windowed"}, KV_SHELL_WORK_DIR, true);
    EXPECT_NE(run.status, 0);
    EXPECT_LT(run.status, 128) << "it must end, not crash";
    EXPECT_NE(run.err.find("[ERROR] Failed To Register The Window Class."), std::string::npos)
        << run.err;
}

// Unusable command lines: a non-zero status and exactly one line on stderr.
TEST(ShowCommandLine, BadOptionsEndWithOneLineAndNonZero) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--start"},
        {"--start", "abc"},
        {"--start", "-1"},
        {"--windowed", "--fullscreen"},
        {"--data"},
        {"--data", "/nonexistent/kv-data"},
    };
    for (const auto& args : cases) {
        RunResult run = runShowBinary(args, KV_SHELL_WORK_DIR, true);
        EXPECT_NE(run.status, 0) << args[0];
        EXPECT_LT(run.status, 128) << args[0];
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    RunResult help = runShowBinary({"--help"}, KV_SHELL_WORK_DIR, true);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--windowed"), std::string::npos);
    RunResult version = runShowBinary({"--version"}, KV_SHELL_WORK_DIR, true);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("kordalvimmer ", 0), 0u) << version.out;
}

}  // namespace
