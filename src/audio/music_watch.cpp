// music_watch.cpp - the quarter-second rule for a sound device that stopped playing.
#include "audio/music_watch.h"

void startDeviceWatch(DeviceWatch* watch, uint64_t nowUs) {
    watch->lastFrames = 0;
    watch->lastMovedUs = nowUs;
}

bool deviceStalled(DeviceWatch* watch, uint64_t deviceFrames, uint64_t nowUs) {
    if (deviceFrames != watch->lastFrames || watch->lastMovedUs == 0) {
        watch->lastFrames = deviceFrames;
        watch->lastMovedUs = nowUs;
        return false;
    }
    return nowUs > watch->lastMovedUs && nowUs - watch->lastMovedUs >= deviceStallMicros;
}
