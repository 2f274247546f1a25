// music_clock.cpp - the steady music clock: a line at the music's rate, kept in step with a
// device that reports its position in steps.
#include "audio/music_clock.h"

#include <algorithm>

// How far a sound card's crystal may run from the monotonic clock: the bounds widen by this
// much a second on each side, so that an old bound never holds the line where a drifting
// device no longer is. Real devices stay well inside 100 parts per million.
static const double driftPerSecond = 200e-6;
// Until the device has made its first step, the clock runs at most this far beyond it.
static const double firstStepSeconds = 0.05;
// A change larger than this is a jump (a stall caught up, a seek), not one of the steps.
static const double largestStepSeconds = 0.25;

void resetMusicClock(MusicClock* clock, double rate) {
    *clock = MusicClock();
    clock->rate = rate > 0.0 ? rate : showSampleRate;
}

// Only a lower bound until the device has been seen to change: where it was at the first
// look, it may have been for up to a step already.
static bool phaseKnown(const MusicClock& c) { return c.offsetHigh >= c.offsetLow; }

static void startLine(MusicClock* c, uint64_t devicePosition, double seconds) {
    c->device = devicePosition;
    c->offsetLow = (double)devicePosition - c->rate * seconds;
    c->offsetHigh = c->offsetLow - 1.0;  // unknown
}

double readMusicClock(MusicClock* c, uint64_t devicePosition, uint64_t nowUs) {
    if (!c->started) {
        c->started = true;
        c->originUs = nowUs;
        startLine(c, devicePosition, 0.0);
        c->reading = (double)devicePosition;
        return c->reading;
    }
    double seconds = nowUs > c->originUs ? (double)(nowUs - c->originUs) * 1e-6 : 0.0;
    seconds = std::max(seconds, c->lookedSeconds);

    const double widen = (seconds - c->boundsSeconds) * driftPerSecond * c->rate;
    c->boundsSeconds = seconds;
    c->offsetLow -= widen;
    if (phaseKnown(*c)) c->offsetHigh += widen;

    if (devicePosition < c->device) {
        // A device that counts back has started over: follow it from here (the reading
        // itself still never goes back).
        startLine(c, devicePosition, seconds);
    } else if (devicePosition > c->device) {
        const double step = (double)(devicePosition - c->device);
        if (step <= largestStepSeconds * c->rate) c->largestStep = std::max(c->largestStep, step);
        // The device reached devicePosition after the last look and by now.
        const double low = (double)devicePosition - c->rate * seconds;
        const double high = (double)devicePosition - c->rate * c->lookedSeconds;
        if (!phaseKnown(*c)) {
            c->offsetLow = std::max(c->offsetLow, low);
            c->offsetHigh = high;
            if (c->offsetHigh < c->offsetLow) c->offsetLow = low;
        } else if (low > c->offsetHigh || high < c->offsetLow) {
            // Out of step with everything seen before (a stall, a skip): the newest look
            // is the truth.
            c->offsetLow = low;
            c->offsetHigh = high;
        } else {
            c->offsetLow = std::max(c->offsetLow, low);
            c->offsetHigh = std::min(c->offsetHigh, high);
        }
        c->device = devicePosition;
    }
    c->lookedSeconds = seconds;

    const double offset = phaseKnown(*c) ? 0.5 * (c->offsetLow + c->offsetHigh) : c->offsetLow;
    const double beyond = c->largestStep > 0.0 ? c->largestStep : firstStepSeconds * c->rate;
    const double played = (double)c->device;
    const double line = std::min(std::max(offset + c->rate * seconds, played), played + beyond);
    c->reading = std::max(c->reading, line);
    return c->reading;
}
