// shell.h - the live show: the entry, the window-event handler, the main loop and the
// frame-count title. Opened as every show is (setup.h). Main thread only.
#pragma once

#include "app/controls.h"
#include "app/frame_stats.h"
#include "app/settings.h"
#include "app/setup.h"
#include "app/sync_trace.h"
#include "show/sign.h"
#include "timeline/playback.h"
#include "timeline/timeline.h"
#include "window/events.h"

// What the window's messages set, read by the loop.
struct ShellInput {
    bool windowActive = false;
    unsigned char keyDown[256] = {};
    bool escapePressed = false;  // an Escape key-down since the loop began
    // The viewer's keys beyond Escape are answered (when the show answers them at all, and
    // not before the first frame: keys pressed while the show loads had nothing to act on).
    bool controls = false;
    ViewerRequests requests;  // what they asked since the last frame
    bool loop = false;        // start again at the end: --loop, or the page's choice
    long viewerKeys = 0;      // presses of the viewer's keys seen, answered or not (sync_trace.h)
};

// The frame count in the title.
struct FpsTitle {
    float frames = 0.0f;    // frames since the title was last set
    float lastTime = 0.0f;  // seconds
};

// The live show's records: owned by runShow, or by a test that looks into them after.
struct LiveShow {
    ShowSetup setup;  // setup.timeline is the timer thread's while the show plays
    ShellInput input;
    FpsTitle fps;
    TimelinePlayback playback;  // the ticks the timer publishes for the frames
    TimelineState loaded;       // the timeline as loading left it: where every seek replays from
    Sign sign;                  // over the picture for a moment after a key
    FrameStats stats;           // --stats
    SyncTrace syncTrace;        // the clocks on stderr, for tests (KV_SYNC_TRACE)
};

// The whole show: question, opening (window, driver check, loading), timeline, loop,
// shutdown. Returns the process exit status.
int runShow(const Settings& settings);
// The same on records of the caller's, which start as made.
int runShow(LiveShow& show, const Settings& settings);
// Handles one event from the window: a resize, (de)activation, a key, the close button,
// the page's seek bar. The viewer's keys are noted in input.requests while input.controls.
void handleWindowEvent(ShellInput& input, const PlatformEvent& event);
// Once per drawn frame, by the loop: the frame count in the title about once a second.
void updateFpsTitle(FpsTitle& fps);
