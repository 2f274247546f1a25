// controls.h - the viewer's keys in the live show: what each key asks for, how the asks
// of one burst of keys fold into one, where a seek lands, and the name a screenshot is
// kept under. Plain functions over the caller's records; the shell carries them out.
//
//   Space          pause / go on          Left, Right   5 s back / on (Shift: 1 s)
//   Home           back to the start      F12, S        screenshot
//   Escape         end the show
//
// A show that answers Escape alone (as the show always did) asks with escapeOnly.
#pragma once

#include <cstdint>
#include <string>

enum ViewerAction {
    viewerNothing,
    viewerQuit,
    viewerPause,      // pause, or go on when paused
    viewerSeek,       // by *seekSeconds (negative: back)
    viewerSeekStart,  // back to 0
    viewerScreenshot,
};

// How far Left and Right move the show, and with Shift held.
static const double seekStepSeconds = 5.0, fineSeekStepSeconds = 1.0;

// What a key press asks for (key: a virtual-key code). A key held down repeats only where
// repeating makes sense: the arrows keep seeking, as in a video player; a held Space,
// Home or screenshot key acts once.
ViewerAction viewerActionForKey(int key, bool shift, bool repeat, bool escapeOnly,
                                double* seekSeconds);

// What the keys since the last frame asked for, carried out once before the next one: a
// slow frame with a dozen repeats waiting makes one seek, not a queue of them.
struct ViewerRequests {
    bool togglePause = false;  // an odd number of pause presses
    bool seek = false;
    bool fromStart = false;    // the seek counts from 0, else from the show time then
    double seekSeconds = 0.0;  // how far, summed
    bool screenshot = false;
};
void requestViewerAction(ViewerRequests* requests, ViewerAction action, double seekSeconds);
// The page's seek bar: to that show time.
void requestSeekTo(ViewerRequests* requests, double seconds);

// Where a seek lands, in sample frames: `fromFrames` (the show time when it is carried
// out) moved as asked, held within the show: from 0 to its last frame before the end.
uint64_t seekTargetFrames(const ViewerRequests& requests, double fromFrames);

// A date and time of day, local.
struct CalendarTime {
    int year, month, day, hour, minute, second;
};
// "kordalvimmer-2026-12-18-104501-t041.20.png": when it was taken, then the show time to a
// hundredth of a second, so that the files sort by the day and name the moment.
std::string screenshotName(const CalendarTime& when, double showSeconds);
// The show time as the sign shows it: "0:41.2".
std::string showTimeText(double showSeconds);
