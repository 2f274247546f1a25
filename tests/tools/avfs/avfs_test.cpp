// The avfs tool through its binary: pack/list/extract round trips, the names it refuses,
// deterministic output readable by the show's Archive, extraction that never leaves DIR nor
// writes through a link, inputs that are not files, and memory that follows real sizes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "assets/archive.h"
#include "support/archive_bytes.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

using ToolRun = RunResult;

// Runs avfs with the arguments and collects both streams (the folder is the test's own).
ToolRun avfs(const std::string&, const std::vector<std::string>& args) {
    // The binary's path takes the place of argv[0], as a program expects. The function's unnamed
    // first parameter has no effect, so a test that wants output in its own folder must write the
    // full path into the arguments.
    std::vector<std::string> argv = {AVFS_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

// GoogleTest builds a new fixture object for each test, so tests share no archive or output folder
// and can reuse names such as data.avfs.
class AvfsTest : public ::testing::Test {
protected:
    TempDir folder{"kv-avfs"};
    // Makes missing parent folders first, so a name like "in/sub/noise.bin" works at once, and
    // returns the full path, ready to hand to avfs.
    std::string file(const std::string& name, const Bytes& content) {
        const std::string path = dir + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        writeBytes(path, content);
        return path;
    }
    // Must stay declared after folder: members are initialised in declaration order, and this one
    // reads folder.path().
    const std::string dir = folder.path();
};

// The first archive, data.avfs, is carried through the whole test: it is listed, extracted whole,
// extracted by name, compared with a second packing and finally opened by Archive. The early steps
// therefore use ASSERT, since the later ones mean nothing without them.
TEST_F(AvfsTest, PackListExtractRoundTrip) {
    // Noise from a fixed seed is the same on each run, and unsigned overflow simply wraps. The
    // bytes come from bits 16 to 23 because the low bits of such a generator repeat quickly.
    Bytes noise(20000);
    unsigned seed = 7;
    for (unsigned char& b : noise)
        b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16);
    const std::string a =
        file("in/glow.vert", bytesOf("void main() { gl_Position = ftransform(); }\n"));
    // The input lies in a subfolder, yet the listing below expects plain "noise.bin": an entry is
    // named by the file name alone.
    const std::string b = file("in/sub/noise.bin", noise);
    const std::string c = file("in/empty", {});

    ToolRun run = avfs(dir, {"pack", dir + "/data.avfs", a, b, c});
    ASSERT_EQ(run.status, 0) << run.err;

    run = avfs(dir, {"list", dir + "/data.avfs"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The listing gives name, packed size and real size, separated by tabs. Packed sizes are
    // computed with zlibCompress, so that helper and the tool must compress alike. The shader line
    // is 44 bytes with its newline, and an empty zlib stream takes 8: two of header, two of empty
    // block, four of checksum.
    const Bytes packedNoise = zlibCompress(noise);
    EXPECT_EQ(run.out, "glow.vert\t" + std::to_string(zlibCompress(readBytes(a)).size()) +
                           "\t44\n" + "noise.bin\t" + std::to_string(packedNoise.size()) +
                           "\t20000\nempty\t8\t0\n");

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
    // The file is looked for under the entry's own spelling, not the NOISE.BIN given on the
    // command line.
    EXPECT_EQ(readBytes(dir + "/one/noise.bin"), noise);
    EXPECT_FALSE(fs::exists(dir + "/one/glow.vert"));
    run = avfs(dir, {"extract", dir + "/data.avfs", "-C", dir + "/one", "missing.png"});
    // A name that matches no entry must be an error that repeats the name, not a silent success.
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("missing.png"), std::string::npos);

    // Same inputs, same bytes: zero header, level 9, and the show's reader finds it all.
    ASSERT_EQ(avfs(dir, {"pack", dir + "/again.avfs", a, b, c}).status, 0);
    const Bytes packed = readBytes(dir + "/data.avfs");
    EXPECT_EQ(readBytes(dir + "/again.avfs"), packed);
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + archiveHeaderSize),
              Bytes(archiveHeaderSize, 0));
    Archive archive;
    archive.quiet = true;
    ASSERT_TRUE(archive.open((dir + "/data.avfs").c_str()));
    // Both lookups use a different case: "Noise.Bin" to load and "noise.bin" for the size, and
    // both must reach the same entry.
    unsigned char* block = archive.load("Noise.Bin");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Bytes(block, block + archive.entrySize("noise.bin")), noise);
    // The block belongs to the caller once load returns it.
    free(block);
    fclose(archive.file);
}

