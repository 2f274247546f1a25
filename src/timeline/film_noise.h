// film_noise.h - the show's own random numbers for the film grain and the dust speck: a
// fixed seed and one small generator, so that every run on every platform draws the same
// grain images and the same speck at the same tick, whatever the C library's rand() does.
//
// Threads: plain functions over values the caller owns. No GL.
#pragma once

#include <cstdint>

// xorshift32 (Marsaglia): never 0 from a non-zero state, period 2^32 - 1.
inline uint32_t nextFilmNoise(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Where the grain images start; the dust speck's state starts at its own seed (TimelineState).
static const uint32_t grainNoiseSeed = 0x6b8b4567u;
static const uint32_t dustNoiseSeed = 0x327b23c6u;

// The speck a tick's dust state places: its offset in the picture's units and which of the
// three dust pictures it is. Worked out from the state without moving it, so that every
// frame of a tick shows the same speck.
struct DustSpeck {
    int x;        // -12..11
    int y;        // -6..5
    int picture;  // 0..2
};
inline DustSpeck dustSpeckOf(uint32_t dustState) {
    uint32_t s = dustState;
    DustSpeck speck;
    speck.x = int(nextFilmNoise(s) % 24) - 12;
    speck.y = int(nextFilmNoise(s) % 12) - 6;
    speck.picture = int(nextFilmNoise(s) % 3);
    return speck;
}
