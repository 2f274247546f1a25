// The archive reader: the scan, its case rule and first-match rule, the console lines, and
// damaged archives that must end as "not found" or null, never as a crash or a wrong block.
#include "assets/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "assets/damage.h"
#include "support/archive_bytes.h"

namespace {

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { forgetDamage(); }
    void TearDown() override {
        if (archive.file) fclose(archive.file);
    }
    // Writes the image and opens it, keeping what the console said.
    bool openImage(const ArchiveImage& image) {
        path = dir + "/data.avfs";
        writeBytes(path, image.bytes);
        testing::internal::CaptureStdout();
        const bool ok = archive.open(path.c_str());
        console = testing::internal::GetCapturedStdout();
        return ok;
    }
    // load() with its console output and its stderr; the block is copied and freed.
    bool load(const char* name, Bytes* data) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        unsigned char* block = archive.load(name);
        console = testing::internal::GetCapturedStdout();
        errors = testing::internal::GetCapturedStderr();
        if (!block) return false;
        const uint32_t size = archive.entrySize(name);
        data->assign(block, block + size);
        free(block);
        return true;
    }
    TempDir folder{"kv-archive"};
    const std::string dir = folder.path();
    std::string path, console, errors;
    Archive archive;
};

TEST_F(ArchiveTest, LoadsEveryEntryWithExactConsoleLines) {
    const Bytes big(70000, 'x');
    ASSERT_TRUE(openImage(ArchiveImage(3)
                              .entry("glow.vert", bytesOf("void main(){}"))
                              .entry("big.bin", big)
                              .entry("empty.txt", {})));
    EXPECT_EQ(console, "Inicjalizacja pliku " + path + " zakonczona pomyslnie.\n");
    EXPECT_EQ(archive.entryCount, 3);

    Bytes data;
    ASSERT_TRUE(load("big.bin", &data));
    EXPECT_EQ(data, big);
    EXPECT_EQ(console, "Ladowanie pliku big.bin do pamieci zakonczone sukcesem.\n");

    // An empty entry is a valid empty block; its size equals a missing entry's (0).
    ASSERT_TRUE(load("empty.txt", &data));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(archive.entrySize("empty.txt"), 0u);

    testing::internal::CaptureStdout();
    EXPECT_EQ(archive.entrySize("glow.vert"), 13u);  // silent on success
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_FALSE(load("nope.png", &data));
    EXPECT_EQ(console, "Plik nope.png nie zostal odnaleziony w archiwum.\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(archive.entrySize("nope.png"), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Plik nope.png nie zostal odnaleziony w archiwum.\n");
}

TEST_F(ArchiveTest, NamesMatchIgnoringAsciiCaseAndTheFirstMatchWins) {
    const std::string longName(archiveMaxNameLength, 'n');
    ASSERT_TRUE(openImage(ArchiveImage(4)
                              .entry("Glow.Vert", bytesOf("first"))
                              .entry("GLOW.VERT", bytesOf("second, never found"))
                              .entry(longName, bytesOf("long"))
                              .entry("\xc4\x85.png", bytesOf("utf8"))));
    Bytes data;
    for (const char* name : {"glow.vert", "GLOW.VERT", "gLoW.vErT"}) {
        ASSERT_TRUE(load(name, &data)) << name;
        EXPECT_EQ(data, bytesOf("first")) << name;
    }
    ASSERT_TRUE(load(longName.c_str(), &data));
    EXPECT_EQ(data, bytesOf("long"));
    EXPECT_FALSE(load((longName + "n").c_str(), &data));
    // Only ASCII letters fold: the UTF-8 bytes of a Polish letter must match exactly.
    EXPECT_TRUE(load("\xc4\x85.PNG", &data));
    EXPECT_FALSE(load("\xc4\x84.png", &data));
}

TEST_F(ArchiveTest, HeaderBytesAreIgnored) {
    ASSERT_TRUE(openImage(ArchiveImage(1, 0xff).entry("a", bytesOf("abc"))));
    Bytes data;
    ASSERT_TRUE(load("A", &data));
    EXPECT_EQ(data, bytesOf("abc"));
}

// Archives whose entry table holds nothing findable, and must say so without reading
// beyond the file or allocating what the sizes claim.
struct DamagedCase {
    const char* what;
    ArchiveImage image;
    const char* name;        // the name looked up
    const char* consoleHas;  // a piece of the line printed for it
    const char* errorHas;    // a piece of the line on stderr
};

