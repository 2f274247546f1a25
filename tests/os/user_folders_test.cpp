// Where a screenshot goes: the XDG user-dirs file as its format says, the folders tried in
// order, and names that never take another file's place; then keepPicture itself.
#include "os/user_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "os/files.h"
#include "os/pictures.h"
#include "support/files.h"

TEST(UserFolders, TheUserDirsFileNamesThePicturesFolder) {
    const std::string home = "/home/ann";
    const struct {
        const char* text;
        const char* folder;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/ann/Pictures"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "/home/ann/Bilder"},
        {"XDG_PICTURES_DIR=\"/data/photos/\"", "/data/photos"},       // absolute, no newline
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", "/home/ann/My \"Pics\""},  // escapes
        {"  XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\n", "/home/ann/B"},  // last
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""},       // the home folder: none
        {"XDG_PICTURES_DIR=\"$HOME\"\n", ""},
        {"XDG_PICTURES_DIR=\"Pictures\"\n", ""},     // relative: not the format
        {"XDG_PICTURES_DIR=\"$HOMEX/Pictures\"\n", ""},
        {"XDG_PICTURES_DIR=$HOME/Pictures\n", ""},   // unquoted
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\n", ""},  // unclosed
        {"XDG_PICTURES_DIR=\"$HOME/P\" x\n", ""},    // something after the quotes
        {"#XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", ""},
        {"XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xdgUserDir(c.text, "XDG_PICTURES_DIR", home), c.folder) << c.text;
    // Without a home, "$HOME/..." cannot be made absolute.
    EXPECT_EQ(xdgUserDir("XDG_PICTURES_DIR=\"$HOME/Pictures\"", "XDG_PICTURES_DIR", ""), "");
}

TEST(UserFolders, TheFileTheFoldersAndTheNamesTriedInOrder) {
    EXPECT_EQ(xdgUserDirsFile("/etc/cfg/", "/home/ann"), "/etc/cfg/user-dirs.dirs");
    EXPECT_EQ(xdgUserDirsFile("relative", "/home/ann/"), "/home/ann/.config/user-dirs.dirs");
    EXPECT_EQ(xdgUserDirsFile("", ""), "");

    using Folders = std::vector<std::string>;
    EXPECT_EQ(picturesFolderCandidates("/home/ann/Bilder", "/home/ann"),
              (Folders{"/home/ann/Bilder", "/home/ann/Pictures", "/home/ann", "."}));
    EXPECT_EQ(picturesFolderCandidates("/home/ann/Pictures", "/home/ann/"),
              (Folders{"/home/ann/Pictures", "/home/ann", "."}));
    EXPECT_EQ(picturesFolderCandidates("", "/"), (Folders{"/Pictures", "/", "."}));
    EXPECT_EQ(picturesFolderCandidates("C:\\Users\\Ann\\Pictures", ""),
              (Folders{"C:\\Users\\Ann\\Pictures", "."}));
    EXPECT_EQ(picturesFolderCandidates("", ""), (Folders{"."}));

    EXPECT_EQ(numberedFileName("shot.png", 1), "shot.png");
    EXPECT_EQ(numberedFileName("shot.png", 2), "shot-2.png");
    EXPECT_EQ(numberedFileName("a.b.png", 12), "a.b-12.png");
    EXPECT_EQ(numberedFileName("noext", 3), "noext-3");
}

// The picture goes where the user-dirs file says, a second of the same name beside it
// under a number; a folder that cannot be written gives a reason and no file.
TEST(UserFolders, KeepPictureWritesIntoThePicturesFolderAndSaysWhereOrWhyNot) {
    TempDir home;
    const std::string pictures = home.path() + "/Bilder";
    std::string error;
    ASSERT_TRUE(makeDirectories(pictures.c_str(), &error)) << error;
    ASSERT_TRUE(makeDirectories((home.path() + "/cfg").c_str(), &error)) << error;
    writeFile(home.path() + "/cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/cfg").c_str(), 1);
    const std::vector<unsigned char> png = {1, 2, 3};
    std::string where;
    ASSERT_TRUE(keepPicture("shot.png", png, &where, &error)) << error;
    EXPECT_EQ(where, pictures + "/shot.png");
    EXPECT_EQ(readFile(where), std::string("\x01\x02\x03", 3));
    ASSERT_TRUE(keepPicture("shot.png", png, &where, &error)) << error;
    EXPECT_EQ(where, pictures + "/shot-2.png");

    // No such folder named: ~/Pictures when there is one, else the home folder.
    writeFile(home.path() + "/cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Gone\"\n");
    ASSERT_TRUE(keepPicture("next.png", png, &where, &error)) << error;
    EXPECT_EQ(where, home.path() + "/next.png");

    // A folder no one may write into, root included.
    writeFile(home.path() + "/cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"/proc\"\n");
    EXPECT_FALSE(keepPicture("shot.png", png, &where, &error));
    EXPECT_NE(error.find("cannot write /proc/shot.png"), std::string::npos) << error;
    unsetenv("XDG_CONFIG_HOME");
}
