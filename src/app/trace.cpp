// trace.cpp - the timeline trace: the show's own tick on the virtual clock, written as CSV.
#include "app/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/archive.h"
#include "assets/scene_model.h"
#include "os/files.h"
#include "timeline/timeline.h"
#include "timeline/virtual_clock.h"

int runTimelineCsv(const char* path, uint64_t startFrame) {
    const bool toStdout = std::strcmp(path, "-") == 0;
    FILE* out = toStdout ? stdout : std::fopen(path, "w");
    if (!out) {
        std::fprintf(stderr, "kordalvimmer: cannot write %s: %s\n", path, std::strerror(errno));
        return 1;
    }

    // The two frame counts come from the archive's scenes; its console lines would mix
    // into a CSV written to stdout, so the archive stays quiet here.
    Archive archive;
    archive.quiet = true;
    const std::string archivePath = dataPath("data.avfs");
    if (!archive.open(archivePath.c_str()))
        std::fprintf(stderr,
                     "kordalvimmer: %s cannot be read: animFrameLimit stays 0 in the trace\n",
                     archivePath.c_str());
    // The trace has a timeline of its own: the show's is not running.
    TimelineState s;
    s.animFrameLimit = sceneFrameCount(&archive, "zu_p.3ds");
    s.corridorFrameCount = sceneFrameCount(&archive, "koryt1.3ds");
    archive.close();

    VirtualClock clock;
    clock.startFrames = startFrame;

    bool ok = std::fputs(
                  "tick,musicFrames,scene,phase,fadeMode,fadeLevel,overlayMode,overlayLevel,"
                  "animFrame,animFrameLimit,grainIndex,filmClock,blobClock,finished,camera\n",
                  out) >= 0;
    // The position grows by framesPerTick a tick, so the loop ends after at most ~3350 ticks.
    while (ok) {
        tickVirtualClock(&clock, s);
        ok = std::fprintf(out, "%llu,%llu,%d,%d,%d,%.9g,%d,%.9g,%.9g,%d,%d,%.9g,%.9g,%d,%s\n",
                          static_cast<unsigned long long>(clock.ticks),
                          static_cast<unsigned long long>(s.musicFrames), s.scene, s.phase,
                          s.fadeMode, static_cast<double>(s.fadeLevel), s.overlayMode,
                          static_cast<double>(s.overlayLevel), static_cast<double>(s.animFrame),
                          s.animFrameLimit, s.grainIndex, static_cast<double>(s.filmClock),
                          static_cast<double>(s.blobClock), s.finished ? 1 : 0,
                          s.corridorCamera) >= 0;
        if (s.finished) break;
    }
    if (std::fflush(out) != 0) ok = false;
    if (std::ferror(out)) ok = false;
    const int writeErrno = errno;
    if (!toStdout && std::fclose(out) != 0) ok = false;

    if (!ok) {
        std::fprintf(stderr, "kordalvimmer: cannot write %s: %s\n",
                     toStdout ? "standard output" : path,
                     std::strerror(writeErrno ? writeErrno : EIO));
        return 1;
    }
    return 0;
}