ArchiveImage truncatedImage() {
    ArchiveImage image(2);
    image.entry("first", Bytes(5000, 'a')).entry("second", Bytes(5000, 'b'));
    image.bytes.resize(image.bytes.size() - 3);
    return image;
}
ArchiveImage noNulImage() {
    ArchiveImage image(2);
    image.rawNameField(Bytes(archiveNameFieldSize, 'q'), zlibCompress(bytesOf("x")), 9, 1)
        .entry("after", bytesOf("y"));
    return image;
}

class ArchiveDamage : public ArchiveTest, public ::testing::WithParamInterface<int> {};

TEST_P(ArchiveDamage, ReportsNotFoundAndStaysInsideTheFile) {
    const Bytes stored = zlibCompress(bytesOf("payload"));
    const DamagedCase cases[] = {
        {"count zero", ArchiveImage(0).entry("a", bytesOf("a")), "a",
         "nie zostal odnaleziony w archiwum", " has no entry a"},
        {"count negative", ArchiveImage(-1).entry("a", bytesOf("a")), "a",
         "nie zostal odnaleziony w archiwum", " has no entry a"},
        {"count absurd", ArchiveImage(0x7fffffff).entry("a", bytesOf("a")), "b",
         "wychodzi poza koniec", " is damaged: entry 2 runs past the end of the file"},
        {"compressed size past the end", ArchiveImage(1).entryRaw("a", stored, 0xfffffff0u, 7), "a",
         "wychodzi poza koniec", " is damaged: entry 1 runs past the end of the file"},
        {"truncated data", truncatedImage(), "second", "wychodzi poza koniec",
         " is damaged: entry 2 runs past the end of the file"},
        {"name field without NUL", noNulImage(), "after", "bez zakonczenia",
         " is damaged: entry 1 has a name without its end"},
        {"impossible uncompressed size",
         ArchiveImage(1).entryRaw("a", stored, uint32_t(stored.size()), 0xffffffffu), "a",
         "uszkodzony", ": entry a is damaged (impossible sizes)"},
    };
    const DamagedCase& c = cases[GetParam()];
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(openImage(c.image));
    Bytes data;
    EXPECT_FALSE(load(c.name, &data));
    EXPECT_NE(console.find(c.consoleHas), std::string::npos) << console;
    EXPECT_NE(console.find(c.name), std::string::npos) << console;
    // The damage, or the missing entry, is named once on stderr and remembered.
    EXPECT_EQ(errors.rfind("kordalvimmer: " + path, 0), 0u) << errors;
    EXPECT_NE(errors.find(c.errorHas), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_TRUE(damageSeen());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(archive.entrySize(c.name), 0u);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "asked again, said again";
}
INSTANTIATE_TEST_SUITE_P(Cases, ArchiveDamage, ::testing::Range(0, 7));

// A cut archive is one damaged thing: however many names are looked up past the cut, and
// whether they exist or not, stderr names it once; the console still answers each lookup.
TEST_F(ArchiveTest, CutArchiveIsNamedOnceForEveryLookup) {
    ArchiveImage image(4);
    image.entry("first", bytesOf("1"));
    const size_t cut = image.bytes.size() + 10;  // inside the second entry's header
    image.entry("second", bytesOf("2")).entry("third", bytesOf("3")).entry("fourth", bytesOf("4"));
    image.bytes.resize(cut);
    ASSERT_TRUE(openImage(image));
    std::string allErrors;
    int notFoundLines = 0;
    Bytes data;
    for (int round = 0; round < 3; ++round)
        for (const char* name : {"second", "third", "fourth", "missing", "THIRD"}) {
            EXPECT_FALSE(load(name, &data)) << name;
            allErrors += errors;
            notFoundLines += console.find("nie zostal odnaleziony") != std::string::npos;
        }
    EXPECT_EQ(allErrors,
              "kordalvimmer: " + path + " is damaged: entry 2 runs past the end of the file\n");
    EXPECT_EQ(notFoundLines, 15);
    EXPECT_TRUE(load("first", &data)) << "the entries before the cut stay whole";
}

TEST_F(ArchiveTest, DamagedCompressedDataIsAFailureNotABlock) {
    const Bytes text = bytesOf(std::string(3000, 'z') + "tail");
    Bytes corrupt = zlibCompress(text);
    corrupt[corrupt.size() / 2] ^= 0x55;
    Bytes good = zlibCompress(text);
    ASSERT_TRUE(
        openImage(ArchiveImage(3)
                      .entryRaw("corrupt", corrupt, uint32_t(corrupt.size()), uint32_t(text.size()))
                      // claims more than the stream inflates to: a short inflation
                      .entryRaw("short", good, uint32_t(good.size()), uint32_t(text.size() + 10))
                      .entryRaw("notzlib", bytesOf("plain text"), 10, 10)));
    Bytes data;
    for (const char* name : {"corrupt", "short", "notzlib"}) {
        EXPECT_FALSE(load(name, &data)) << name;
        EXPECT_EQ(console, std::string("Blad dekompresji pliku ") + name +
                               ": dane w archiwum sa uszkodzone.\n");
        EXPECT_EQ(errors,
                  "kordalvimmer: " + path + ": entry " + name +
                      " is damaged (its compressed data does not inflate to its " +
                      std::to_string(std::string(name) == "notzlib"
                                         ? 10
                                         : text.size() + (std::string(name) == "short" ? 10 : 0)) +
                      " bytes)\n");
    }
}

TEST_F(ArchiveTest, HealthyArchiveReportsNoDamage) {
    ASSERT_TRUE(openImage(ArchiveImage(1).entry("a", bytesOf("abc"))));
    Bytes data;
    EXPECT_TRUE(load("a", &data));
    EXPECT_EQ(errors, "");
    EXPECT_FALSE(damageSeen());
}

TEST_F(ArchiveTest, OpenFailuresLeaveEveryNameMissing) {
    Bytes data;
    path = dir + "/missing.avfs";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(archive.open(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Uwaga, plik " + path + " nie istnieje lub nie moze zostac otworzony!\n");
    EXPECT_FALSE(load("a", &data));
    EXPECT_EQ(console, "Plik a nie zostal odnaleziony w archiwum.\n");

    // Too short to hold the entry count, and a directory: not archives.
    ArchiveImage shortImage(1);
    shortImage.bytes.resize(28);
    EXPECT_FALSE(openImage(shortImage));
    EXPECT_NE(console.find("nie jest archiwum"), std::string::npos);
    EXPECT_EQ(archive.file, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(archive.open(dir.c_str()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("nie jest archiwum"), std::string::npos);
    EXPECT_FALSE(load("a", &data));
    testing::internal::CaptureStdout();
    EXPECT_EQ(archive.entrySize("a"), 0u);
    testing::internal::GetCapturedStdout();
}

// contains() is for entries the reader can do without: it answers without a console line
// or a damage report, whatever it meets, and leaves the next load to say what it finds.
TEST_F(ArchiveTest, ContainsAnswersSilently) {
    const struct {
        const char* what;
        ArchiveImage image;
        const char* name;
        bool expected;
    } cases[] = {
        {"present", ArchiveImage(2).entry("a.png", bytesOf("1")).entry("b_hd.png", {}),
         "b_hd.png", true},
        {"present in another case", ArchiveImage(1).entry("b_hd.png", bytesOf("2")), "B_HD.PNG",
         true},
        {"missing", ArchiveImage(1).entry("a.png", bytesOf("1")), "a_hd.png", false},
        {"past a cut", truncatedImage(), "second", false},
        {"past a name without its end", noNulImage(), "after", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forgetDamage();
        ASSERT_TRUE(openImage(c.image));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(archive.contains(c.name), c.expected);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(damageSeen());
        fclose(archive.file);
        archive.file = nullptr;
    }
    // The first entry still loads after a scan: contains() leaves no state behind.
    ASSERT_TRUE(openImage(ArchiveImage(2).entry("a.png", bytesOf("xyz")).entry("b", {})));
    EXPECT_FALSE(archive.contains("c"));
    Bytes data;
    ASSERT_TRUE(load("a.png", &data));
    EXPECT_EQ(data, bytesOf("xyz"));
    archive.close();
    EXPECT_FALSE(archive.contains("a.png")) << "a closed archive holds nothing";
}

TEST_F(ArchiveTest, QuietArchivePrintsNothing) {
    archive.quiet = true;
    ASSERT_TRUE(openImage(ArchiveImage(1).entry("a", bytesOf("abc"))));
    Bytes data;
    EXPECT_TRUE(load("a", &data));
    EXPECT_FALSE(load("b", &data));
    EXPECT_EQ(console, "");
    // Its reader says in its own words what a missing entry costs it.
    EXPECT_EQ(errors, "");
    EXPECT_FALSE(damageSeen());
}

}  // namespace
