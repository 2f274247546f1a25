// sync_trace.h - the live show's clocks told on stderr for tests and soak runs: where the
// published tick and the music clock stand after every seek and restart, the first tick
// that follows, and how many of the viewer's keys the show has taken. On when
// KV_SYNC_TRACE is set in the environment (read once, in main); silent
// otherwise. Main thread.
#pragma once

#include <cstdint>

struct TimelinePlayback;

struct SyncTrace {
    bool on = false;
    bool awaitingTick = false;  // a seek was told; its first tick not yet
    uint32_t sequenceAtSeek = 0;
    uint64_t seekTarget = 0;
    long keysTold = 0;
};

// On as the settings say (KV_SYNC_TRACE, read with the rest of the environment in main).
void startSyncTrace(SyncTrace* trace, bool on);
// Just after a seek to `target` sample frames (the restart of a loop included): the
// published tick's position and the music clock then.
void traceSeek(SyncTrace* trace, const TimelinePlayback& playback, uint64_t target);
// The tick that ended the show, before a loop starts it again: its position and the music
// clock it was stamped with.
void traceShowEnd(const SyncTrace& trace, const TimelinePlayback& playback);
// Once a frame: the first tick published since the last seek, and the viewer's keys taken
// so far when that count moved.
void traceFrame(SyncTrace* trace, const TimelinePlayback& playback, long viewerKeys);
