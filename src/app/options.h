// options.h - the command line. With no arguments the show runs exactly as it always has.
#pragma once

#include <string>
#include <vector>

struct Options {
    bool windowed = false;    // answers the start-up question with No
    bool fullscreen = false;  // answers it with Yes
    double start = 0.0;       // music (and timeline) start, seconds
    std::string dataDir;      // where data.avfs and music.mp3 are; "" = working directory
    std::string renderOut;    // --render: directory of PNG frames, or .mp4 / .mkv
    double fps = 50.0;
    double from = 0.0;
    double to = -1.0;         // < 0: until the show ends
    std::vector<double> at;   // --at: single frames at these show times
    std::string timelineCsv;  // --timeline-csv FILE ("-" = stdout)
    bool quiet = false;       // no console lines
    bool help = false;
    bool version = false;
};

// false with a one-line reason in *error for unknown options and unusable values.
bool parseOptions(int argc, char** argv, Options* options, std::string* error);
const char* usageText();
