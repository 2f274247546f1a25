// shell.h - the entry, the window-event handler, the driver check, the main loop and the
// frame-count title. Main thread only.
#pragma once

#include "app/controls.h"
#include "app/gl_check.h"
#include "app/sync_trace.h"
#include "app/window.h"
#include "show/resources.h"
#include "show/sign.h"
#include "timeline/playback.h"
#include "timeline/timeline.h"
#include "window/events.h"

struct Options;

// What the window's messages set, read by the loop.
struct ShellInput {
    bool windowActive = false;
    unsigned char keyDown[256] = {};
    bool escapePressed = false;  // an Escape key-down since the loop began
    // The viewer's keys beyond Escape are answered (not with --classic, and not before the
    // first frame: keys pressed while the show loads had nothing to act on).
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
    WindowState window;
    ShellInput input;
    FpsTitle fps;
    ShowResources resources;
    TimelineState timeline;     // the timer thread's while the show plays
    TimelinePlayback playback;  // and the ticks it publishes for the frames
    GlCheck glCheck;            // a test run's GL errors (gl_check.h)
    TimelineState loaded;       // the timeline as loading left it: where every seek replays from
    Sign sign;                  // over the picture for a moment after a key
    SyncTrace syncTrace;        // the clocks on stderr, for tests (KV_SYNC_TRACE)
};

// The whole show: question, window, driver check, loading, timeline, loop, shutdown.
// Returns the process exit status.
int runShow(const Options& options);
// The same on records of the caller's, which start as made.
int runShow(LiveShow& show, const Options& options);
// Handles one event from the window: a resize, (de)activation, a key, the close button,
// the page's seek bar. The viewer's keys are noted in input.requests while input.controls.
void handleWindowEvent(ShellInput& input, const PlatformEvent& event);
// GLEW and the two ARB program extensions; ends the process when they are missing.
void checkDriver();
// Once per drawn frame, by the loop: the frame count in the title about once a second.
void updateFpsTitle(FpsTitle& fps);
