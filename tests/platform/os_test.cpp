// What the platform layer does for the rest of the program besides the window, clock, timer
// and music: files and folders, the search path, child processes, lists, and the off-screen
// target.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gl.h"
#include "platform/platform.h"
#include "platform/text_list.h"
#include "support/files.h"

namespace {

// Each separator ends one item and starts another, so "a,,b" has an empty item between its two
// commas and the result is never an empty list.
TEST(TextList, SplitsAtEverySeparator) {
    const struct {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"", {""}},
        {"1.5", {"1.5"}},
        {"1.5,3,20.25", {"1.5", "3", "20.25"}},
        {"a,,b", {"a", "", "b"}},
        {",a,", {"", "a", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitList(c.text, ','), c.items) << c.text;
}

TEST(Files, FoldersAndFiles) {
    TempDir dir("kv-platform");
    // Two levels are missing below the temporary folder, so creating only the last one would fail.
    const std::string nested = joinPath(joinPath(dir.path(), "a"), "b");
    std::string error;
    EXPECT_FALSE(isDirectory(nested.c_str()));
    ASSERT_TRUE(makeDirectories(nested.c_str(), &error)) << error;
    EXPECT_TRUE(isDirectory(nested.c_str()));
    EXPECT_FALSE(isRegularFile(nested.c_str()));

    const std::string file = joinPath(nested, "f.txt");
    ASSERT_TRUE(writeFile(file, std::string("x")));
    EXPECT_TRUE(isRegularFile(file.c_str()));
    EXPECT_FALSE(isDirectory(file.c_str()));
    // A file stands where the folder should be: a reason, and no folder.
    EXPECT_FALSE(makeDirectories(file.c_str(), &error));
    EXPECT_FALSE(error.empty());
}

TEST(Environment, FindsProgramsOnThePathOnly) {
    TempDir dir("kv-path");
    const std::string tool = dir / "kv-tool";
    ASSERT_TRUE(writeFile(tool, std::string("#!/bin/sh\n")));
    // A search for programs may pass over files without execute permission, so the tool is given
    // it before the lookup.
    chmod(tool.c_str(), 0755);
    const char* saved = getenv("PATH");
    // The environment owns the string getenv returns and setenv may replace it, so the text is
    // copied first.
    const std::string savedPath = saved ? saved : "";
    setenv("PATH", ("/nonexistent:" + dir.path()).c_str(), 1);
    // The lookups use EXPECT, not ASSERT: a failed one does not return early, and the path is
    // still put back below.
    EXPECT_EQ(findProgram("kv-tool"), tool);
    EXPECT_EQ(findProgram("kv-no-such-tool"), "");
    setenv("PATH", savedPath.c_str(), 1);
}

// The child reads what the caller writes; arguments reach it whole, quotes and spaces
// included; its exit status comes back.
TEST(Processes, InputArgumentsAndStatus) {
    TempDir dir("kv-child");
    const std::string out = dir / "it's here.txt";
    std::string error;
    // The script names its output through $0, which sh takes from the argument after the script,
    // so the path is never parsed as shell code.
    ChildProcess* child = startProcessWithInput({"/bin/sh", "-c", "cat > \"$0\"", out}, &error);
    ASSERT_NE(child, nullptr) << error;
    const std::string text = "frame bytes\n";
    EXPECT_TRUE(writeToProcess(child, text.data(), text.size()));
    // Status 0 means cat has seen end of input and exited, so the file is complete when it is read
    // next.
    EXPECT_EQ(finishProcess(child), 0);
    EXPECT_EQ(readFile(out), text);

    child = startProcessWithInput({"/bin/sh", "-c", "exit 3"}, &error);
    ASSERT_NE(child, nullptr) << error;
    EXPECT_EQ(finishProcess(child), 3);
}

TEST(Processes, AChildThatStopsReadingShowsAsAFailedWrite) {
    // Must come before the writes: the default action of SIGPIPE ends the whole process instead of
    // letting the write report an error.
    ignoreBrokenPipes();
    std::string error;
    ChildProcess* child = startProcessWithInput({"/bin/sh", "-c", "exit 0"}, &error);
    ASSERT_NE(child, nullptr) << error;
    // At 1 MiB a block is larger than a pipe's usual buffer, so a write cannot be absorbed whole
    // once nobody reads.
    const std::vector<char> block(1 << 20, 'x');
    bool failed = false;
    for (int i = 0; i < 64 && !failed; ++i)
        failed = !writeToProcess(child, block.data(), block.size());
    EXPECT_TRUE(failed);
    finishProcess(child);
}

// Drawing goes to the target while it exists, whatever the window's own size.
TEST(OffscreenTarget, TakesTheDrawingAndReadsBack) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
    // The && chain stops at the first step that fails. A window must exist before its context, and
    // the context must be current before any GL call below.
    ASSERT_TRUE(platformInit() && createWindow("offscreen test", 64, 48, 32, false, true) &&
                createGlContext() && makeGlContextCurrent());
    // Starts as an empty string, not null, because the assertion streams it on failure.
    const char* reason = "";
    ASSERT_TRUE(createOffscreenTarget(256, 256, &reason)) << reason;
    glViewport(0, 0, 256, 256);
    // Full green alone: 1.0 reads back as 255 in an 8-bit channel and 0.0 as 0. As pixel starts
    // zeroed, the 255 can only come from the read.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(200, 200, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);  // outside the 64x48 window
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);
    // Taken down in reverse: the target while its context is still current, the context released
    // and then destroyed, the window after it, the platform last.
    destroyOffscreenTarget();
    releaseGlContext();
    destroyGlContext();
    destroyWindow();
    platformShutdown();
}

}  // namespace

TEST(Files, ExecutableDirectoryIsWhereThisTestLives) {
    // The strings are compared exactly, so the build's macro must spell the folder as
    // executableDirectory does, trailing slash included.
    EXPECT_EQ(executableDirectory(), PLATFORM_TEST_BINARY_DIR);
}

TEST(Files, OnlyReadableRegularFilesCount) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kv-files-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    { std::ofstream(dir + "/file") << "x"; }
    // No writer ever opens this FIFO; a blocking open for reading would stall the test, so its
    // type has to rule it out.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        bool readable;
    } cases[] = {
        {dir + "/file", true},  {dir, false},         {dir + "/missing", false},
        {dir + "/fifo", false}, {"/dev/zero", false},
    };
    for (const auto& c : cases) EXPECT_EQ(readableFile(c.path.c_str()), c.readable) << c.path;
    std::filesystem::remove_all(dir);
}
