// settings.h - what the viewer chose, made once at the top from the command line and the
// environment, and passed down as a const record. What --classic changes is one record of
// behaviours, each named for what it does: code below reads those, never the option.
#pragma once

#include <string>

#include "app/options.h"
#include "show/picture_layout.h"
#include "window/window.h"

// Offline renders when no --size is given.
static const int renderDefaultWidth = 1920, renderDefaultHeight = 1080;
// Samples a pixel of the scene when --samples does not say: renders take 16, whatever the
// driver offers (on llvmpipe 4 multisampled at twice the side; textures come out as sharp
// as the edges, where 4 smooth only the edges); the live show starts with what a GPU draws
// at full rate and gives them up before pixels when frames come slowly.
static const int renderDefaultSamples = 16, liveDefaultSamples = 4;

// How the show behaves. The defaults are today's show; firstDrawnBehaviour is the show as
// it was first drawn.
struct ShowBehaviour {
    // Timing: true, every frame shows its own time (the ticks' values carried on to it, the
    // scene models evaluated at it before drawing); false, each frame shows the last tick's
    // values, poses stepped once a tick.
    bool framesAtOwnTime = true;
    // The scene models show the pose the draw before evaluated: one draw behind.
    bool modelsOneDrawBehind = false;
    PictureFit fit = fitBand;                  // where the picture sits in the output
    bool smoothCurves = true;                  // the blobs as smooth as the picture is large
    bool sharpPictures = true;                 // the sharp twins where the band is wide
    bool viewerKeys = true;                    // keys beyond Escape, the sign, screenshots
    WindowStyle window = windowNative;         // the window and the full-screen mode
    bool pictureFollowsFrameRate = true;       // the live picture's size, when not --size
    int renderSamples = renderDefaultSamples;  // the scene's samples when not --samples
    int liveSamples = liveDefaultSamples;
    double renderFps = 60.0;               // when not --fps
    int renderWidth = renderDefaultWidth;  // a render's size when not --size
    int renderHeight = renderDefaultHeight;
};

// The show as it was first drawn: one pose a tick with the models a draw behind, the
// 1024x768 picture with its bars, the blob grid, Escape alone, the display mode changed
// for full screen, one sample a pixel, 50 frames a second (one a tick).
ShowBehaviour firstDrawnBehaviour();

struct Settings {
    Options options;          // the command line as given
    ShowBehaviour behaviour;  // what the show does: --classic's, else today's
    bool glCheck = false;     // KV_GL_CHECK: every GL error told, and failing the run
    bool syncTrace = false;   // KV_SYNC_TRACE: the live show's clocks on stderr (sync_trace.h)
};

// The one place the command line and the environment become settings. `glCheckValue`:
// KV_GL_CHECK's value, `syncTraceValue`: KV_SYNC_TRACE's ("" when unset; "0" is off too).
Settings makeSettings(const Options& options, const std::string& glCheckValue,
                      const std::string& syncTraceValue = std::string());

// Frames a second of an offline render: --fps, else the behaviour's.
double renderFps(const Settings& settings);
// Samples a pixel of the scene: --samples, else the behaviour's for renders or the live show.
int renderSamples(const Settings& settings);
int liveSamples(const Settings& settings);
// The size the show draws at: --size, else the behaviour's render size for --render, else
// the 1024x768 window (a full screen's is the screen's own).
void outputSize(const Settings& settings, int* width, int* height);
