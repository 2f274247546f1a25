// shell.cpp - the entry of the live show, its window-event handler, the main loop and the
// frame count in the title. Main thread only: the timer thread's only link to the
// loop is the tick it publishes, `finished` included.
#include "app/shell.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/dynamic_resolution.h"
#include "app/options.h"
#include "app/png_write.h"
#include "app/window.h"
#include "assets/damage.h"
#include "audio/sample_rate.h"
#include "gl/offscreen.h"
#include "os/clock.h"
#include "os/console.h"
#include "os/pictures.h"
#include "os/process.h"
#include "show/compose.h"
#include "show/resources.h"
#include "timeline/frame_state.h"
#include "timeline/timeline.h"
#include "window/events.h"
#include "window/message_box.h"
#include "window/window.h"

static const char* const startQuestion = "Do you like martial art's movies??";
static const int escapeKey = keyEscape;
// Damage met and GL errors in a test run must not look like a normal end to a calling
// script.
static const int failureStatus = 1;

void updateFpsTitle(FpsTitle& fps) {
    double now = tickCount() * 0.001;
    fps.frames += 1.0f;
    if (now - fps.lastTime > 1.0) {
        fps.lastTime = (float)now;
        char title[32];  // "fps: " and a 32-bit integer
        snprintf(title, sizeof title, "fps: %d", (int)fps.frames);
        setWindowTitle(title);
        fps.frames = 0.0f;
    }
}

void handleWindowEvent(ShellInput& input, const PlatformEvent& event) {
    switch (event.kind) {
    case eventResize: resizeView(event.width, event.height); break;
    case eventActivate: input.windowActive = !event.minimised; break;
    case eventClose: postQuit(0); break;  // the window itself goes in closeWindow
    case eventKeyDown:
        if (event.key >= 0 && event.key < 256) input.keyDown[event.key] = 1;
        // Latched: a tap whose key-up comes before the next frame still counts, at any
        // frame rate.
        if (event.key == escapeKey) input.escapePressed = true;
        {
            double seconds = 0.0;
            if (!event.repeat &&
                viewerActionForKey(event.key, event.shift, false, false, &seconds) != viewerNothing)
                ++input.viewerKeys;
            if (!input.controls) break;
            const ViewerAction action =
                viewerActionForKey(event.key, event.shift, event.repeat, false, &seconds);
            requestViewerAction(&input.requests, action, seconds);
        }
        break;
    case eventSeekTo:
        if (input.controls) requestSeekTo(&input.requests, event.code / 1000.0);
        break;
    case eventLoopChoice: input.loop = event.code != 0; break;
    case eventKeyUp:
        if (event.key >= 0 && event.key < 256) input.keyDown[event.key] = 0;
        break;
    case eventMouseDown: break;  // swallowed
    default: break;
    }
}

// The display went away under the show: nothing on screen can be restored, but the music
// and the timer are stopped before the process ends (see setDisplayLostHandler).
static void showDisplayLost(void* user) {
    fprintf(stderr, "kordalvimmer: the display went away; the show ends\n");
    stopTimeline(static_cast<LiveShow*>(user)->playback);
}

int runShow(const Settings& settings) {
    // A few kilobytes of records, on the heap rather than the main thread's stack.
    std::unique_ptr<LiveShow> show(new LiveShow);
    return runShow(*show, settings);
}

// The start-up question, answered in advance by --windowed or --fullscreen: true for full
// screen. When no box could be shown at all, nobody said yes: a window, and a word on
// stderr about why.
static bool askFullscreen(const Options& options) {
    if (options.windowed) presetMessageBoxAnswer(startQuestion, boxAnswerNo);
    if (options.fullscreen) presetMessageBoxAnswer(startQuestion, boxAnswerYes);
    const int answer =
        showMessageBox(startQuestion, "That's the question!", boxIconQuestion, boxButtonsYesNo);
    if (answer == boxAnswerNone)
        fprintf(stderr,
                "kordalvimmer: the start-up question could not be shown; playing in a window "
                "(--fullscreen plays full screen)\n");
    return answer != boxAnswerNo && answer != boxAnswerNone;
}

// The picture's size while the show plays: fixed, or following the frame rate (dynamic),
// at most the screen's own pixels.
struct PictureSizing {
    bool dynamic = false;
    DynamicResolution resolution;
    int screenWidth = 0, screenHeight = 0;
};

// A new screen: its own pixels and the samples asked for again, and the frame rate
// measured afresh.
static void restartSizing(PictureSizing& sizing, int samples) {
    screenSize(&sizing.screenWidth, &sizing.screenHeight);
    resetDynamicResolution(&sizing.resolution, sizing.screenWidth, sizing.screenHeight, samples);
}

// ---- the viewer's controls ------------------------------------------------------------

// Show time in seconds from the music clock's sample frames (-1 without a stream).
static double secondsOf(double frames) { return frames > 0.0 ? frames / showSampleRate : 0.0; }

