// Where the data is found: --data alone when given; otherwise beside the executable, then
// the installed data folder relative to it, then the current folder; and the one line that
// names a missing file and where it was looked for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/data_location.h"
#include "os/files.h"

namespace {

namespace fs = std::filesystem;

void putData(const fs::path& dir) {
    fs::create_directories(dir);
    std::ofstream(dir / "data.avfs") << "a";
    std::ofstream(dir / "music.mp3") << "m";
}

// This test's own executable stands in for the program: its folder and the installed data
// folder beside it get data.avfs in turn, the current folder always has it.
TEST(DataLocation, SearchOrderIsOptionThenExecutableThenInstalledThenCurrent) {
    const fs::path exe = executableDirectory();
    ASSERT_FALSE(exe.empty());
    const fs::path installed = exe / "../share/kordalvimmer";
    const fs::path current = exe / "data-location-cwd";
    ASSERT_FALSE(fs::exists(exe / "data.avfs")) << "leftover from an earlier run";
    putData(current);
    const fs::path previous = fs::current_path();
    fs::current_path(current);
    std::string error;

    EXPECT_EQ(dataSearchPath("/some/dir"), (std::vector<std::string>{"/some/dir"}));
    EXPECT_EQ(dataSearchPath(""), (std::vector<std::string>{
                                      exe.string(), exe.string() + "/../share/kordalvimmer", "."}));

    ASSERT_TRUE(chooseDataDirectory("", true, &error)) << error;
    EXPECT_EQ(dataPath("data.avfs"), "data.avfs");

    putData(installed);
    ASSERT_TRUE(chooseDataDirectory("", true, &error)) << error;
    EXPECT_EQ(dataPath("music.mp3"), exe.string() + "/../share/kordalvimmer/music.mp3");

    putData(exe);
    ASSERT_TRUE(chooseDataDirectory("", true, &error)) << error;
    EXPECT_EQ(dataPath("data.avfs"), exe.string() + "/data.avfs");

    // --data wins over all of them, and is the only place looked at.
    const fs::path empty = exe / "data-location-empty";
    fs::create_directories(empty);
    EXPECT_FALSE(chooseDataDirectory(empty.string(), true, &error));
    EXPECT_EQ(error, "data.avfs not found or unreadable (looked in " + empty.string() + ")");

    // Without the music beside the archive the archive's folder is named.
    fs::remove(exe / "music.mp3");
    EXPECT_FALSE(chooseDataDirectory("", true, &error));
    EXPECT_EQ(error, "music.mp3 not found or unreadable in " + exe.string() +
                         " (the folder of data.avfs)");

    fs::current_path(previous);
    fs::remove(exe / "data.avfs");
    fs::remove_all(exe / "../share");
    fs::remove_all(current);
    fs::remove_all(empty);
    setDataDirectory("");
}

TEST(DataLocation, NowhereNamesEveryFolderLookedIn) {
    const std::string exe = executableDirectory();
    const fs::path nowhere = fs::path(exe) / "data-location-nowhere";
    fs::create_directories(nowhere);
    const fs::path previous = fs::current_path();
    fs::current_path(nowhere);
    std::string error;
    EXPECT_FALSE(chooseDataDirectory("", true, &error));
    EXPECT_EQ(error, "data.avfs not found or unreadable (looked in " + exe + ", " + exe +
                         "/../share/kordalvimmer, .)");
    // The timeline trace does without: no error, the current folder.
    EXPECT_TRUE(chooseDataDirectory("", false, &error));
    EXPECT_EQ(dataPath("data.avfs"), "data.avfs");
    fs::current_path(previous);
    fs::remove_all(nowhere);
}

}  // namespace
