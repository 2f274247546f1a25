// setup.h - the show opened one way, for the live show and for renders alike: the window,
// the driver and GL checks, the picture's layout, and everything loaded onto the card.
// The two differ only in their clocks and where their frames go. Main thread only.
#pragma once

#include <string>

#include "app/gl_check.h"
#include "app/settings.h"
#include "app/window.h"
#include "show/picture_layout.h"
#include "show/resources.h"
#include "timeline/timeline.h"

// Where a show's frames go.
struct ShowTarget {
    int width = 0, height = 0;  // the window's pixels; hidden, the frames'
    bool fullscreen = false;
    // Nobody watches: a hidden window and an off-screen target of width x height that the
    // frames are read back from. No message box is shown.
    bool hidden = false;
    // Full screen at a chosen size: the picture is drawn at width x height and scaled to
    // the screen, rather than at the drawable's own pixels.
    bool fixedPicture = false;
    bool noticeSoftware = false;  // a software rasteriser named on stderr before loading
    // No show without data.avfs: frames drawn without it would be kept and passed on. The
    // live show plays what it can instead, the damage named as it is met.
    bool archiveRequired = false;
};

// What both kinds of show hold from opening to closing.
struct ShowSetup {
    bool open = false;
    WindowState window;
    ShowResources resources;
    TimelineState timeline;       // from show time 0, its scene lengths as the loading found them
    PictureLayout layout;         // at the size the show starts at
    GlCheck glCheck;              // a test run's GL errors (gl_check.h)
    double loadMilliseconds = 0;  // how long the loading took
    bool offscreen = false;       // an off-screen target was made for the frames
};

// Why a show did not open: the process status it ends with (2 for a size past what the
// driver draws, found before anything is loaded, else 1), and the reason in words.
struct SetupFailure {
    int status = 0;
    std::string reason;
};

// The window (hidden or not), the driver check (an on-screen show says it in a box too),
// the GL check as the settings ask, the layout and the loading sequence. false with the
// failure filled when a step fails; nothing is left open then. Nothing here ends the
// process.
bool openShow(ShowSetup& show, const Settings& settings, const ShowTarget& target,
              SetupFailure* failure);
// The off-screen target (if any), the window and what the loading took. Safe when not open.
void closeShow(ShowSetup& show);
