// options.h - the command line. With no arguments the show runs exactly as it always has.
#pragma once

#include <string>
#include <vector>

#include "show/picture_layout.h"

struct Options {
    bool windowed = false;    // answers the start-up question with No
    bool fullscreen = false;  // answers it with Yes
    double start = 0.0;       // music (and timeline) start, seconds
    std::string dataDir;      // where data.avfs and music.mp3 are; "" = working directory
    std::string renderOut;    // --render: directory of PNG frames, or .mp4 / .mkv
    double fps = 0.0;         // --fps; 0: renderFps's default
    double motionBlur = 0.0;  // --motion-blur N: N sub-frames blended a frame (whole); 0: off
    double from = 0.0;
    double to = -1.0;         // < 0: until the show ends
    std::vector<double> at;   // --at: single frames at these show times
    std::string timelineCsv;  // --timeline-csv FILE ("-" = stdout)
    bool quiet = false;       // no console lines
    bool help = false;
    bool version = false;
    bool classic = false;  // --classic
    int width = 0;         // --size WxH, in pixels; 0: the mode's own (see outputSize)
    int height = 0;
    bool cropBand = false;  // --crop band: renders keep the band between the bars only
    bool gles = false;      // --gles: the GLES 3 layer over an ES 3.0 context
    double samples = 0.0;   // --samples N: the scene's samples a pixel, 1 to 16 (powers of
                            // two); 0: the default of renders or of the live show
    bool loop = false;      // --loop: the live show starts again at its end
    bool stats = false;     // --stats: the live show's frame statistics on stderr
};

// Offline renders when no --size is given.
static const int renderDefaultWidth = 1920, renderDefaultHeight = 1080;
// --size's own bounds; the driver's limit is checked when the GL context exists.
static const int sizeMin = 16, sizeMax = 65536;

// false with a one-line reason in *error for unknown options and unusable values.
bool parseOptions(int argc, char** argv, Options* options, std::string* error);
const char* usageText();
// Frames a second of an offline render: --fps, else 60 (50 with --classic, one frame a tick
// as the show was first drawn).
double renderFps(const Options& options);
// The most sub-frames --motion-blur blends into one frame.
static const int motionBlurMax = 64;
// Samples a pixel of the scene when --samples does not say: renders take 16, whatever the
// driver offers (on llvmpipe 4 multisampled at twice the side; textures come out as sharp
// as the edges, where 4 smooth only the edges); the live show starts with what a GPU draws
// at full rate and gives them up before pixels when frames come slowly. --classic keeps one.
static const int renderDefaultSamples = 16, liveDefaultSamples = 4;
int renderSamples(const Options& options);
int liveSamples(const Options& options);
// The size the show draws at: --size, else classic's 1024x768 with --classic or in a
// window, else the render default for --render (a full screen's is the screen's own).
void outputSize(const Options& options, int* width, int* height);
