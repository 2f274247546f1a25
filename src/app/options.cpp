#include "app/options.h"

#include "timeline/timeline.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text_list.h"

static bool parseNumber(const char* text, double* value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    double v = strtod(text, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// "1.5,3,20.25" -> {1.5, 3, 20.25}; every item must be a non-negative number.
static bool parseTimes(const char* text, std::vector<double>* times) {
    if (!text || !*text) return false;
    for (const std::string& item : splitList(text, ',')) {
        double v;
        if (!parseNumber(item.c_str(), &v) || v < 0) return false;
        times->push_back(v);
    }
    return true;
}

bool parseOptions(int argc, char** argv, Options* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        // "--name=value" is "--name value" in one argument.
        std::string name = argv[i];
        const char* inlineValue = nullptr;
        const size_t equals = name.find('=');
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            inlineValue = argv[i] + equals + 1;
            name.resize(equals);
        }
        const char* arg = name.c_str();
        bool valueTaken = false;
        // Options that take a value read it after their '=' or from the next argument.
        auto value = [&](const char** out) -> bool {
            valueTaken = true;
            if (inlineValue) {
                *out = inlineValue;
                return true;
            }
            if (i + 1 >= argc) {
                *error = std::string("option ") + arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        auto number = [&](double* out, double minimum, bool strictlyAbove) -> bool {
            const char* text;
            if (!value(&text)) return false;
            double v;
            if (!parseNumber(text, &v) || v < minimum || (strictlyAbove && v == minimum)) {
                *error = std::string("unusable value for ") + arg + ": '" + text + "'";
                return false;
            }
            *out = v;
            return true;
        };
        const char* text = nullptr;
        if (!strcmp(arg, "--windowed")) {
            options->windowed = true;
        } else if (!strcmp(arg, "--fullscreen")) {
            options->fullscreen = true;
        } else if (!strcmp(arg, "--start")) {
            if (!number(&options->start, 0.0, false)) return false;
        } else if (!strcmp(arg, "--data")) {
            if (!value(&text)) return false;
            if (!*text) {
                *error = "unusable value for --data: empty directory name";
                return false;
            }
            options->dataDir = text;
        } else if (!strcmp(arg, "--render")) {
            if (!value(&text)) return false;
            if (!*text) {
                *error = "unusable value for --render: empty output name";
                return false;
            }
            options->renderOut = text;
        } else if (!strcmp(arg, "--fps")) {
            if (!number(&options->fps, 0.0, true)) return false;
            if (options->fps > 1000.0) {
                *error = "unusable value for --fps: more than 1000 frames a second";
                return false;
            }
        } else if (!strcmp(arg, "--from")) {
            if (!number(&options->from, 0.0, false)) return false;
        } else if (!strcmp(arg, "--to")) {
            if (!number(&options->to, 0.0, false)) return false;
        } else if (!strcmp(arg, "--at")) {
            if (!value(&text)) return false;
            if (!parseTimes(text, &options->at)) {
                *error = std::string("unusable value for --at: '") + text +
                         "' (expected seconds separated by commas)";
                return false;
            }
        } else if (!strcmp(arg, "--timeline-csv")) {
            if (!value(&text)) return false;
            if (!*text) {
                *error = "unusable value for --timeline-csv: empty file name";
                return false;
            }
            options->timelineCsv = text;
        } else if (!strcmp(arg, "--quiet")) {
            options->quiet = true;
        } else if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
            options->help = true;
        } else if (!strcmp(arg, "--version")) {
            options->version = true;
        } else {
            *error = std::string("unknown option '") + arg + "'";
            return false;
        }
        if (inlineValue && !valueTaken) {
            *error = std::string("option ") + arg + " takes no value";
            return false;
        }
    }
    if (options->windowed && options->fullscreen) {
        *error = "--windowed and --fullscreen exclude each other";
        return false;
    }
    bool rendering = !options->renderOut.empty();
    if (!rendering && (!options->at.empty() || options->to >= 0 || options->from != 0.0)) {
        *error = "--at, --from and --to need --render";
        return false;
    }
    if (rendering && !options->timelineCsv.empty()) {
        *error = "--render and --timeline-csv exclude each other";
        return false;
    }
    // Starting where the show has already ended would open a window only to close it.
    const double end = double(showEndFrame) / 44100.0;
    if (options->start >= end || options->from >= end) {
        char reason[128];
        snprintf(reason, sizeof reason, "%s %g is at or past the end of the show (%.2f s)",
                 options->start >= end ? "--start" : "--from", options->start >= end ? options->start : options->from, end);
        *error = reason;
        return false;
    }
    if (options->to >= 0 && options->to <= options->from) {
        *error = "--to must be later than --from";
        return false;
    }
    return true;
}

const char* usageText() {
    return "usage:\n"
           "  kordalvimmer [--windowed | --fullscreen] [--start SECONDS] [--data DIR] [--quiet]\n"
           "  kordalvimmer --render OUT [--fps N] [--from S] [--to S] [--data DIR]\n"
           "  kordalvimmer --render DIR --at S1,S2,... [--data DIR]\n"
           "  kordalvimmer --timeline-csv FILE [--start S] [--data DIR]\n"
           "  kordalvimmer --help | --version\n"
           "\n"
           "  --windowed          answer the start-up question with No (a 1024x768 window)\n"
           "  --fullscreen        answer it with Yes (full screen)\n"
           "  --start S           start the music, and so the whole show, at S seconds\n"
           "  --data DIR          read data.avfs and music.mp3 from DIR\n"
           "  --render OUT        draw the show offline: OUT ending in .mp4 or .mkv is a video\n"
           "                      (needs the ffmpeg command), anything else a directory of PNG frames\n"
           "  --fps N             frames per second of the offline render (default 50)\n"
           "  --from S, --to S    render only this stretch of the show\n"
           "  --at S1,S2,...      render single frames at these show times\n"
           "  --timeline-csv FILE write the timeline's state after every 20 ms tick (- for stdout)\n"
           "  --quiet             no console lines\n"
           "\n"
           "  Every --name value may also be written --name=value. Without --data, data.avfs and\n"
           "  music.mp3 are looked for beside the program, in its installed data folder\n"
           "  (../share/kordalvimmer), then in the current folder.\n";
}
