// Shared by the command-line fuzz targets: one parse of an argument list, and the checks of
// what a parse that said yes promises about the options it gave.
#pragma once

#include "app/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/sample_rate.h"
#include "show/scene_samples.h"
#include "timeline/timeline.h"

// Ends in abort, so a broken promise reaches the fuzzer as a crash and no caller goes on after it.
// The quotes make empty arguments and stray blanks visible.
inline void optionsBroken(const char* promise, const std::vector<std::string>& args) {
    fprintf(stderr, "options: %s; the arguments:\n", promise);
    for (const std::string& arg : args) fprintf(stderr, "  '%s'\n", arg.c_str());
    abort();
}

// parseOptions over `args` (argv[0] added); false when it refused them. A refusal must
// come with its reason, one plain line; an acceptance must hold what the usage text says.
inline bool parseArguments(const std::vector<std::string>& args, Options* options) {
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back("kordalvimmer");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only once storage has its final size: a later push_back could move
    // the strings and leave argv dangling. An empty argument still gives a valid pointer, to its
    // terminating NUL.
    for (std::string& arg : storage) argv.push_back(&arg[0]);
    // Ends the list as main's argv does; the count passed below leaves it out.
    argv.push_back(nullptr);
    std::string error;
    *options = Options{};
    if (!parseOptions((int)storage.size(), argv.data(), options, &error)) {
        if (error.empty()) optionsBroken("refused without a reason", args);
        // The cast keeps bytes above 0x7F, negative where char is signed, from passing for control
        // characters.
        for (char c : error)
            if ((unsigned char)c < 0x20 || c == 0x7F) optionsBroken("a reason of two lines", args);
        return false;
    }
    if (!error.empty()) optionsBroken("accepted with a reason", args);
    const Options& o = *options;
    // The show's length in seconds; a start exactly there is already out of range.
    const double end = double(showEndFrame) / showSampleRate;
    auto seconds = [](double v) { return std::isfinite(v) && v >= 0; };
    if (o.windowed && o.fullscreen) optionsBroken("windowed and full screen", args);
    if (!seconds(o.start) || o.start >= end) optionsBroken("--start out of the show", args);
    if (!seconds(o.from) || o.from >= end) optionsBroken("--from out of the show", args);
    // A negative value stands for no --to.
    if (o.to >= 0 && !(o.to > o.from)) optionsBroken("--to not after --from", args);
    // Written as a negated range so that NaN, which fails every comparison, is caught too.
    if (!(o.fps == 0 || (o.fps > 0 && o.fps <= 1000))) optionsBroken("--fps out of range", args);
    for (double t : o.at)
        if (!seconds(t)) optionsBroken("--at time not a time", args);
    if (o.motionBlur != 0 && (o.motionBlur != std::floor(o.motionBlur) || o.motionBlur < 1 ||
                              o.motionBlur > motionBlurMax))
        optionsBroken("--motion-blur out of range", args);
    // A value that the cast changes is broken. The bit test then lets 8 through (8 & 7 = 0) and
    // stops 6 (6 & 5 = 4); 0 and 1 pass as well.
    const int samples = (int)o.samples;
    if (o.samples != samples || samples < 0 || samples > sceneSamplesMax ||
        (samples & (samples - 1)) != 0)
        optionsBroken("--samples not a power of two in range", args);
    // Width and height are set together or not at all, so a non-zero width is enough to test both
    // ranges.
    if ((o.width == 0) != (o.height == 0) ||
        (o.width &&
         (o.width < sizeMin || o.width > sizeMax || o.height < sizeMin || o.height > sizeMax)))
        optionsBroken("--size out of range", args);
    const bool rendering = !o.renderOut.empty();
    if (!rendering && (!o.at.empty() || o.to >= 0 || o.from != 0 || o.cropBand || o.motionBlur))
        optionsBroken("a render's option without --render", args);
    if (o.loop && (rendering || !o.timelineCsv.empty()))
        optionsBroken("--loop with a render", args);
    if (rendering && !o.timelineCsv.empty()) optionsBroken("--render with --timeline-csv", args);
    if (o.classic && (o.width || o.cropBand || o.samples > 1 || o.motionBlur))
        optionsBroken("--classic with what it excludes", args);
    return true;
}
