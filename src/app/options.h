// options.h - the command line as given. With no arguments the show runs exactly as it
// always has. What the options mean together, with the environment, is made once from
// them (settings.h).
#pragma once

#include <string>
#include <vector>

struct Options {
    bool windowed = false;    // answers the start-up question with No
    bool fullscreen = false;  // answers it with Yes
    double start = 0.0;       // music (and timeline) start, seconds
    std::string dataDir;      // where data.avfs and music.mp3 are; "" = working directory
    std::string renderOut;    // --render: directory of PNG frames, or .mp4 / .mkv
    double fps = 0.0;         // --fps; 0: renderFps's default
    int motionBlur = 0;       // --motion-blur N: N sub-frames blended a frame; 0: off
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
    int samples = 0;        // --samples N: the scene's samples a pixel, 1 to 16 (powers of
                            // two); 0: the default of renders or of the live show
    bool loop = false;      // --loop: the live show starts again at its end
    bool stats = false;     // --stats: the live show's frame statistics on stderr
    int chunkIndex = 0;     // --chunk K/N: the render's K-th of N frame ranges (chunks.h);
    int chunkCount = 0;     // 0: the whole render
    bool lossless = false;  // --lossless: an FFV1 master with the music in FLAC
    std::string joinOut;    // --join OUT PIECE...: the video made of the pieces
    std::vector<std::string> joinPieces;
};

// --size's own bounds; the driver's limit is checked when the GL context exists.
static const int sizeMin = 16, sizeMax = 65536;

// false with a one-line reason in *error for unknown options and unusable values.
bool parseOptions(int argc, char** argv, Options* options, std::string* error);
const char* usageText();
// The most sub-frames --motion-blur blends into one frame.
static const int motionBlurMax = 64;