TEST_F(AvfsTest, PackRefusesNamesTheShowCouldNotFind) {
    const std::string ok = file("ok.txt", bytesOf("x"));
    const struct {
        std::string input;
        const char* errorHas;
    } cases[] = {
        {file(std::string(archiveNameFieldSize, 'l'), bytesOf("x")), "at most 127"},
        {file("sub/OK.TXT", bytesOf("y")), "ignoring case"},
        {dir + "/does-not-exist", "does-not-exist"},
        {dir + "/sub", "directory"},
    };
    for (const auto& c : cases) {
        const ToolRun run = avfs(dir, {"pack", dir + "/out.avfs", ok, c.input});
        EXPECT_NE(run.status, 0) << c.input;
        EXPECT_NE(run.err.find(c.errorHas), std::string::npos) << run.err;
        // Exactly one newline means the refusal is a single line, with no usage text or second
        // message after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // 127 bytes is the longest name that fits.
    EXPECT_EQ(avfs(dir, {"pack", dir + "/out.avfs",
                         file(std::string(archiveMaxNameLength, 'l'), bytesOf("x"))})
                  .status,
              0);
}

TEST_F(AvfsTest, UsageErrorsAreOneLineAndNonZero) {
    // In order: no command, pack without inputs, list without an archive, extract with a stray
    // name but no -C, -C without its folder, and an unknown command.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"pack", "out.avfs"},
                                               {"list"},
                                               {"extract", "a.avfs", "b"},
                                               {"extract", "a.avfs", "-C"},
                                               {"frobnicate"}}) {
        const ToolRun run = avfs(dir, args);
        // Status 2 is for a wrong command line; the tests of bad input files below expect 1.
        EXPECT_EQ(run.status, 2);
        // rfind with position 0 can match only at the start, so this is a "begins with" check.
        EXPECT_EQ(run.err.rfind("usage: avfs", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    }
}

TEST_F(AvfsTest, ExtractionNeverWritesOutsideTheDirectory) {
    // The folder sub exists beforehand so that "sub/inner" could really be written if the tool
    // followed the path; a missing folder would hide that.
    fs::create_directories(dir + "/out/sub");
    // A link planted under an entry's name must not carry the write elsewhere either.
    ASSERT_EQ(symlink((dir + "/victim").c_str(), (dir + "/out/link").c_str()), 0);
    // The count covers the nine refused names below plus good.txt.
    ArchiveImage image(10);
    for (const char* name : {"../escape", "/tmp/kv-absolute-escape", "sub/inner", "..\\back", "..",
                             ".", "", "C:evil", "link"})
        image.entry(name, bytesOf("evil"));
    // The good entry comes last, so it is extracted only if the refusals before it do not stop the
    // run. The exit status must still report them.
    image.entry("good.txt", bytesOf("good"));
    writeBytes(dir + "/data.avfs", image.bytes);

    const ToolRun run = avfs(dir, {"extract", dir + "/data.avfs", "-C", dir + "/out"});
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(readBytes(dir + "/out/good.txt"), bytesOf("good"));
    EXPECT_FALSE(fs::exists(dir + "/escape"));
    EXPECT_FALSE(fs::exists("/tmp/kv-absolute-escape"));
    EXPECT_FALSE(fs::exists(dir + "/out/sub/inner"));
    EXPECT_FALSE(fs::exists(dir + "/victim"));
    // The last name is expected in escaped form: the message shows the backslash of "..\back" as
    // the four characters \x5c.
    for (const char* name : {"../escape", "/tmp/kv-absolute-escape", "sub/inner", "..\\x5cback"})
        EXPECT_NE(run.err.find(name), std::string::npos) << name << " in " << run.err;
    // Only the good entry and the planted link remain in out/.
    size_t count = 0;
    // The comparison adds 1 for each name except sub, which the test made itself. good.txt and
    // link give 2, and a leftover temporary file would make it more.
    for (const auto& e : fs::directory_iterator(dir + "/out"))
        count += e.path().filename() != "sub";
    EXPECT_EQ(count, 2u);
}

TEST_F(AvfsTest, DamagedArchivesGiveClearErrors) {
    const Bytes stored = zlibCompress(bytesOf("payload"));
    Bytes corrupt = stored;
    // Byte 3 lies behind the two-byte zlib header, so the stream still looks like zlib and the
    // damage shows only while inflating.
    corrupt[3] ^= 0xff;
    ArchiveImage truncated(1);
    truncated.entry("a", Bytes(100, 'a'));
    // The entry still states its full packed size, which now reaches two bytes beyond the end of
    // the file.
    truncated.bytes.resize(truncated.bytes.size() - 2);
    // The last argument of entryRaw is the stated inflated size. The stream really gives the 7
    // bytes of "payload", so stating 8 is a short inflation and 6 a long one. In the cut stream
    // the packed size is lowered by the same 5 bytes, so the entry fits the file and only
    // inflating finds the missing end.
    const struct {
        const char* what;
        Bytes bytes;
        const char* command;
        const char* errorHas;
    } cases[] = {
        {"short header", Bytes(20, 0), "list", "not an archive"},
        {"negative count", ArchiveImage(-5).bytes, "list", "negative entry count"},
        {"absurd count", ArchiveImage(1000000).entry("a", bytesOf("a")).bytes, "list",
         "entry 2 of 1000000 runs past"},
        {"truncated", truncated.bytes, "list", "runs past the end"},
        {"size past end", ArchiveImage(1).entryRaw("a", stored, 0xffffff00u, 7).bytes, "list",
         "runs past the end"},
        {"no NUL",
         ArchiveImage(1)
             .rawNameField(Bytes(archiveNameFieldSize, 'n'), stored, uint32_t(stored.size()), 7)
             .bytes,
         "list", "without a terminating NUL"},
        {"corrupt zlib", ArchiveImage(1).entryRaw("a", corrupt, uint32_t(corrupt.size()), 7).bytes,
         "extract", "entry a is damaged"},
        {"short inflation", ArchiveImage(1).entryRaw("a", stored, uint32_t(stored.size()), 8).bytes,
         "extract", "entry a is damaged"},
        {"impossible size",
         ArchiveImage(1).entryRaw("a", stored, uint32_t(stored.size()), 0xffffffffu).bytes,
         "extract", "impossible sizes"},
        {"long inflation", ArchiveImage(1).entryRaw("a", stored, uint32_t(stored.size()), 6).bytes,
         "extract", "inflates to more than its stated 6 bytes"},
        {"cut stream",
         ArchiveImage(1)
             .entryRaw("a", Bytes(stored.begin(), stored.end() - 5), uint32_t(stored.size() - 5), 7)
             .bytes,
         "extract", "cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir + "/bad.avfs", c.bytes);
        const ToolRun run = std::string(c.command) == "list"
                                ? avfs(dir, {"list", dir + "/bad.avfs"})
                                : avfs(dir, {"extract", dir + "/bad.avfs", "-C", dir + "/x"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.errorHas), std::string::npos) << run.err;
        // Nothing half written stays behind, not even a temporary file.
        EXPECT_TRUE(!fs::exists(dir + "/x") || fs::is_empty(dir + "/x"));
    }
}

TEST_F(AvfsTest, VersionAndHelpGoToStdout) {
    for (const char* option : {"--version", "--help"}) {
        const ToolRun run = avfs(dir, {option});
        EXPECT_EQ(run.status, 0);
        // The newline is part of the expected version text, so nothing may follow the version on
        // its line.
        EXPECT_EQ(
            run.out.rfind(
                std::string(option) == "--version" ? "avfs " KV_VERSION "\n" : "usage: avfs", 0),
            0u)
            << run.out;
        EXPECT_EQ(run.err, "");
    }
}

// A FIFO would block a reader for ever and a device never ends: every input must be a
// regular file, whichever command reads it.
TEST_F(AvfsTest, InputsThatAreNotRegularFilesAreRefused) {
    const std::string fifo = dir + "/fifo";
    // Nothing ever opens the other end, so a tool that opened this FIFO for ordinary reading would
    // hang instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir + "/folder");
    const struct {
        std::string path;
        const char* kind;
    } inputs[] = {
        {fifo, "a FIFO"}, {"/dev/zero", "a character device"}, {dir + "/folder", "a directory"}};
    // Three inputs times three commands give nine runs, each expected to end with the same
    // wording.
    for (const auto& input : inputs)
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{"list", input.path},
                                                   {"extract", input.path, "-C", dir + "/out"},
                                                   {"pack", dir + "/p.avfs", input.path}}) {
            SCOPED_TRACE(args[0] + " " + input.path);
            const ToolRun run = avfs(dir, args);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err,
                      "avfs: " + input.path + ": is " + input.kind + ", not a regular file\n");
        }
    // The output archive must not appear when its only input was refused.
    EXPECT_FALSE(fs::exists(dir + "/p.avfs"));
}