// The state after a key, on the console ("Paused at 41.200000 s", "At 46.200000 s,
// paused") and for a moment over the picture.
static void tellState(LiveShow& show, const char* what, bool afterSeek) {
    const double seconds = secondsOf(showClockFrames(show.playback));
    const bool paused = show.playback.paused;
    consolePrintf("%s %.6f s%s\n", what, seconds, paused && afterSeek ? ", paused" : "");
    showSign(&show.sign, std::string(paused ? "# " : "> ") + showTimeText(seconds),
             monotonicMicros());
}

// The seek made while the timer is stopped, so that the trace sees the tick it publishes
// before the next one replaces it.
static bool seekWithTrace(LiveShow& show, uint64_t target) {
    const bool wasPaused = show.playback.paused;
    pauseTimeline(show.playback);
    const bool moved = seekTimeline(show.playback, show.loaded, target);
    if (moved) traceSeek(&show.syncTrace, show.playback, target);
    if (!wasPaused) resumeTimeline(show.playback);
    return moved;
}

// What the keys since the last frame asked for, but the screenshot, which is taken of the
// next frame.
static void carryOutRequests(LiveShow& show) {
    ViewerRequests& asked = show.input.requests;
    if (asked.togglePause) {
        if (show.playback.paused) resumeTimeline(show.playback);
        else pauseTimeline(show.playback);
        tellState(show, show.playback.paused ? "Paused at" : "Playing on from", false);
    }
    if (asked.seek) {
        const uint64_t target = seekTargetFrames(asked, showClockFrames(show.playback));
        if (seekWithTrace(show, target)) tellState(show, "At", true);
    }
    const bool screenshot = asked.screenshot;
    asked = ViewerRequests();
    asked.screenshot = screenshot;
}

// The show over: with --loop (or the page's choice) it starts again from 0, music and all,
// without loading again. false when it is to end (no loop, or the music stream is gone).
static bool startAgain(LiveShow& show) {
    if (!show.input.loop) return false;
    traceShowEnd(show.syncTrace, show.playback);
    if (!seekWithTrace(show, 0)) return false;
    consolePrintf("Playing again from the start\n");
    return true;
}

// The band of the frame just drawn (before the sign), at the picture's own pixels, kept as
// a PNG where the viewer's pictures go. The band alone: the black around it is only the
// window's shape, and a picture to keep or pass on is the show's own. One line says where
// it went, or why it did not; the show goes on either way.
static void takeScreenshot(LiveShow& show, const PictureLayout& layout, double seconds) {
    const int x = layout.x > 0 ? layout.x : 0;
    const int right =
        layout.x + layout.width < layout.outputWidth ? layout.x + layout.width : layout.outputWidth;
    const int width = right - x, height = layout.bandTo - layout.bandFrom;
    if (width <= 0 || height <= 0) return;
    std::vector<unsigned char> rgb((size_t)width * height * 3), png;
    readPixelsTopFirst(x, layout.bandFrom, width, height, rgb.data());
    const time_t now = time(nullptr);
    const tm* local = localtime(&now);
    CalendarTime when = {1970, 1, 1, 0, 0, 0};
    if (local)
        when = {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                local->tm_hour,        local->tm_min,     local->tm_sec};
    std::string where, error;
    const bool kept = encodePng(rgb.data(), width, height, 6, &png, &error) &&
                      keepPicture(screenshotName(when, seconds).c_str(), png, &where, &error);
    if (kept) {
        consolePrintf("Screenshot %dx%d: %s\n", width, height, where.c_str());
    } else {
        fprintf(stderr, "kordalvimmer: the screenshot was not kept: %s\n", error.c_str());
        fflush(stderr);
    }
    showSign(&show.sign, kept ? "SAVED" : "NOT SAVED", monotonicMicros());
}

// --stats: the frame just shown counted, and once a second the line for those before it.
static void countFrame(LiveShow& show, const PictureSizing& sizing, const PictureLayout& layout) {
    FrameStatsPicture picture;
    picture.width = layout.outputWidth;
    picture.height = layout.outputHeight;
    picture.scale = sizing.dynamic ? sizing.resolution.scale : 1.0;
    const ComposeState& drawn = show.setup.resources.compose;
    picture.antialiasing = antialiasingName(drawn.drawnSampling, drawn.edgesSmoothed);
    std::string line;
    if (!frameStatsFrame(&show.stats, monotonicMicros(), picture, &line)) return;
    fputs(line.c_str(), stderr);
    fflush(stderr);
}

