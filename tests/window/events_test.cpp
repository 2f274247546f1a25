// The window room's shared part, the same on every system and without a display: message
// boxes answered in advance or not shown at all, events posted from another thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "window/events.h"
#include "window/message_box.h"

TEST(MessageBoxes, PresetAnswersComeBackWithoutAnyBox) {
    presetMessageBoxAnswer("Question one?", boxAnswerNo);
    presetMessageBoxAnswer("Question two?", boxAnswerYes);
    EXPECT_EQ(showMessageBox("Question one?", "c", boxIconQuestion, boxButtonsYesNo), boxAnswerNo);
    EXPECT_EQ(showMessageBox("Question two?", "c", boxIconQuestion, boxButtonsYesNo), boxAnswerYes);
    presetMessageBoxAnswer("Question one?", boxAnswerYes);  // a later preset replaces it
    EXPECT_EQ(showMessageBox("Question one?", "c", boxIconQuestion, boxButtonsYesNo), boxAnswerYes);
    // Taken back, the same question finds no answer waiting (silent boxes give none).
    forgetMessageBoxAnswers();
    setMessageBoxesSilent(true);
    testing::internal::CaptureStderr();
    const int answer = showMessageBox("Question two?", "c", boxIconQuestion, boxButtonsYesNo);
    const std::string err = testing::internal::GetCapturedStderr();
    setMessageBoxesSilent(false);
    EXPECT_EQ(answer, boxAnswerNone);
    EXPECT_EQ(err.find("answered in advance"), std::string::npos) << err;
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