// An archive of 4 MB whose entry claims almost 4 GB (a size deflate could reach, so it is
// not refused outright) but really inflates to 4 MB: extraction must live within what the
// entry really gives, so it fails cleanly with the address space capped far below the claim.
TEST_F(AvfsTest, MemoryFollowsWhatAnEntryReallyInflatesTo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the cap allows";
#endif
    Bytes noise(4u << 20);
    unsigned seed = 11;
    for (unsigned char& b : noise)
        b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 16);
    // compressBound gives the upper limit for the buffer; compress2 then overwrites size with the
    // real length, to which the buffer is cut. Level 0 stores without compressing, so the archive
    // stays about as large as the noise.
    uLongf size = compressBound(noise.size());
    Bytes stored(size);
    ASSERT_EQ(compress2(stored.data(), &size, noise.data(), noise.size(), 0), Z_OK);
    stored.resize(size);
    // This is 4026531840 bytes, 960 times the 4194304 that are really there and still under
    // deflate's limit of roughly 1032 to 1.
    const uint32_t claimed = 0xF0000000u;
    // Checks the test's own premise: if the sizes were implausible, the tool could refuse them
    // before inflating and memory use would go untested.
    ASSERT_TRUE(archiveSizesPlausible(uint32_t(stored.size()), claimed));
    writeBytes(dir + "/big.avfs",
               ArchiveImage(1).entryRaw("big", stored, uint32_t(stored.size()), claimed).bytes);

    // ulimit is a shell builtin, hence the shell here instead of avfs(). Its unit is 1024 bytes,
    // so 262144 caps the address space at 256 MB, and the tool started by that shell inherits the
    // cap.
    const std::string command = "ulimit -v 262144; " + std::string(AVFS_BINARY) + " extract '" +
                                dir + "/big.avfs' -C '" + dir + "/out' 2>'" + dir + "/stderr'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    // Status 1 is the tool's own error exit; a crash on failed allocation would end differently.
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const Bytes err = readBytes(dir + "/stderr");
    EXPECT_NE(std::string(err.begin(), err.end())
                  .find("short data: 4194304 of its stated 4026531840 bytes"),
              std::string::npos)
        << std::string(err.begin(), err.end());
    EXPECT_TRUE(fs::is_empty(dir + "/out"));
}

