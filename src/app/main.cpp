// main.cpp - the program: reads the command line and runs the show, an offline render or the
// timeline trace.
#include <cstdio>
#include <string>

#include "app/data_location.h"
#include "app/join.h"
#include "app/options.h"
#include "app/render.h"
#include "app/settings.h"
#include "app/shell.h"
#include "app/trace.h"
#include "gl/flavour.h"
#include "os/console.h"
#include "os/files.h"
#include "os/process.h"

#ifndef KV_VERSION
#define KV_VERSION "1.0.0"
#endif

int main(int argc, char** argv) {
    attachParentConsole();
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, &options, &error)) {
        fprintf(stderr, "kordalvimmer: %s (try --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        fputs(usageText(), stdout);
        return 0;
    }
    if (options.version) {
        printf("kordalvimmer %s\n", KV_VERSION);
        return 0;
    }
    if (options.quiet) setConsoleQuiet(true);
    glLayerUseEs(options.gles);
    if (options.gles && !glLayerEs()) {
        fprintf(stderr, "kordalvimmer: --gles: this build draws with the driver's GL only\n");
        return 2;
    }
    if (!options.dataDir.empty()) {
        // A directory that is not there is a mistyped command line (status 2); missing files
        // inside a good one are missing data (status 1, below).
        if (!isDirectory(options.dataDir.c_str())) {
            fprintf(stderr, "kordalvimmer: --data %s: directory not found\n",
                    options.dataDir.c_str());
            return 2;
        }
    }
    // The show and a render need both files before anything opens; the timeline trace only
    // reads the archive's scene lengths when it is there.
    const bool needsData = options.timelineCsv.empty();
    if (!chooseDataDirectory(options.dataDir, needsData, &error)) {
        fprintf(stderr, "kordalvimmer: %s\n", error.c_str());
        return 1;
    }
    if (!options.timelineCsv.empty())
        return runTimelineCsv(options.timelineCsv.c_str(), options.start);
    if (!options.joinOut.empty()) return runJoin(options);
    // What the viewer chose and what the environment asks for, made once for everything
    // below.
    const Settings settings = makeSettings(options, environmentValue("KV_GL_CHECK"),
                                           environmentValue("KV_SYNC_TRACE"));
    if (!options.renderOut.empty()) return runRender(settings);
    return runShow(settings);
}
