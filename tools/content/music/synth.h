// A small synthesiser for the show's music: one voice per score event
// (drums, gong, bass, pads, brass stabs, plucked strings, lead, flute),
// mixed with pan, a kick-keyed duck on the sustained parts, a stereo echo
// and a plate-like reverb. Deterministic: noise comes from a fixed-seed
// generator per event.
#pragma once

#include "score.h"

#include <vector>

namespace music {

struct Stereo {
    std::vector<float> left, right;
};

// Renders the whole score at `rate` samples per second, score.length long.
Stereo render(const Score& score, int rate);

// Master limiter: raises the mix by `drive` (a factor) and holds every
// sample within +-1 by a gain that looks 5 ms ahead, ramps down over that
// window and recovers over about 100 ms, so the loud hits are tamed without
// clicks and the quieter groove comes up. Expects a mix peaking near 1.
void limit(Stereo& s, int rate, float drive);

// Scales both channels so that the larger absolute sample is `peak`;
// returns the scale applied (0 for silence, which is left as it is).
float normalise(Stereo& s, float peak);

}  // namespace music