// Extraction writes a new file and renames it into place: a hard or symbolic link already
// in DIR under an entry's name is replaced, and the file it pointed to is never touched.
TEST_F(AvfsTest, LinksInTheTargetAreReplacedNeverWrittenThrough) {
    fs::create_directories(dir + "/out");
    writeBytes(dir + "/precious", bytesOf("precious"));
    writeBytes(dir + "/other", bytesOf("other"));
    // A hard link shares its content with precious, so opening hard.txt for writing in place would
    // change both.
    ASSERT_EQ(link((dir + "/precious").c_str(), (dir + "/out/hard.txt").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/other").c_str(), (dir + "/out/soft.txt").c_str()), 0);
    writeBytes(dir + "/data.avfs", ArchiveImage(2)
                                       .entry("hard.txt", bytesOf("new hard"))
                                       .entry("soft.txt", bytesOf("new soft"))
                                       .bytes);

    const ToolRun run = avfs(dir, {"extract", dir + "/data.avfs", "-C", dir + "/out"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readBytes(dir + "/precious"), bytesOf("precious"));
    EXPECT_EQ(readBytes(dir + "/other"), bytesOf("other"));
    // The count falls from 2 back to 1 because the rename took the name in out/ away from the old
    // file.
    EXPECT_EQ(fs::hard_link_count(dir + "/precious"), 1u);
    EXPECT_EQ(readBytes(dir + "/out/hard.txt"), bytesOf("new hard"));
    EXPECT_FALSE(fs::is_symlink(dir + "/out/soft.txt"));
    EXPECT_EQ(readBytes(dir + "/out/soft.txt"), bytesOf("new soft"));
    // Two names in, two names out: no temporary file is left beside the results.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/out"), fs::directory_iterator{}), 2);
}

}  // namespace
