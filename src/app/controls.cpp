// controls.cpp - the viewer's keys: a table of what each key does, the folding of a burst
// of them, the seek's bounds and the screenshot's name.
#include "app/controls.h"

#include <cmath>
#include <cstdio>

#include "audio/sample_rate.h"
#include "timeline/timeline.h"
#include "window/events.h"

namespace {

struct KeyRow {
    int key;
    ViewerAction action;
    double seconds;  // a seek's step; with Shift, fineSeconds
    double fineSeconds;
    bool repeats;  // a held key goes on acting
};

const KeyRow keyTable[] = {
    {keyEscape, viewerQuit, 0, 0, false},
    {keySpace, viewerPause, 0, 0, false},
    {keyLeft, viewerSeek, -seekStepSeconds, -fineSeekStepSeconds, true},
    {keyRight, viewerSeek, seekStepSeconds, fineSeekStepSeconds, true},
    {keyHome, viewerSeekStart, 0, 0, false},
    {keyF12, viewerScreenshot, 0, 0, false},
    // Laptops keep F12 behind an Fn key.
    {'S', viewerScreenshot, 0, 0, false},
};

}  // namespace

ViewerAction viewerActionForKey(int key, bool shift, bool repeat, bool escapeOnly,
                                double* seekSeconds) {
    *seekSeconds = 0.0;
    for (const KeyRow& row : keyTable) {
        if (row.key != key) continue;
        if (escapeOnly && row.action != viewerQuit) return viewerNothing;
        if (repeat && !row.repeats) return viewerNothing;
        *seekSeconds = shift ? row.fineSeconds : row.seconds;
        return row.action;
    }
    return viewerNothing;
}

void requestViewerAction(ViewerRequests* r, ViewerAction action, double seekSeconds) {
    switch (action) {
    case viewerPause: r->togglePause = !r->togglePause; break;
    case viewerSeek:
        r->seek = true;
        r->seekSeconds += seekSeconds;
        break;
    case viewerSeekStart: requestSeekTo(r, 0.0); break;
    case viewerScreenshot: r->screenshot = true; break;
    case viewerQuit:
    case viewerNothing: break;
    }
}

void requestSeekTo(ViewerRequests* r, double seconds) {
    r->seek = true;
    r->fromStart = true;
    r->seekSeconds = seconds;
}

uint64_t seekTargetFrames(const ViewerRequests& r, double fromFrames) {
    const double from = r.fromStart || !(fromFrames > 0.0) ? 0.0 : fromFrames;
    const double target = std::floor(from + r.seekSeconds * showSampleRate + 0.5);
    // The show ends at the first tick past showEndFrame: that frame itself is its last.
    if (!(target > 0.0)) return 0;
    if (target >= (double)showEndFrame) return showEndFrame;
    return (uint64_t)target;
}

std::string screenshotName(const CalendarTime& when, double showSeconds) {
    if (!(showSeconds >= 0.0)) showSeconds = 0.0;
    if (showSeconds > 999.99) showSeconds = 999.99;
    char name[96];
    snprintf(name, sizeof name, "kordalvimmer-%04d-%02d-%02d-%02d%02d%02d-t%06.2f.png", when.year,
             when.month, when.day, when.hour, when.minute, when.second,
             std::floor(showSeconds * 100.0) / 100.0);
    return name;
}

std::string showTimeText(double showSeconds) {
    if (!(showSeconds >= 0.0)) showSeconds = 0.0;
    const long tenths = (long)std::floor(showSeconds * 10.0);
    char text[32];
    snprintf(text, sizeof text, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}
