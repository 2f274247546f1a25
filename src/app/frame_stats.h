// frame_stats.h - --stats: once a second, one line on stderr about the frames just shown:
// how many came a second, the median and the worst time between two of them, the
// picture's size and scale, and the anti-aliasing that drew them. What a viewer of a port
// reads to tell how the show runs there; the times are the ones the eye sees, from one
// shown frame to the next.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

// What the frames of the second were drawn with, as the line names it.
struct FrameStatsPicture {
    int width = 0, height = 0;  // the picture's pixels
    double scale = 1.0;         // of the screen's own, each side
    std::string antialiasing;   // "4x multisampling", "edge smoothing", "none" ...
};

struct FrameStats {
    // Frame times of the second now being counted, in microseconds; past the table's end
    // the frames are still counted, and the median taken over those kept.
    static constexpr int kept = 2048;
    uint32_t frameUs[kept] = {};
    int frames = 0;
    uint64_t secondStartUs = 0;  // 0: no frame shown yet
    uint64_t lastFrameUs = 0;
};

// One frame shown at `nowUs` (a monotonic clock). When a second or more has passed since
// the first frame counted, *line is the line for those frames (with its newline) and a
// new second begins: true. The first frame only starts the clock.
bool frameStatsFrame(FrameStats* stats, uint64_t nowUs, const FrameStatsPicture& picture,
                     std::string* line);
