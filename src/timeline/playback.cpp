// playback.cpp - the music start and stop, pause and seek that drive the tick in the show.
#include "timeline/playback.h"

#include <string>

#include "assets/damage.h"
#include "audio/audio.h"
#include "os/files.h"
#include "os/timer.h"
#include "timeline/virtual_clock.h"

// ---- music start and stop -------------------------------------------------------------------
// The show's position source is the music stream: what has been played, read every tick.
// Without a stream (0) musicPosition answers all ones. Each tick is also stamped with the
// steady clock that frames read, so that a frame's distance from the tick is measured on
// one clock.
static void tickFromTimer(void* user) {
    TimelinePlayback& playback = *static_cast<TimelinePlayback*>(user);
    const uint64_t position = musicPosition(playback.musicStream);
    timelineTick(*playback.state, position, musicClockFrames(playback.musicStream));
    publishTick(playback.published, *playback.state);
}

// The stream outlasts the show by a second whatever the music's length, so that the tick
// that ends the show still finds it there to seek back on (--loop): ticks served late (a
// page drawing a few frames a second) could otherwise first see the stream gone, freed at
// the music's own end a few milliseconds past the show's.
static const uint64_t musicStreamFrames = showEndFrame + showSampleRate;

double showClockFrames(const TimelinePlayback& playback) {
    return musicClockFrames(playback.musicStream);
}

void startTimeline(TimelinePlayback& playback, TimelineState& state, uint64_t startFrame) {
    // No sound device is no reason to stop: the platform plays the stream on its silent
    // clock and says so.
    audioInit(showSampleRate);
    const std::string music = dataPath("music.mp3");
    playback.state = &state;
    // What the frames draw until the first tick.
    publishTick(playback.published, state);
    std::string reason;
    playback.musicStream = musicStreamCreate(music.c_str(), true, &reason);
    if (!playback.musicStream) {
        // Damaged data like any other: named on stderr, and the run ends with status 1. The
        // pictures still play to their end, on a silent stream a second longer than the
        // show, so that the show's own last rule ends it rather than the stream's end.
        reportDamage("%s %s; the show plays without its music", music.c_str(), reason.c_str());
        playback.musicStream = musicStreamCreateSilent(musicStreamFrames, true);
    }
    uint64_t length = 0;
    if (musicLengthFrames(playback.musicStream, &length) && length <= showEndFrame) {
        // A cut file plays what it has; the pictures go on to their end on the silent clock.
        reportDamage(
            "%s ends at %.1f s, before the show does (at %.1f s); the rest plays "
            "without music",
            music.c_str(), secondsAt((double)length), showEndSeconds);
    }
    musicExtendSilently(playback.musicStream, musicStreamFrames);
    if (playback.musicStream && startFrame > 0) musicSeekFrames(playback.musicStream, startFrame);
    audioStart();
    // The timer runs before playback starts, so the timeline never misses the start of the
    // track; the first ticks may read position 0.
    playback.timer = startPeriodicTimer(tickMillis, tickFromTimer, &playback);
    if (playback.musicStream) musicPlay(playback.musicStream);
}

void stopTimeline(TimelinePlayback& playback) {
    // Drained before the caller frees what the frames draw.
    if (playback.timer) stopPeriodicTimer(playback.timer);
    playback.timer = nullptr;
    audioStop();
}

// The timer is stopped rather than told to skip ticks: with it gone the main thread is the
// state's only writer, and a seek may rewrite the state as a whole and publish it.
void pauseTimeline(TimelinePlayback& playback) {
    if (playback.paused) return;
    if (playback.timer) stopPeriodicTimer(playback.timer);
    playback.timer = nullptr;
    musicPause(playback.musicStream);
    playback.paused = true;
}

void resumeTimeline(TimelinePlayback& playback) {
    if (!playback.paused || !playback.state) return;
    playback.paused = false;
    // As at the start: the timer first, so that no tick misses the music's first frames.
    playback.timer = startPeriodicTimer(tickMillis, tickFromTimer, &playback);
    musicPlay(playback.musicStream);
}

bool seekTimeline(TimelinePlayback& playback, const TimelineState& loaded, uint64_t frames) {
    if (!playback.state) return false;
    const bool wasPaused = playback.paused;
    pauseTimeline(playback);
    if (frames > showEndFrame) frames = showEndFrame;
    const bool moved = musicSeekFrames(playback.musicStream, frames);
    if (moved) {
        replayTimeline(loaded, frames, playback.state);
        publishTick(playback.published, *playback.state);  // what the frames draw from now
    }
    if (!wasPaused) resumeTimeline(playback);
    return moved;
}
