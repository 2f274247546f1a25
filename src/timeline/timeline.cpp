// timeline.cpp - the 20 ms tick, its five scene rule tables, the music start and stop, and
// the CSV trace that runs the very same tick on a virtual clock.
//
// Threads: timelineTick runs on the timer thread (or on the caller's thread in the trace and
// in tests), one call at a time. It is the only writer of timelineState and of the corridor
// model's cameraName; every access is a relaxed atomic load or store of one whole value.
#include "timeline/timeline.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/archive.h"
#include "assets/scene_model.h"
#include "assets/show_assets.h"
#include "platform/platform.h"

TimelineState timelineState;

// ---- module state ----------------------------------------------------------------------
// Written by the main thread before the timer starts (and after it stopped); the timer
// thread only reads them, and starting the timer thread orders those writes before it.
static struct {
    uint64_t (*positionSource)(void* user) = nullptr;   // null: the music stream
    void* positionUser = nullptr;
    uint32_t musicStream = 0;                             // 0 until startTimeline
    PeriodicTimer* timer = nullptr;
    double musicStartSeconds = 0.0;
} tl;

static const char* const camera01 = "Camera01";
static const char* const camera02 = "Camera02";
static const char* const camera03 = "Camera03";

static uint64_t musicStreamPosition(void*) {
    // Before startTimeline there is no stream: musicPosition answers all ones for it.
    return musicPosition(tl.musicStream);
}

void setTimelinePositionSource(uint64_t (*source)(void* user), void* user) {
    tl.positionSource = source;
    tl.positionUser = user;
}

void resetTimelineState() {
    TimelineState& s = timelineState;
    const auto r = std::memory_order_relaxed;
    s.scene.store(1, r);
    s.phase.store(0, r);
    s.fadeMode.store(1, r);
    s.fadeLevel.store(0.0f, r);
    s.overlayMode.store(2, r);
    s.overlayLevel.store(0.0f, r);
    s.animFrame.store(0.0f, r);
    s.animFrameLimit.store(0, r);
    s.grainIndex.store(0, r);
    s.filmClock.store(0.0f, r);
    s.blobClock.store(0.0f, r);
    s.musicFrames.store(0, r);
    s.finished.store(false, r);
}

// ---- the tick ----------------------------------------------------------------------------
// The steps are done in double precision and stored as 32-bit floats, which is what makes
// the fade stop at 1.01 less rounding after 101 ticks rather than at exactly 1.0.
static inline void store(std::atomic<float>& v, double value) {
    v.store(static_cast<float>(value), std::memory_order_relaxed);
}
static inline void store(std::atomic<int32_t>& v, int32_t value) {
    v.store(value, std::memory_order_relaxed);
}
static inline double level(const std::atomic<float>& v) {
    return static_cast<double>(v.load(std::memory_order_relaxed));
}
static inline void setCamera(const char* name) {
    if (corridorModel) corridorModel->cameraName.store(name, std::memory_order_relaxed);
}

