// options.cpp - the command line: a table of the options and what each takes, then the
// checks of what they say together.
#include "app/options.h"

#include "app/chunk_range.h"

#include "timeline/timeline.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/text_list.h"
#include "show/scene_samples.h"

// Accepts text only when strtod consumes it to the end and the result is finite, and leaves *value
// untouched on failure. strtod itself is generous: it takes leading blanks, signs, exponents and
// hexadecimal, so callers that need a stricter form must check for it themselves.
static bool parseNumber(const char* text, double* value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtod reports a number out of range through errno and does not reset it on success, so a
    // value left over from an earlier call would make a good number look bad.
    errno = 0;
    double v = strtod(text, &end);
    // "12abc" stops at 'a' and is refused by the end test. "inf" and "nan" are read to the end
    // without an error, so the isfinite test is what keeps them out.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// "1.5,3,20.25" -> {1.5, 3, 20.25}; every item must be a non-negative number.
static bool parseTimes(const char* text, std::vector<double>* times) {
    if (!text || !*text) return false;
    for (const std::string& item : splitList(text, ',')) {
        // parseNumber refuses an empty text, so an empty item makes the whole list fail. Items are
        // appended as they are read: a list that fails at its third item has already left two in
        // *times.
        double v;
        if (!parseNumber(item.c_str(), &v) || v < 0) return false;
        times->push_back(v);
    }
    return true;
}

// "1920x1080" -> 1920, 1080: two whole numbers within sizeMin..sizeMax.
static bool parseSize(const char* text, int* width, int* height) {
    if (!text) return false;
    const char* x = strchr(text, 'x');
    if (!x) return false;
    std::string w(text, (size_t)(x - text));
    double dw, dh;
    // The second number starts right after the first 'x'. In "16x0x20" that is "0x20", which
    // strtod reads as hexadecimal 32, whole and in range; the digit check further down is what
    // refuses it, because it allows an 'x' at this one position only.
    if (!parseNumber(w.c_str(), &dw) || !parseNumber(x + 1, &dh)) return false;
    if (dw != std::floor(dw) || dh != std::floor(dh)) return false;
    // The range test also has to come before the casts to int below, since converting a double
    // that does not fit an int is undefined.
    if (dw < sizeMin || dh < sizeMin || dw > sizeMax || dh > sizeMax) return false;
    // Digits only: no signs, exponents or blanks in a size.
    for (const char* c = text; *c; ++c)
        if (c != x && (*c < '0' || *c > '9')) return false;
    *width = (int)dw;
    *height = (int)dh;
    return true;
}

// An argument as a reason quotes it: control characters (a newline, a terminal's escape)
// written as \xNN, so that whatever was typed the reason stays one plain line.
static std::string quoted(const char* text) {
    std::string out = "'";
    // Read as unsigned char, bytes from 0x80 up compare as large numbers and pass through
    // unchanged, so UTF-8 names stay readable. With a signed char they would be negative and count
    // as control characters.
    for (const unsigned char* c = (const unsigned char*)text; *c; ++c) {
        if (*c < 0x20 || *c == 0x7F) {
            char hex[8];
            // A newline becomes \x0A: four characters and the terminator, well within the buffer.
            snprintf(hex, sizeof hex, "\\x%02X", *c);
            out += hex;
        } else {
            out += (char)*c;
        }
    }
    return out + "'";
}

// ---- the option table ------------------------------------------------------------------

namespace {

// Picks the case in applyOption that checks the value, and with it the Field member that case
// writes through. A new kind needs a case there as well; parseOptions asks for a value for every
// kind except nothing.
enum class Takes {
    nothing,  // a switch
    seconds,  // a number, 0 or more
    rate,     // frames a second: above 0, at most 1000
    name,     // a file or directory name, not empty
    times,    // seconds separated by commas
    count,    // a whole number, 1 to motionBlurMax
    size,     // WxH in pixels
    crop,     // what a render keeps: "band"
    samples,  // samples a pixel: 1, 2, 4 ... sceneSamplesMax
    chunk,    // K/N: which of how many chunks
};

// Where an option's value goes: one typed field of Options, or none where applyOption
// fills the record itself (--at, --size, --crop).
struct Field {
    // At most one of these pointers is set. applyOption follows the one its case expects without
    // testing it, so a row whose field type does not match its Takes would go through a null
    // member pointer.
    bool Options::*flag = nullptr;         // Takes::nothing
    double Options::*number = nullptr;     // Takes::seconds, Takes::rate
    int Options::*whole = nullptr;         // Takes::count, Takes::samples
    std::string Options::*text = nullptr;  // Takes::name
    Field() = default;
    // The constructors are implicit so that a table row can give a bare &Options::member; the
    // member's type then selects which pointer is filled.
    Field(bool Options::*f) : flag(f) {}
    Field(double Options::*f) : number(f) {}
    Field(int Options::*f) : whole(f) {}
    Field(std::string Options::*f) : text(f) {}
};

struct OptionRow {
    const char* name;
    Takes takes;
    Field field;
    // Rows of Takes::name must set this, because applyOption appends it to a string without a null
    // test.
    const char* emptyName = nullptr;  // Takes::name: what an empty value fails to be
};

// Names are matched exactly and case-sensitively, from the top down. Two rows may share a field,
// as --help and -h do. A name must not contain '=', because parseOptions cuts a "--" argument
// there before looking it up.
const OptionRow optionTable[] = {
    {"--windowed", Takes::nothing, &Options::windowed},
    {"--fullscreen", Takes::nothing, &Options::fullscreen},
    {"--start", Takes::seconds, &Options::start},
    {"--data", Takes::name, &Options::dataDir, "empty directory name"},
    {"--render", Takes::name, &Options::renderOut, "empty output name"},
    {"--fps", Takes::rate, &Options::fps},
    {"--motion-blur", Takes::count, &Options::motionBlur},
    {"--from", Takes::seconds, &Options::from},
    {"--to", Takes::seconds, &Options::to},
    {"--at", Takes::times, Field()},
    {"--timeline-csv", Takes::name, &Options::timelineCsv, "empty file name"},
    {"--quiet", Takes::nothing, &Options::quiet},
    {"--help", Takes::nothing, &Options::help},
    {"-h", Takes::nothing, &Options::help},
    {"--version", Takes::nothing, &Options::version},
    {"--classic", Takes::nothing, &Options::classic},
    {"--size", Takes::size, Field()},
    {"--crop", Takes::crop, Field()},
    {"--gles", Takes::nothing, &Options::gles},
    {"--samples", Takes::samples, &Options::samples},
    {"--loop", Takes::nothing, &Options::loop},
    {"--stats", Takes::nothing, &Options::stats},
    {"--chunk", Takes::chunk, Field()},
    {"--lossless", Takes::nothing, &Options::lossless},
    {"--join", Takes::name, &Options::joinOut, "empty output name"},
};

}  // namespace

// The result points into the static table, so it stays valid for the whole run; null means that no
// row has this name.
static const OptionRow* findOption(const char* arg) {
    for (const OptionRow& row : optionTable)
        if (!strcmp(arg, row.name)) return &row;
    return nullptr;
}

// One option and its value (null for a switch) into *options.
static bool applyOption(const OptionRow& row, const char* value, Options* options,
                        std::string* error) {
    // Shared start of the refusals below, so that each reason names the option as the table spells
    // it.
    const std::string unusable = std::string("unusable value for ") + row.name;
    double v;
    switch (row.takes) {
    case Takes::nothing: options->*row.field.flag = true; return true;
    case Takes::seconds:
    case Takes::rate:
        // Zero is a usable time but not a usable rate. Options::fps keeps 0 to mean that no rate
        // was given, so a typed 0 could not be told from the default.
        if (!parseNumber(value, &v) || v < 0.0 || (row.takes == Takes::rate && v == 0.0)) {
            *error = unusable + ": " + quoted(value);
            return false;
        }
        // Tested apart from the check above so that a well-formed but too high rate gets a reason
        // stating the limit.
        if (row.takes == Takes::rate && v > 1000.0) {
            *error = unusable + ": more than 1000 frames a second";
            return false;
        }
        options->*row.field.number = v;
        return true;
    case Takes::count:
        // The tests run left to right and the cast below comes after them, so the int conversion
        // sees only whole numbers from 1 to motionBlurMax. The field's default 0, which means off,
        // cannot be typed.
        if (!parseNumber(value, &v) || v != std::floor(v) || v < 1.0 || v > motionBlurMax) {
            *error = unusable + ": " + quoted(value) + " (expected a whole number from 1 to " +
                     std::to_string(motionBlurMax) + ")";
            return false;
        }
        options->*row.field.whole = (int)v;
        return true;
    case Takes::name:
        // value is not null here: parseOptions has already refused an option that lacks its value.
        // An empty one can still arrive, from "--data=" for example.
        if (!*value) {
            *error = unusable + ": " + row.emptyName;
            return false;
        }
        options->*row.field.text = value;
        return true;
    case Takes::times:
        // Appends to options->at, so a repeated --at adds its times to the earlier ones. For the
        // other options that take a value, a repeat overwrites and the last one counts.
        if (!parseTimes(value, &options->at)) {
            *error = unusable + ": " + quoted(value) + " (expected seconds separated by commas)";
            return false;
        }
        return true;
    case Takes::size:
        if (!parseSize(value, &options->width, &options->height)) {
            char reason[96];
            snprintf(reason, sizeof reason, " (expected WIDTHxHEIGHT, each %d to %d pixels)",
                     sizeMin, sizeMax);
            *error = unusable + ": " + quoted(value) + reason;
            return false;
        }
        return true;
    case Takes::samples:
        // A power of two has a single bit set, so v & (v - 1) is 0: 8 & 7 = 0 passes, while 12 &
        // 11 = 8 is refused. The range and whole-number tests come first, so 2.5 is refused before
        // its cast could turn it into 2.
        if (!parseNumber(value, &v) || v < 1.0 || v > sceneSamplesMax || v != std::floor(v) ||
            ((int)v & ((int)v - 1)) != 0) {
            *error = unusable + ": " + quoted(value) + " (expected 1, 2, 4, 8 or " +
                     std::to_string(sceneSamplesMax) + ")";
            return false;
        }
        options->*row.field.whole = (int)v;
        return true;
    case Takes::crop:
        if (strcmp(value, "band") != 0) {
            *error = unusable + ": " + quoted(value) + " (the one crop is 'band')";
            return false;
        }
        options->cropBand = true;
        return true;
    case Takes::chunk:
        if (!parseChunkOfCount(value, &options->chunkIndex, &options->chunkCount)) {
            *error = unusable + ": '" + value + "' (expected K/N: chunk K of N, 1 <= K <= N <= " +
                     std::to_string(chunkCountMax) + ")";
            return false;
        }
        return true;
    }
    // Every kind above returns from its own case. Leaving out a default label lets a compiler warn
    // when a new kind has no case.
    return false;
}

// Looks at the last four characters without regard to case, so "show.MP4" counts as a video. The
// length test comes first because n - 4 would wrap around for a shorter name.
static bool isVideoName(const std::string& name) {
    const size_t n = name.size();
    if (n < 4) return false;
    std::string suffix = name.substr(n - 4);
    // tolower is undefined for negative values other than EOF, which a plain char above 0x7F may
    // be; hence the cast.
    for (char& c : suffix) c = (char)tolower((unsigned char)c);
    return suffix == ".mp4" || suffix == ".mkv";
}

// What --chunk, --lossless and --join say with the rest.
static bool checkPieces(const Options& options, std::string* error) {
    const bool rendering = !options.renderOut.empty();
    if (!options.joinOut.empty()) {
        // A default Options to compare with: a field that differs from it must have been set. An
        // option typed with its default value, such as --from 0, looks the same as one not given
        // and passes.
        const Options plain;
        if (rendering || !options.timelineCsv.empty() || options.windowed || options.fullscreen ||
            options.lossless || options.fps != plain.fps ||
            options.motionBlur != plain.motionBlur || options.from != plain.from ||
            options.to != plain.to || !options.at.empty() || options.width || options.cropBand ||
            options.samples != plain.samples || options.classic || options.chunkCount ||
            options.start != plain.start || options.loop || options.gles) {
            // The pieces carry the render's settings; the join takes them from there.
            *error = "--join takes the pieces' own settings: only --data and --quiet go with it";
            return false;
        }
        if (options.joinPieces.empty()) {
            *error = "--join OUT needs the pieces to join after it";
            return false;
        }
        if (!isVideoName(options.joinOut)) {
            *error = "--join makes an .mp4 or .mkv video, not " + options.joinOut;
            return false;
        }
        // Ends only the checks on pieces; checkCombination still goes on to its own.
        return true;
    }
    if (!options.joinPieces.empty()) {
        *error = "unknown option '" + options.joinPieces[0] + "'";
        return false;
    }
    // A chunkCount of 0 means that --chunk was not given.
    if (options.chunkCount &&
        (!rendering || !options.at.empty() || !isVideoName(options.renderOut))) {
        *error = "--chunk renders a piece of a video: give --render an .mp4 or .mkv (not --at)";
        return false;
    }
    // isVideoName has left only .mp4 and .mkv, so the last letter tells them apart: 'v' is
    // Matroska, '4' is not. back() needs a non-empty name, which the !rendering test earlier in
    // the condition ensures.
    if (options.lossless && (!rendering || !options.at.empty() || !isVideoName(options.renderOut) ||
                             tolower((unsigned char)options.renderOut.back()) != 'v')) {
        *error =
            "--lossless writes a Matroska master: give --render a .mkv (PNG frames are "
            "lossless already)";
        return false;
    }
    return true;
}

// What the options say together.
static bool checkCombination(const Options& options, std::string* error) {
    if (!checkPieces(options, error)) return false;
    if (options.windowed && options.fullscreen) {
        *error = "--windowed and --fullscreen exclude each other";
        return false;
    }
    bool rendering = !options.renderOut.empty();
    // to starts at -1, so even --to 0 counts as given, while from starts at 0 and --from 0 does
    // not.
    if (!rendering && (!options.at.empty() || options.to >= 0 || options.from != 0.0)) {
        *error = "--at, --from and --to need --render";
        return false;
    }
    if (options.motionBlur > 0 && (!rendering || !options.at.empty() || options.classic)) {
        // Sub-frames spread over a frame's interval need a run of frames; classic frames
        // show one pose a tick, as they always did.
        *error = "--motion-blur needs --render of a stretch (not --at), without --classic";
        return false;
    }
    // A non-zero width stands for --size, since parseSize accepts nothing below sizeMin.
    if (options.classic && (options.width || options.cropBand)) {
        *error = "--classic draws the 1024x768 picture with its bars: no --size or --crop";
        return false;
    }
    // 0 (not given) and 1 both pass, as one sample a pixel is what --classic draws anyway.
    if (options.classic && options.samples > 1) {
        *error =
            "--classic draws the picture as it was first made, one sample a pixel: no "
            "--samples";
        return false;
    }
    if (options.cropBand && !rendering) {
        *error = "--crop needs --render";
        return false;
    }
    if (options.loop && (rendering || !options.timelineCsv.empty())) {
        *error =
            "--loop plays the show on screen again and again: not with --render or "
            "--timeline-csv";
        return false;
    }
    if (options.stats && (rendering || !options.timelineCsv.empty())) {
        *error =
            "--stats tells how the show plays on screen: not with --render or "
            "--timeline-csv";
        return false;
    }
    if (rendering && !options.timelineCsv.empty()) {
        *error = "--render and --timeline-csv exclude each other";
        return false;
    }
    // Starting where the show has already ended would open a window only to close it.
    const double end = showEndSeconds;
    if (options.start >= end || options.from >= end) {
        // When both times are past the end, --start is the one named.
        const bool start = options.start >= end;
        char reason[128];
        snprintf(reason, sizeof reason, "%s %g is at or past the end of the show (%.2f s)",
                 start ? "--start" : "--from", start ? options.start : options.from, end);
        *error = reason;
        return false;
    }
    // The first test skips the default -1. Equal times are refused too, as the stretch would be
    // empty: --from 5 --to 5 fails. A --to beyond the end of the show is not refused here.
    if (options.to >= 0 && options.to <= options.from) {
        *error = "--to must be later than --from";
        return false;
    }
    return true;
}

// Fills *options argument by argument on top of what it already holds, so the caller passes a
// fresh one. After a false return it may be partly filled, and *error holds the reason.
bool parseOptions(int argc, char** argv, Options* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        // "--name=value" is "--name value" in one argument.
        std::string name = argv[i];
        const char* inlineValue = nullptr;
        // The cut is at the first '=', so "--data=a=b" gives --data the value "a=b". Arguments
        // without a leading "--", such as a piece named "a=b.mkv", are not cut.
        const size_t equals = name.find('=');
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            // Points into argv, not into name, so it survives the resize on the next line. In
            // "--size=640x480" the '=' is at index 6 and the value starts at index 7.
            inlineValue = argv[i] + equals + 1;
            name.resize(equals);
        }
        const char* arg = name.c_str();
        // After --join OUT, the names that are not options are the pieces.
        if (!options->joinOut.empty() && arg[0] != '-') {
            // joinOut is filled when --join is applied, so order matters here: a name before
            // --join is looked up as an option and refused. Options may still stand between or
            // after the pieces.
            options->joinPieces.push_back(arg);
            continue;
        }
        const OptionRow* row = findOption(arg);
        if (!row) {
            *error = "unknown option " + quoted(arg);
            return false;
        }
        // Tests the pointer, not the text, so "--loop=" is refused just as "--loop=1" is.
        if (inlineValue && row->takes == Takes::nothing) {
            *error = std::string("option ") + arg + " takes no value";
            return false;
        }
        // Options that take a value read it after their '=' or from the next argument.
        const char* value = inlineValue;
        if (row->takes != Takes::nothing && !value) {
            if (i + 1 >= argc) {
                *error = std::string("option ") + arg + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, which lets "--timeline-csv -"
            // name stdout. It also means that in "--from --to 9" the text "--to" becomes the value
            // of --from and is refused as a number. The increment keeps the loop from reading the
            // value again as an option.
            value = argv[++i];
        }
        if (!applyOption(*row, value, options, error)) return false;
    }
    // Runs once the whole line has been read, so the rules between options do not depend on the
    // order they were typed in.
    return checkCombination(*options, error);
}

