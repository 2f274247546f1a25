// The OS room's shared part, the same on every system: data paths, console lines, the
// tick source.
#include <gtest/gtest.h>

#include <string>

#include "os/clock.h"
#include "os/console.h"
#include "os/files.h"

// setDataDirectory keeps a setting that later dataPath calls read. Exactly one slash joins the
// parts, whether or not the directory ends in one, and an empty directory leaves the name bare.
TEST(DataPath, JoinsTheDirectoryWhenOneIsSet) {
    struct Case {
        const char* directory;
        const char* expected;
    } cases[] = {
        {"", "music.mp3"},
        {"/data", "/data/music.mp3"},
        {"/data/", "/data/music.mp3"},
        {"rel/dir", "rel/dir/music.mp3"},
    };
    for (const Case& c : cases) {
        setDataDirectory(c.directory);
        EXPECT_EQ(dataPath("music.mp3"), c.expected) << c.directory;
    }
    // The setting outlives this test, so it goes back to empty for those that follow.
    setDataDirectory("");
}

TEST(Console, LinesGoToStdoutAsFormatted) {
    testing::internal::CaptureStdout();
    consolePrintf("Plik %s nie zostal odnaleziony w archiwum.\n", "a.png");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Plik a.png nie zostal odnaleziony w archiwum.\n");
}

TEST(Clock, TickSourceReplacesTheClockUntilReset) {
    // Static, so the lambda can read it without a capture; only a captureless lambda converts to a
    // plain function pointer.
    static uint32_t fake = 42;
    setTickCountSource([](void*) { return fake; }, nullptr);
    EXPECT_EQ(tickCount(), 42u);
    fake = 0xFFFFFFFFu;
    EXPECT_EQ(tickCount(), 0xFFFFFFFFu);
    setTickCountSource(nullptr, nullptr);
    // The declarators are evaluated left to right, so a is read first; both may fall in the same
    // microsecond, hence LE.
    uint64_t a = monotonicMicros(), b = monotonicMicros();
    EXPECT_LE(a, b);
}

TEST(Console, QuietSilencesEveryLine) {
    testing::internal::CaptureStdout();
    consolePrintf("heard %d\n", 1);
    // Lines printed while quiet are dropped, not held back: the second never appears, even after
    // quiet ends.
    setConsoleQuiet(true);
    consolePrintf("unheard %d\n", 2);
    setConsoleQuiet(false);
    consolePrintf("heard %d\n", 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "heard 1\nheard 3\n");
}