void timelineTick() {
    TimelineState& s = timelineState;

    // 1-4: the free-running clocks.
    store(s.filmClock, level(s.filmClock) + 0.2);
    store(s.blobClock, level(s.blobClock) + 1.0);
    store(s.animFrame, level(s.animFrame) + 1.0);
    if (level(s.animFrame) > static_cast<double>(relaxed(s.animFrameLimit))) store(s.animFrame, 1.0);
    int32_t grain = relaxed(s.grainIndex) + 1;
    store(s.grainIndex, grain > 22 ? 1 : grain);

    // 5: fade step.
    double fade = level(s.fadeLevel);
    switch (relaxed(s.fadeMode)) {
    case 1: if (fade < 1.0) store(s.fadeLevel, fade + 0.01); break;
    case 2: if (fade > 0.0) store(s.fadeLevel, fade - 0.02); break;
    case 3: if (fade > 1.0) store(s.fadeLevel, fade - 0.02); break;
    default: break;
    }
    // 6: overlay step (no clamp below zero, unlike the fade).
    double overlay = level(s.overlayLevel);
    switch (relaxed(s.overlayMode)) {
    case 1: if (overlay < 1.0) store(s.overlayLevel, overlay + 0.01); break;
    case 2: if (overlay > 0.0) store(s.overlayLevel, overlay - 0.02); break;
    default: break;
    }
    // 7
    if (relaxed(s.fadeLevel) < 0.0f) store(s.fadeLevel, 0.0);

    // 8: bytes to sample frames. A failed query (all ones) becomes 2^62 - 1, which passes
    // every rule below, so the show runs through to finished in this one tick.
    uint64_t (*source)(void*) = tl.positionSource ? tl.positionSource : musicStreamPosition;
    const uint64_t f = source(tl.positionUser) >> 2;
    s.musicFrames.store(f, std::memory_order_relaxed);

    // 9: the rules of the current scene. Every rule that holds is applied in order; a scene
    // change falls through into the next scene's rules in the same tick.
    switch (relaxed(s.scene)) {
    case 1:
        if (f > 120000) store(s.fadeMode, 2);
        if (!(f > 170000)) break;
        store(s.fadeMode, 1);
        store(s.animFrame, 0.0);
        store(s.scene, 2);
        // fall through
    case 2:
        if (f > 275000) store(s.fadeMode, 2);
        if (!(f > 320000)) break;
        store(s.fadeMode, 1);
        store(s.animFrameLimit, corridorModel ? corridorModel->frameCount : 0);
        store(s.animFrame, 0.0);
        store(s.scene, 3);
        // fall through
    case 3:
        if (f > 482848) { store(s.phase, 1); store(s.overlayMode, 1); }
        if (f > 600000) store(s.overlayMode, 2);
        if (f > 643072) { store(s.phase, 2); store(s.overlayMode, 1); }
        if (f > 772200) store(s.overlayMode, 2);
        if (f > 819200) { store(s.phase, 3); store(s.overlayMode, 1); }
        if (f > 944200) store(s.overlayMode, 2);
        if (f > 1279000) {
            store(s.phase, 4);
            if (f < 1279900) { store(s.fadeLevel, 8.0); store(s.fadeMode, 3); }   // the flash
        }
        if (f > 1334700 && f < 1335400) setCamera(camera02);
        if (f > 1455000) setCamera(camera03);
        if (f > 1580000) store(s.fadeMode, 2);
        if (!(f > 1645000)) break;
        store(s.fadeMode, 1);
        store(s.phase, 1);
        store(s.filmClock, 0.0);
        store(s.scene, 4);
        // fall through
    case 4:
        if (f > 2005000) store(s.fadeMode, 2);
        if (f > 2060000) { store(s.fadeMode, 1); store(s.phase, 2); }
        if (f > 2525000) store(s.fadeMode, 2);
        if (!(f > 2600000)) break;
        store(s.phase, 0);
        store(s.scene, 5);
        // fall through
    case 5:
        if (f > 2647000) { store(s.phase, 1); store(s.fadeMode, 1); store(s.fadeLevel, 1.0); }
        if (f > 2693000) store(s.phase, 2);
        if (f > 2744000) store(s.phase, 3);
        if (f > 2893000) store(s.fadeMode, 2);
        if (f > showEndFrame) s.finished.store(true, std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

// ---- music start and stop -------------------------------------------------------------------
void setMusicStart(double seconds) { tl.musicStartSeconds = seconds; }

static void tickFromTimer(void*) { timelineTick(); }

void startTimeline() {
    // None of these results stops the show: a missing or broken "music.mp3" leaves stream 0,
    // whose position is all ones, and the first tick then ends the show (the platform prints
    // the line naming the file).
    audioInit(44100);
    const std::string music = dataPath("music.mp3");
    tl.musicStream = musicStreamCreate(music.c_str(), true);
    if (tl.musicStream && tl.musicStartSeconds > 0.0) musicSeekSeconds(tl.musicStream, tl.musicStartSeconds);
    audioStart();
    // The timer runs before playback starts, so the timeline never misses the start of the
    // track; the first ticks may read position 0.
    tl.timer = startPeriodicTimer(20, tickFromTimer, nullptr);
    if (tl.musicStream) musicPlay(tl.musicStream);
}

void stopTimeline() {
    // The tick writes into the corridor model, which shutdown frees next: drain it first.
    if (tl.timer) stopPeriodicTimer(tl.timer);
    tl.timer = nullptr;
    audioStop();
}

// ---- the timeline trace -------------------------------------------------------------------
// Before tick n the position is floor(S * 44100) + n * 882 sample frames, 4 bytes each.
struct VirtualClock {
    uint64_t startFrames;
    uint64_t tick;
};
static uint64_t virtualClockPosition(void* user) {
    const VirtualClock* clock = static_cast<const VirtualClock*>(user);
    return (clock->startFrames + clock->tick * 882) * 4;
}

int runTimelineCsv(const char* path, double startSeconds) {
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
        std::fprintf(stderr, "kordalvimmer: %s cannot be read: animFrameLimit stays 0 in the trace\n",
                     archivePath.c_str());
    const int32_t flythroughFrames = sceneFrameCount(&archive, "zu_p.3ds");
    SceneModel traceCorridor;
    traceCorridor.frameCount = sceneFrameCount(&archive, "koryt1.3ds");
    if (archive.file) std::fclose(archive.file);
    archive.file = nullptr;

    // The tick writes the camera into the corridor model; the trace lends it its own.
    SceneModel* const showCorridor = corridorModel;
    corridorModel = &traceCorridor;

    // Starts beyond 2^40 frames (about 790 years) all read the same: past the end.
    double startFrames = std::floor(startSeconds * 44100.0);
    if (!(startFrames >= 0.0)) startFrames = 0.0;
    if (startFrames > 1099511627776.0) startFrames = 1099511627776.0;
    VirtualClock clock{static_cast<uint64_t>(startFrames), 0};

    resetTimelineState();
    store(timelineState.animFrameLimit, flythroughFrames);
    setTimelinePositionSource(virtualClockPosition, &clock);

    bool ok = std::fputs("tick,musicFrames,scene,phase,fadeMode,fadeLevel,overlayMode,overlayLevel,"
                         "animFrame,animFrameLimit,grainIndex,filmClock,blobClock,finished,camera\n",
                         out) >= 0;
    // The position grows by 882 frames a tick, so the loop ends after at most ~3350 ticks.
    const TimelineState& s = timelineState;
    while (ok) {
        ++clock.tick;
        timelineTick();
        ok = std::fprintf(out, "%llu,%llu,%d,%d,%d,%.9g,%d,%.9g,%.9g,%d,%d,%.9g,%.9g,%d,%s\n",
                          static_cast<unsigned long long>(clock.tick),
                          static_cast<unsigned long long>(s.musicFrames.load(std::memory_order_relaxed)),
                          relaxed(s.scene), relaxed(s.phase), relaxed(s.fadeMode),
                          static_cast<double>(relaxed(s.fadeLevel)), relaxed(s.overlayMode),
                          static_cast<double>(relaxed(s.overlayLevel)),
                          static_cast<double>(relaxed(s.animFrame)), relaxed(s.animFrameLimit),
                          relaxed(s.grainIndex), static_cast<double>(relaxed(s.filmClock)),
                          static_cast<double>(relaxed(s.blobClock)),
                          s.finished.load(std::memory_order_relaxed) ? 1 : 0,
                          traceCorridor.cameraName.load(std::memory_order_relaxed)) >= 0;
        if (s.finished.load(std::memory_order_relaxed)) break;
    }
    if (std::fflush(out) != 0) ok = false;
    if (std::ferror(out)) ok = false;
    const int writeErrno = errno;
    if (!toStdout && std::fclose(out) != 0) ok = false;

    setTimelinePositionSource(nullptr, nullptr);
    corridorModel = showCorridor;

    if (!ok) {
        std::fprintf(stderr, "kordalvimmer: cannot write %s: %s\n", toStdout ? "standard output" : path,
                     std::strerror(writeErrno ? writeErrno : EIO));
        return 1;
    }
    return 0;
}