// One frame drawn and shown, and the picture's size moved after it when it follows the
// frame rate.
static void showFrame(LiveShow& show, const Settings& settings, PictureSizing& sizing) {
    const ShowBehaviour& behaviour = settings.behaviour;
    // Laid out afresh every frame: the window's size and the picture's follow resizes and
    // the frame rate.
    int drawWidth = 0, drawHeight = 0;
    drawableSize(&drawWidth, &drawHeight);
    const PictureLayout layout = layoutPicture(drawWidth, drawHeight, behaviour.fit);
    // The samples follow the frame rate with the picture's size; the live show keeps its
    // frame rate rather than supersample.
    ComposeSettings compose;
    compose.samples = sizing.dynamic ? sizing.resolution.samples : liveSamples(settings);
    compose.smoothCurves = behaviour.smoothCurves;
    // Where the samples are given up for the frame rate, the edges are smoothed in the
    // compose pass instead, and the blobs cut only where the picture needs it.
    compose.edgeSmoothing = liveSamples(settings) > 1;
    compose.blobStrayPixels = liveBlobStrayPixels;
    // The last tick, once for the frame: drawn as it is when poses step once a tick;
    // otherwise it is carried on to the music clock as the drawing starts, the moment the
    // frame shows. A paused show's clock stands still, and so does its picture.
    const TimelineState ticked = publishedTick(show.playback.published);
    const double frames = showClockFrames(show.playback);
    const FrameState frame =
        behaviour.framesAtOwnTime ? stateAtShowTime(ticked, frames) : frameStateOf(ticked);
    drawFrame(frame, show.setup.resources, layout, compose);
    if (behaviour.viewerKeys) {
        const double seconds = secondsOf(frames);
        if (show.input.requests.screenshot) {
            show.input.requests.screenshot = false;
            takeScreenshot(show, layout, seconds);
        }
        drawSign(show.sign, layout, monotonicMicros());
        if (show.input.controls)
            tellShowState(seconds, (double)showEndFrame / showSampleRate, show.playback.paused);
    }
    sweepGlErrors(&show.setup.glCheck, "in a frame");
    updateFpsTitle(show.fps);
    swapBuffers();
    if (settings.options.stats) countFrame(show, sizing, layout);
    if (sizing.dynamic && dynamicResolutionFrame(&sizing.resolution, monotonicMicros())) {
        int w = 0, h = 0;
        dynamicPictureSize(sizing.resolution, sizing.screenWidth, sizing.screenHeight, &w, &h);
        setPictureSize(w, h);
        drawableSize(&w, &h);
        resizeView(w, h);
    }
}

// One message per pass; a frame only when the queue is empty and the window is not
// minimised. An Escape press seen since the start ends the show at such a pass. Returns
// the code of the quit message, if one ends the loop, else 0.
static int playShow(LiveShow& show, const Settings& settings, PictureSizing& sizing) {
    ShellInput& input = show.input;
    input.escapePressed = false;
    input.controls = false;
    for (;;) {
        if (publishedTick(show.playback.published).finished && !startAgain(show)) break;
        if (interruptSignal()) break;
        PlatformEvent event;
        if (pollEvent(&event)) {
            if (event.kind == eventQuit) return event.code;
            if (event.kind == eventResize && sizing.dynamic) {
                setPictureSize(0, 0);
                restartSizing(sizing, liveSamples(settings));
                drawableSize(&event.width, &event.height);
            }
            handleWindowEvent(input, event);
            continue;
        }
        if (!input.windowActive) continue;
        if (input.keyDown[escapeKey] || input.escapePressed) break;
        carryOutRequests(show);
        showFrame(show, settings, sizing);
        traceFrame(&show.syncTrace, show.playback, input.viewerKeys);
        input.controls = settings.behaviour.viewerKeys;
    }
    return 0;
}

int runShow(LiveShow& show, const Settings& settings) {
    const Options& options = settings.options;
    const ShowBehaviour& behaviour = settings.behaviour;
    // Ctrl+C and SIGTERM (console control events on Windows) end the show as Escape does,
    // with their own status. Caught before the video subsystem starts: SDL then leaves them
    // to us instead of turning them into a close request that would end with status 0.
    catchInterrupts();
    show.input.loop = options.loop;
    ShowTarget target;
    target.fullscreen = askFullscreen(options);
    outputSize(settings, &target.width, &target.height);
    // Full screen with --size draws at that size, scaled to the screen. Otherwise the
    // picture follows the frame rate, at most the screen's own pixels.
    target.fixedPicture = behaviour.window == windowNative && target.fullscreen && options.width;
    target.noticeSoftware = !options.quiet;
    setDisplayLostHandler(showDisplayLost, &show);
    SetupFailure failure;
    // Why it did not open was said in a box (and on stderr) as it happened.
    if (!openShow(show.setup, settings, target, &failure)) {
        setDisplayLostHandler(nullptr, nullptr);
        return failure.status;
    }
    PictureSizing sizing;
    sizing.dynamic = behaviour.pictureFollowsFrameRate && !target.fixedPicture;
    restartSizing(sizing, liveSamples(settings));
    startSyncTrace(&show.syncTrace, settings.syncTrace);
    show.loaded = show.setup.timeline;
    startTimeline(show.playback, show.setup.timeline, options.start);

    int status = playShow(show, settings, sizing);

    // The music and the timer stop before what the frames draw with goes.
    stopTimeline(show.playback);
    setDisplayLostHandler(nullptr, nullptr);
    closeShow(show.setup);
    if (const int signal = interruptSignal()) {
        fprintf(stderr, "kordalvimmer: stopped by %s\n", signalName(signal).c_str());
        return 128 + signal;
    }
    // The show played what it could; damaged data, named as it was met, makes it a failure.
    if (status == 0 && damageSeen()) status = failureStatus;
    if (glCheckFailed(show.setup.glCheck) && status == 0) status = failureStatus;
    return status;
}
