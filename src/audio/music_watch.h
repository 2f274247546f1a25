// music_watch.h - tells a sound device that has stopped playing from one that plays, for
// both audio backends: a device whose count of played frames has not moved for a quarter of
// a second while the music should be playing is taken as lost, and the stream goes on on
// the silent device's clock from the frame it reached. Internal to src/audio.
//
// Threads: the watch belongs to the stream record and is used under the backend's mutex.
#pragma once

#include <cstdint>

// No progress for this long while the music plays: the device is lost.
static const uint64_t deviceStallMicros = 250000;

struct DeviceWatch {
    uint64_t lastFrames = 0;   // the device's count of frames played when it last moved
    uint64_t lastMovedUs = 0;  // the clock then; 0 before the first reading
};

// Starts watching at nowUs: the device has until a quarter of a second from now to move.
void startDeviceWatch(DeviceWatch* watch, uint64_t nowUs);
// Feeds the device's count of frames played at nowUs; true when it has not moved for
// deviceStallMicros. A count that goes back (a device restarted) counts as moving.
bool deviceStalled(DeviceWatch* watch, uint64_t deviceFrames, uint64_t nowUs);
