// The avfs tool through its binary: pack/list/extract round trips, the names it refuses,
// deterministic output readable by the show's Archive, and extraction that never leaves DIR.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "archive_bytes.h"
#include "assets/archive.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

using ToolRun = RunResult;

// Runs avfs with the arguments and collects both streams (the folder is the test's own).
ToolRun avfs(const std::string&, const std::vector<std::string>& args) {
    // AVFS_BINARY becomes argv[0] and the arguments follow in order, so an empty list runs the
    // tool by name alone, as the usage test does.
    std::vector<std::string> argv = {AVFS_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

// GoogleTest builds a new fixture for each test, so each one works in its own fresh folder, which
// is removed with its contents afterwards.
class AvfsTest : public ::testing::Test {
protected:
    void SetUp() override { dir = freshTempDir("avfs"); }
    void TearDown() override { fs::remove_all(dir); }
    // The name may hold subfolders, which are created before the write. The returned path can go
    // straight to the tool.
    std::string file(const std::string& name, const Bytes& content) {
        const std::string path = dir + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        writeBytes(path, content);
        return path;
    }
    std::string dir;
};

TEST_F(AvfsTest, PackListExtractRoundTrip) {
    Bytes noise(20000);
    unsigned seed = 7;
    // A fixed seed gives the same bytes on each run, and unsigned overflow simply wraps. The shift
    // takes the generator's better mixed upper bits: the first seed becomes 3429651764, which
    // shifted is 52332, so the first byte is 108.
    for (unsigned char& b : noise) b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16);
    const std::string a = file("in/glow.vert", bytesOf("void main() { gl_Position = ftransform(); }\n"));
    const std::string b = file("in/sub/noise.bin", noise);
    const std::string c = file("in/empty", {});

    ToolRun run = avfs(dir, {"pack", dir + "/data.avfs", a, b, c});
    ASSERT_EQ(run.status, 0) << run.err;

    run = avfs(dir, {"list", dir + "/data.avfs"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Bytes packedNoise = zlibCompress(noise);
    // Each line is name, stored size and original size, split by tabs. Folders are dropped, so
    // in/sub/noise.bin lists as noise.bin. The empty file still stores 8 bytes: a 2-byte zlib
    // header, a 2-byte empty block and a 4-byte checksum.
    EXPECT_EQ(run.out, "glow.vert\t" + std::to_string(zlibCompress(readBytes(a)).size()) + "\t44\n" +
                           "noise.bin\t" + std::to_string(packedNoise.size()) + "\t20000\nempty\t8\t0\n");

    run = avfs(dir, {"extract", dir + "/data.avfs", "-C", dir + "/out"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readBytes(dir + "/out/glow.vert"), readBytes(a));
    EXPECT_EQ(readBytes(dir + "/out/noise.bin"), noise);
    // An entry without content must still produce a file.
    EXPECT_TRUE(fs::exists(dir + "/out/empty"));
    EXPECT_EQ(fs::file_size(dir + "/out/empty"), 0u);

    // Named extraction matches ignoring case, like the show.
    run = avfs(dir, {"extract", dir + "/data.avfs", "-C", dir + "/one", "NOISE.BIN"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The request said NOISE.BIN, but the file on disk takes the archive's own spelling.
    EXPECT_EQ(readBytes(dir + "/one/noise.bin"), noise);
    EXPECT_FALSE(fs::exists(dir + "/one/glow.vert"));
    run = avfs(dir, {"extract", dir + "/data.avfs", "-C", dir + "/one", "missing.png"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("missing.png"), std::string::npos);

    // Same inputs, same bytes: zero header, level 9, and the show's reader finds it all.
    ASSERT_EQ(avfs(dir, {"pack", dir + "/again.avfs", a, b, c}).status, 0);
    const Bytes packed = readBytes(dir + "/data.avfs");
    EXPECT_EQ(readBytes(dir + "/again.avfs"), packed);
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 25), Bytes(25, 0));
    Archive archive;
    archive.quiet = true;
    ASSERT_TRUE(archive.open((dir + "/data.avfs").c_str()));
    unsigned char* block = archive.load("Noise.Bin");
    ASSERT_NE(block, nullptr);
    // The block carries no length of its own, so entrySize supplies it, again with a different
    // case from the stored name.
    EXPECT_EQ(Bytes(block, block + archive.entrySize("noise.bin")), noise);
    free(block);
    fclose(archive.file);
}

TEST_F(AvfsTest, PackRefusesNamesTheShowCouldNotFind) {
    const std::string ok = file("ok.txt", bytesOf("x"));
    // All rows are built before the loop starts, so writing sub/OK.TXT has already made the folder
    // that the last row tries to pack.
    const struct {
        std::string input;
        const char* errorHas;
    } cases[] = {
        {file(std::string(128, 'l'), bytesOf("x")), "at most 127"},
        {file("sub/OK.TXT", bytesOf("y")), "ignoring case"},
        {dir + "/does-not-exist", "does-not-exist"},
        {dir + "/sub", "directory"},
    };
    for (const auto& c : cases) {
        // ok.txt goes first so that sub/OK.TXT has something to clash with once its folder is
        // dropped.
        const ToolRun run = avfs(dir, {"pack", dir + "/out.avfs", ok, c.input});
        EXPECT_NE(run.status, 0) << c.input;
        EXPECT_NE(run.err.find(c.errorHas), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // 127 bytes is the longest name that fits.
    EXPECT_EQ(avfs(dir, {"pack", dir + "/out.avfs", file(std::string(127, 'l'), bytesOf("x"))}).status, 0);
}

TEST_F(AvfsTest, UsageErrorsAreOneLineAndNonZero) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"pack", "out.avfs"}, {"list"}, {"extract", "a.avfs", "b"}, {"extract", "a.avfs", "-C"}, {"frobnicate"}}) {
        const ToolRun run = avfs(dir, args);
        // Status 2 is for a wrong command line; a damaged archive gives 1.
        EXPECT_EQ(run.status, 2);
        // rfind with position 0 can match only at the start, so this is a prefix check.
        EXPECT_EQ(run.err.rfind("usage: avfs", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    }
}

TEST_F(AvfsTest, ExtractionNeverWritesOutsideTheDirectory) {
    // The folder sub must exist beforehand, or sub/inner could fail merely for want of a parent
    // and prove nothing.
    fs::create_directories(dir + "/out/sub");
    // A link planted under an entry's name must not carry the write elsewhere either.
    ASSERT_EQ(symlink((dir + "/victim").c_str(), (dir + "/out/link").c_str()), 0);
    // The count covers the nine refused names below plus good.txt.
    ArchiveImage image(10);
    for (const char* name : {"../escape", "/tmp/kv-absolute-escape", "sub/inner", "..\\back", "..", ".", "",
                             "C:evil", "link"})
        image.entry(name, bytesOf("evil"));
    // Placed last, this entry shows that the refusals before it do not stop the extraction.
    image.entry("good.txt", bytesOf("good"));
    writeBytes(dir + "/data.avfs", image.bytes);

    const ToolRun run = avfs(dir, {"extract", dir + "/data.avfs", "-C", dir + "/out"});
    // One refused entry is enough to fail the run, even though good.txt is written.
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(readBytes(dir + "/out/good.txt"), bytesOf("good"));
    EXPECT_FALSE(fs::exists(dir + "/escape"));
    EXPECT_FALSE(fs::exists("/tmp/kv-absolute-escape"));
    EXPECT_FALSE(fs::exists(dir + "/out/sub/inner"));
    // The planted link points at a file that does not exist, so writing through it would create
    // victim.
    EXPECT_FALSE(fs::exists(dir + "/victim"));
    // The backslash in the last name is expected as the four characters \x5c, because the tool
    // escapes it in its message.
    for (const char* name : {"../escape", "/tmp/kv-absolute-escape", "sub/inner", "..\\x5cback"})
        EXPECT_NE(run.err.find(name), std::string::npos) << name << " in " << run.err;
    // Only the good entry and the planted link remain in out/.
    size_t count = 0;
    // The comparison adds 1 for each item not called sub, and the iterator does not descend, so
    // good.txt and link make 2.
    for (const auto& e : fs::directory_iterator(dir + "/out")) count += e.path().filename() != "sub";
    EXPECT_EQ(count, 2u);
}

TEST_F(AvfsTest, DamagedArchivesGiveClearErrors) {
    const Bytes stored = zlibCompress(bytesOf("payload"));
    Bytes corrupt = stored;
    // Byte 3 lies past the two-byte zlib header, so the damage hits the compressed data itself.
    corrupt[3] ^= 0xff;
    ArchiveImage truncated(1);
    truncated.entry("a", Bytes(100, 'a'));
    // The entry's header still states the full stored size, which now reaches 2 bytes past the
    // end.
    truncated.bytes.resize(truncated.bytes.size() - 2);
    // "payload" is 7 bytes, so the row claiming 8 has an intact stream that inflates one byte
    // short.
    const struct {
        const char* what;
        Bytes bytes;
        const char* command;
        const char* errorHas;
    } cases[] = {
        {"short header", Bytes(20, 0), "list", "not an archive"},
        {"negative count", ArchiveImage(-5).bytes, "list", "negative entry count"},
        {"absurd count", ArchiveImage(1000000).entry("a", bytesOf("a")).bytes, "list", "entry 2 of 1000000 runs past"},
        {"truncated", truncated.bytes, "list", "runs past the end"},
        {"size past end", ArchiveImage(1).entryRaw("a", stored, 0xffffff00u, 7).bytes, "list", "runs past the end"},
        {"no NUL", ArchiveImage(1).rawNameField(Bytes(128, 'n'), stored, uint32_t(stored.size()), 7).bytes, "list",
         "without a terminating NUL"},
        {"corrupt zlib", ArchiveImage(1).entryRaw("a", corrupt, uint32_t(corrupt.size()), 7).bytes, "extract",
         "entry a is damaged"},
        {"short inflation", ArchiveImage(1).entryRaw("a", stored, uint32_t(stored.size()), 8).bytes, "extract",
         "entry a is damaged"},
        {"impossible size", ArchiveImage(1).entryRaw("a", stored, uint32_t(stored.size()), 0xffffffffu).bytes,
         "extract", "impossible sizes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir + "/bad.avfs", c.bytes);
        // Wrapping the command in std::string compares the text; two plain char pointers would
        // compare addresses.
        const ToolRun run = std::string(c.command) == "list" ? avfs(dir, {"list", dir + "/bad.avfs"})
                                                         : avfs(dir, {"extract", dir + "/bad.avfs", "-C", dir + "/x"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.errorHas), std::string::npos) << run.err;
        // The extract rows share folder x, so a file left by one damaged entry would fail the
        // later rows too.
        EXPECT_FALSE(fs::exists(dir + "/x/a"));
    }
}

}  // namespace
