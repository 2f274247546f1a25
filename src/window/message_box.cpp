// message_box.cpp - the message boxes' answers given in advance and the echo on stderr,
// shared by every backend, which shows the box itself (window/backend.h). Main thread.
#include "window/message_box.h"

#include "window/backend.h"

#include <cstdio>
#include <map>
#include <string>

static struct {
    std::map<std::string, int> presetAnswers;  // box text -> answer
    bool silent = false;
} boxes;

void presetMessageBoxAnswer(const char* text, int answer) { boxes.presetAnswers[text] = answer; }
void forgetMessageBoxAnswers() { boxes.presetAnswers.clear(); }
void setMessageBoxesSilent(bool silent) { boxes.silent = silent; }

static const char* answerName(int answer) {
    switch (answer) {
    case boxAnswerOk: return "OK";
    case boxAnswerYes: return "Yes";
    case boxAnswerNo: return "No";
    default: return "none";
    }
}

int showMessageBox(const char* text, const char* caption, BoxIcon icon, BoxButtons buttons) {
    // Every box is echoed on stderr, so that a run without a display (or a log of a test)
    // still tells what the viewer would have been asked.
    fprintf(stderr, "[%s] %s\n", caption, text);
    auto preset = boxes.presetAnswers.find(text);
    if (preset != boxes.presetAnswers.end()) {
        fprintf(stderr, "  -> %s (answered in advance)\n", answerName(preset->second));
        return preset->second;
    }
    if (boxes.silent) {
        fprintf(stderr, "  -> no answer (message boxes are off)\n");
        return boxAnswerNone;
    }
    std::string why;
    int answer = nativeMessageBox(text, caption, icon, buttons, &why);
    if (answer == boxAnswerNone) {
        // No display: nobody can answer. Say so and go on as if the box was dismissed.
        fprintf(stderr, "  -> no answer (no message box can be shown: %s)\n", why.c_str());
    }
    return answer;
}
