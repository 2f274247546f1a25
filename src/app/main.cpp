// main.cpp - the program: reads the command line and runs the show, an offline render or the
// timeline trace.
#include <cstdio>
#include <string>

#include "app/options.h"
#include "app/render.h"
#include "app/shell.h"
#include "app/trace.h"
#include "platform/platform.h"

#ifndef KV_VERSION
#define KV_VERSION "1.0.0"
#endif

int main(int argc, char** argv) {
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
    if (!options.dataDir.empty()) {
        // A missing archive inside a good directory is the show's own business (it says so
        // and runs on); a directory that is not there is a mistyped command line.
        if (!isDirectory(options.dataDir.c_str())) {
            fprintf(stderr, "kordalvimmer: --data %s: directory not found\n", options.dataDir.c_str());
            return 2;
        }
        setDataDirectory(options.dataDir.c_str());
    }
    if (!options.timelineCsv.empty()) return runTimelineCsv(options.timelineCsv.c_str(), options.start);
    if (!options.renderOut.empty()) return runRender(options);
    return runShow(options);
}
