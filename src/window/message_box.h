// message_box.h - modal message boxes, and their answers given in advance.
//
// Threads: main thread only.
#pragma once

// ---- message boxes --------------------------------------------------------------------
// A fixed underlying type, so that the backends' interface (window/backend.h) can name
// these without this header.
enum BoxIcon : int {
    boxIconNone,
    boxIconQuestion,
    boxIconExclamation,
    boxIconInformation,
    boxIconHand,
};
enum BoxButtons : int { boxButtonsOk, boxButtonsYesNo };
enum BoxAnswer { boxAnswerNone = 0, boxAnswerOk = 1, boxAnswerYes = 6, boxAnswerNo = 7 };

// A modal box; returns the button pressed, or boxAnswerNone when no box could be shown
// (no display). The text and caption are shown exactly as given (also on stderr).
int showMessageBox(const char* text, const char* caption, BoxIcon icon, BoxButtons buttons);
// Answers a future box whose text equals `text` without showing it (tests, --windowed).
void presetMessageBoxAnswer(const char* text, int answer);
// Takes back every answer given in advance: the boxes are shown (or silent) again. A test
// that plays the show again in the same process starts from here.
void forgetMessageBoxAnswers();
// Makes every box return at once without blocking (headless runs): boxes that have no
// preset answer return boxAnswerNone after printing their text on stderr.
void setMessageBoxesSilent(bool silent);
