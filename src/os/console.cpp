// platform_common.cpp - the parts of the platform layer that every backend shares: the
// console, the tick-count source, the data directory, the message-box answers given in
// advance, the events the program posts to itself, and the grid of the periodic timer.
// The backends supply the native pieces (the clock itself, the box on screen) through
// platform_native.h.
//
// Threads: consolePrintf, tickCount, postQuit and postEvent may be called from any thread;
// the rest belongs to the main thread.
#include "platform/platform.h"
#include "platform/platform_native.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

// ---- console -------------------------------------------------------------------------

static std::mutex consoleMutex;
static std::atomic<bool> consoleQuiet{false};

void setConsoleQuiet(bool quiet) { consoleQuiet.store(quiet); }

void consolePrintf(const char* format, ...) {
    if (consoleQuiet.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(consoleMutex);
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
}

// ---- clock ---------------------------------------------------------------------------

static uint32_t (*tickSource)(void* user) = nullptr;
static void* tickSourceUser = nullptr;

uint32_t tickCount() {
    if (tickSource) return tickSource(tickSourceUser);
    return nativeTickCount();
}

void setTickCountSource(uint32_t (*source)(void* user), void* user) {
    tickSource = source;
    tickSourceUser = user;
}

// ---- files ---------------------------------------------------------------------------

static std::string dataDirectory;

void setDataDirectory(const char* directory) { dataDirectory = directory ? directory : ""; }

std::string dataPath(const char* fileName) {
    if (dataDirectory.empty()) return fileName;
    std::string path = dataDirectory;
    if (!isPathSeparator(path.back())) path += '/';
    return path + fileName;
}

// ---- message boxes -------------------------------------------------------------------

static struct {
    std::map<std::string, int> presetAnswers;  // box text -> answer
    bool silent = false;
} boxes;

void presetMessageBoxAnswer(const char* text, int answer) { boxes.presetAnswers[text] = answer; }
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

// ---- events posted by the program ------------------------------------------------------

static std::mutex postedMutex;
static std::deque<PlatformEvent> posted;  // postQuit / postEvent, any thread

void postQuit(int code) {
    PlatformEvent event = {};
    event.kind = eventQuit;
    event.code = code;
    postEvent(event);
}

void postEvent(const PlatformEvent& event) {
    std::lock_guard<std::mutex> lock(postedMutex);
    posted.push_back(event);
}

bool takePostedEvent(PlatformEvent* event) {
    std::lock_guard<std::mutex> lock(postedMutex);
    if (posted.empty()) return false;
    *event = posted.front();
    posted.pop_front();
    return true;
}

// ---- periodic timer grid -------------------------------------------------------------

uint64_t periodicDeadline(uint64_t startUs, uint64_t periodUs, uint64_t nowUs) {
    if (periodUs == 0) return nowUs;
    if (nowUs < startUs) return startUs;
    // Deadlines are start + k * period and nothing else: a late call never shifts the grid,
    // and calls that were missed entirely are skipped rather than fired in a burst.
    return startUs + ((nowUs - startUs) / periodUs + 1) * periodUs;
}

// ---- the end of the process ----------------------------------------------------------------

void endProcess(int status) {
    fflush(stdout);
    fflush(stderr);
    std::_Exit(status);
}

static void (*displayLostHandler)(void* user) = nullptr;
static void* displayLostUser = nullptr;

void setDisplayLostHandler(void (*handler)(void* user), void* user) {
    displayLostHandler = handler;
    displayLostUser = user;
}

void displayLost() {
    // Once only: a handler whose cleanup met the dead display again must not start over.
    static std::atomic<bool> once{false};
    if (!once.exchange(true)) {
        if (displayLostHandler) displayLostHandler(displayLostUser);
        else fprintf(stderr, "kordalvimmer: the display went away\n");
    }
    endProcess(1);
}
