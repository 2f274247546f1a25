// Small pieces of the platform layer: data paths, message boxes answered in advance or
// not shown at all, console lines, events posted from another thread, the tick source.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/platform.h"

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
    setDataDirectory("");
}

TEST(MessageBoxes, PresetAnswersComeBackWithoutAnyBox) {
    presetMessageBoxAnswer("Question one?", boxAnswerNo);
    presetMessageBoxAnswer("Question two?", boxAnswerYes);
    EXPECT_EQ(showMessageBox("Question one?", "c", boxIconQuestion, boxButtonsYesNo), boxAnswerNo);
    EXPECT_EQ(showMessageBox("Question two?", "c", boxIconQuestion, boxButtonsYesNo), boxAnswerYes);
    presetMessageBoxAnswer("Question one?", boxAnswerYes);  // a later preset replaces it
    EXPECT_EQ(showMessageBox("Question one?", "c", boxIconQuestion, boxButtonsYesNo), boxAnswerYes);
}

TEST(MessageBoxes, SilentBoxesAnswerNothingAndPrintTheirTextOnStderr) {
    setMessageBoxesSilent(true);
    testing::internal::CaptureStderr();
    int answer = showMessageBox("Blad\ninicjalizacji.", "Buond", boxIconExclamation, boxButtonsOk);
    std::string err = testing::internal::GetCapturedStderr();
    setMessageBoxesSilent(false);
    EXPECT_EQ(answer, boxAnswerNone);
    EXPECT_NE(err.find("Buond"), std::string::npos) << err;
    EXPECT_NE(err.find("Blad\ninicjalizacji."), std::string::npos) << err;
}

TEST(Console, LinesGoToStdoutAsFormatted) {
    testing::internal::CaptureStdout();
    consolePrintf("Plik %s nie zostal odnaleziony w archiwum.\n", "a.png");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Plik a.png nie zostal odnaleziony w archiwum.\n");
}

TEST(Events, PostedEventsComeOutInOrderOnePerPoll) {
    std::thread poster([] {
        PlatformEvent key = {};
        key.kind = eventKeyDown;
        key.key = 27;
        postEvent(key);
        postQuit(3);
    });
    poster.join();
    PlatformEvent event;
    ASSERT_TRUE(pollEvent(&event));
    EXPECT_EQ(event.kind, eventKeyDown);
    EXPECT_EQ(event.key, 27);
    ASSERT_TRUE(pollEvent(&event));
    EXPECT_EQ(event.kind, eventQuit);
    EXPECT_EQ(event.code, 3);
    // Nothing posted comes out twice. The system may still have a message of its own for
    // the thread (Wine does at times, when other Wine programs run): those are "other".
    for (int i = 0; i < 100 && pollEvent(&event); ++i) EXPECT_EQ(event.kind, eventOther);
}

TEST(Clock, TickSourceReplacesTheClockUntilReset) {
    static uint32_t fake = 42;
    setTickCountSource([](void*) { return fake; }, nullptr);
    EXPECT_EQ(tickCount(), 42u);
    fake = 0xFFFFFFFFu;
    EXPECT_EQ(tickCount(), 0xFFFFFFFFu);
    setTickCountSource(nullptr, nullptr);
    uint64_t a = monotonicMicros(), b = monotonicMicros();
    EXPECT_LE(a, b);
}

TEST(Console, QuietSilencesEveryLine) {
    testing::internal::CaptureStdout();
    consolePrintf("heard %d\n", 1);
    setConsoleQuiet(true);
    consolePrintf("unheard %d\n", 2);
    setConsoleQuiet(false);
    consolePrintf("heard %d\n", 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "heard 1\nheard 3\n");
}