// One string literal that the caller must not free. Limits and defaults are written out by hand,
// so a change to the option table, motionBlurMax or sceneSamplesMax does not reach this text by
// itself.
const char* usageText() {
    return "usage:\n"
           "  kordalvimmer [--windowed | --fullscreen] [--size WxH | --classic] [--start SECONDS]\n"
           "               [--samples N] [--loop] [--stats] [--data DIR] [--quiet]\n"
           "  kordalvimmer --render OUT [--size WxH] [--crop band] [--fps N] [--from S] [--to S]\n"
           "               [--motion-blur N] [--samples N] [--lossless] [--data DIR]\n"
           "  kordalvimmer --render PIECE --chunk K/N [the render's options]\n"
           "  kordalvimmer --join OUT PIECE... [--data DIR]\n"
           "  kordalvimmer --render DIR --at S1,S2,... [--size WxH] [--crop band] [--samples N]\n"
           "               [--data DIR]\n"
           "  kordalvimmer --timeline-csv FILE [--start S] [--data DIR]\n"
           "  kordalvimmer --help | --version\n"
           "\n"
           "  --windowed          answer the start-up question with No (a window, 1024x768\n"
           "                      unless --size says otherwise)\n"
           "  --fullscreen        answer it with Yes (full screen at the desktop's resolution)\n"
           "  --size WxH          the window's size, or the size of a render (default 1920x1080);\n"
           "                      the band between the bars is fitted whole, never stretched\n"
           "  --classic           the picture as it was first made: 1024x768 with the bars in\n"
           "                      it, full screen in the 1024x768 display mode, and one pose\n"
           "                      a 20 ms tick, the 3D scenes one frame behind\n"
           "  --crop band         renders keep only the band between the bars (for video sites)\n"
           "  --start S           start the music, and so the whole show, at S seconds\n"
           "  --loop              start the show again at its end, for as long as it runs\n"
           "  --stats             once a second, a line on stderr: frames a second, the\n"
           "                      median and worst frame time, the picture's size and\n"
           "                      scale, and the anti-aliasing in use\n"
           "  --data DIR          read data.avfs and music.mp3 from DIR\n"
           "  --render OUT        draw the show offline: OUT ending in .mp4 or .mkv is a video\n"
           "                      (needs the ffmpeg command), anything else a directory of PNG "
           "frames\n"
           "  --samples N         samples a pixel of the 3D scenes: 1 (none: edges are steps),\n"
           "                      2, 4, 8 or 16. Renders take 16 by default, which on a\n"
           "                      software rasteriser takes about 5 times as long as 1\n"
           "                      (4: under twice; smooth edges, sharp surfaces). The live\n"
           "                      show starts at 4 and gives samples up before pixels when\n"
           "                      frames come slowly, then smooths the edges in the\n"
           "                      picture's last pass instead (1: neither)\n"
           "  --fps N             frames per second of the offline render, up to 1000 (default\n"
           "                      60; 50 with --classic)\n"
           "  --motion-blur N     blend N sub-frames spread over half a frame's interval around\n"
           "                      its time, as a film camera's shutter blurs (off by default)\n"
           "  --from S, --to S    render only this stretch of the show\n"
           "  --at S1,S2,...      render single frames at these show times\n"
           "  --lossless          a master: OUT.mkv in FFV1 with the music in FLAC\n"
           "  --chunk K/N         render the K-th of N equal stretches of the render into the\n"
           "                      video piece PIECE (.mp4, or .mkv with --lossless), without\n"
           "                      the music; a piece already whole is kept\n"
           "  --join OUT PIECE... make the video OUT (.mp4 or .mkv) of all the pieces of a\n"
           "                      render, checked, in any order, with the music\n"
           "  --timeline-csv FILE write the timeline's state after every 20 ms tick (- for "
           "stdout)\n"
           "  --quiet             no console lines\n"
           "  --gles              draw through the GLES 3 layer on a GL ES 3.0 context, as the\n"
           "                      web build does\n"
           "\n"
           "  Every --name value may also be written --name=value. Without --data, data.avfs and\n"
           "  music.mp3 are looked for beside the program, in its installed data folder\n"
           "  (../share/kordalvimmer), then in the current folder.\n"
           "\n"
           "keys while the show plays (--classic: Escape only):\n"
           "  Space               pause, and go on\n"
           "  Left, Right         5 seconds back, on (with Shift: 1 second)\n"
           "  Home                back to the start\n"
           "  F12 or S            screenshot: a PNG of the picture at its own pixels, in the\n"
           "                      Pictures folder (the line on the console says where)\n"
           "  Escape              end the show\n";
}
