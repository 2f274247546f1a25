// What the OS room does for the rest of the program besides the clock and the timer, on
// POSIX: files and folders, the search path, child processes, lists, formatted text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "os/files.h"
#include "os/process.h"
#include "os/text_format.h"
#include "os/text_list.h"
#include "support/files.h"

namespace {

// Separators are never merged or dropped: n of them give n + 1 items, so ",a," with two commas
// yields "", "a", "", and a text with none, even an empty one, yields itself as a single item.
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

static std::string whole(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatText(format, args);
    va_end(args);
    return text;
}

// size is what formatText is told the buffer holds, so it must not exceed the 64 bytes of out.
static std::string cut(size_t size, const char* format, ...) {
    char out[64];
    // With '#' everywhere, the first zero byte can only be one formatText wrote. Were it to leave
    // the text unended, strnlen would run on into the filler and the comparison would show it.
    memset(out, '#', sizeof out);
    va_list args;
    va_start(args, format);
    formatText(out, size, format, args);
    va_end(args);
    return std::string(out, strnlen(out, sizeof out));
}

TEST(TextFormat, WholeTextHoweverLongAndCutToFitABuffer) {
    // Variadic arguments are not converted to fit the format, so the u suffix and the size_t cast
    // give %X and %zu exactly the types they read.
    EXPECT_EQ(whole("chunk 0x%04X at byte %zu", 0x4D4Du, (size_t)4211),
              "chunk 0x4D4D at byte 4211");
    const std::string name(1000, 'n');
    EXPECT_EQ(whole("[%s]", name.c_str()), "[" + name + "]");  // past any first buffer
    EXPECT_EQ(whole("%s", ""), "");
    // The size counts the ending zero: of the nine characters in "1234-5678", 8 bytes keep seven
    // and the terminator.
    EXPECT_EQ(cut(8, "%d-%d", 1234, 5678), "1234-56");  // ended inside the buffer
    EXPECT_EQ(cut(1, "%d", 7), "");
}

TEST(Files, FoldersAndFiles) {
    TempDir dir("kv-os");
    // Neither "a" nor "b" exists yet, so one makeDirectories call has to create both levels.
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
    chmod(tool.c_str(), 0755);
    const char* saved = getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string savedPath = saved ? saved : "";
    // The missing first folder must be passed over, not end the search. The old path is replaced
    // whole, so no system folder can supply a match.
    setenv("PATH", ("/nonexistent:" + dir.path()).c_str(), 1);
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
    // After sh -c and its script, the next argument becomes $0. The file name thus arrives as
    // data, and the quoted "$0" keeps its apostrophe and space in one word.
    ChildProcess* child = startProcessWithInput({"/bin/sh", "-c", "cat > \"$0\"", out}, &error);
    ASSERT_NE(child, nullptr) << error;
    const std::string text = "frame bytes\n";
    EXPECT_TRUE(writeToProcess(child, text.data(), text.size()));
    // cat ends only at end of input, so finishing has to close the pipe and wait. Reading the file
    // before this could find it short or absent.
    EXPECT_EQ(finishProcess(child), 0);
    EXPECT_EQ(readFile(out), text);

    child = startProcessWithInput({"/bin/sh", "-c", "exit 3"}, &error);
    ASSERT_NE(child, nullptr) << error;
    EXPECT_EQ(finishProcess(child), 3);
}

TEST(Processes, AChildThatStopsReadingShowsAsAFailedWrite) {
    // Writing to a pipe with no reader raises SIGPIPE, which by default would kill the test
    // program before writeToProcess could return false.
    ignoreBrokenPipes();
    std::string error;
    ChildProcess* child = startProcessWithInput({"/bin/sh", "-c", "exit 0"}, &error);
    ASSERT_NE(child, nullptr) << error;
    const std::vector<char> block(1 << 20, 'x');
    bool failed = false;
    // The child may still be alive for the first write, so one success proves nothing; the loop
    // goes on until a write fails, at most 64 times.
    for (int i = 0; i < 64 && !failed; ++i)
        failed = !writeToProcess(child, block.data(), block.size());
    EXPECT_TRUE(failed);
    finishProcess(child);
}

}  // namespace

TEST(Files, ExecutableDirectoryIsWhereThisTestLives) {
    EXPECT_EQ(executableDirectory(), OS_TEST_BINARY_DIR);
}

TEST(Files, OnlyReadableRegularFilesCount) {
    TempDir folder("kv-files");
    const std::string dir = folder.path();
    { std::ofstream(dir + "/file") << "x"; }
    // Opening a FIFO to read normally blocks until a writer comes, and none does here, so a check
    // that simply opened the path would hang.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        bool readable;
    } cases[] = {
        {dir + "/file", true},  {dir, false},         {dir + "/missing", false},
        {dir + "/fifo", false}, {"/dev/zero", false},
    };
    for (const auto& c : cases) EXPECT_EQ(readableFile(c.path.c_str()), c.readable) << c.path;
}
