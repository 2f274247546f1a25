// sync_trace.cpp - the clocks of the live show on stderr, one line each, for whoever checks
// that a seek, a pause or a restart leaves the ticks and the music in step.
#include "app/sync_trace.h"

#include <cstdio>

#include "timeline/playback.h"
#include "timeline/timeline.h"

void startSyncTrace(SyncTrace* trace, bool on) {
    *trace = SyncTrace();
    trace->on = on;
}

// A line at a time, flushed: the reader follows a log as it grows.
static void tell(const char* format, unsigned long long a, unsigned long long b, double c) {
    fprintf(stderr, format, a, b, c);
    fflush(stderr);
}

void traceSeek(SyncTrace* trace, const TimelinePlayback& playback, uint64_t target) {
    if (!trace->on) return;
    const TimelineState tick = publishedTick(playback.published);
    tell("kordalvimmer: sync: seek to %llu: tick at %llu, music clock at %.1f\n",
         (unsigned long long)target, (unsigned long long)tick.musicFrames,
         showClockFrames(playback));
    trace->awaitingTick = true;
    trace->seekTarget = target;
    trace->sequenceAtSeek = playback.published.sequence.load(std::memory_order_acquire);
}

void traceShowEnd(const SyncTrace& trace, const TimelinePlayback& playback) {
    if (!trace.on) return;
    const TimelineState tick = publishedTick(playback.published);
    fprintf(stderr, "kordalvimmer: sync: the end: tick at %llu, music clock at %.1f\n",
            (unsigned long long)tick.musicFrames, tick.tickFrames);
    fflush(stderr);
}

void traceFrame(SyncTrace* trace, const TimelinePlayback& playback, long viewerKeys) {
    if (!trace->on) return;
    if (trace->awaitingTick &&
        playback.published.sequence.load(std::memory_order_acquire) != trace->sequenceAtSeek) {
        const TimelineState tick = publishedTick(playback.published);
        tell(
            "kordalvimmer: sync: first tick after the seek to %llu: at %llu, music clock at "
            "%.1f\n",
            (unsigned long long)trace->seekTarget, (unsigned long long)tick.musicFrames,
            tick.tickFrames);
        trace->awaitingTick = false;
    }
    if (viewerKeys != trace->keysTold) {
        fprintf(stderr, "kordalvimmer: sync: keys %ld\n", viewerKeys);
        fflush(stderr);
        trace->keysTold = viewerKeys;
    }
}
