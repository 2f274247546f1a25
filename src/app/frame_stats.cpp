// frame_stats.cpp - see frame_stats.h.
#include "app/frame_stats.h"

#include <algorithm>
#include <cstdio>

// Measures the gaps between successive shown frames and boils each second of them down to one line
// of text. A call stores one gap; the call that completes a second sorts the gaps, formats the
// line and starts the next second at its own time, so no gap is lost between two seconds.
bool frameStatsFrame(FrameStats* stats, uint64_t nowUs, const FrameStatsPicture& picture,
                     std::string* line) {
    // A time of 0 is stored as 1, since 0 in secondStartUs means that no clock is running.
    if (stats->secondStartUs == 0 || nowUs < stats->lastFrameUs) {
        // The first frame, or a clock that went back: nothing to measure from yet.
        stats->secondStartUs = stats->lastFrameUs = nowUs ? nowUs : 1;
        stats->frames = 0;
        return false;
    }
    const uint64_t frameUs = nowUs - stats->lastFrameUs;
    stats->lastFrameUs = nowUs;
    // Past the table's end the worst time, like the median, covers the kept gaps alone, while the
    // rate still counts every frame.
    if (stats->frames < FrameStats::kept)
        stats->frameUs[stats->frames] = (uint32_t)std::min<uint64_t>(frameUs, UINT32_MAX);
    ++stats->frames;
    const uint64_t elapsed = nowUs - stats->secondStartUs;
    if (elapsed < 1000000) return false;

    uint32_t* times = stats->frameUs;
    const int count = std::min(stats->frames, FrameStats::kept);
    // The median of an even count is the mean of the two middle times.
    std::sort(times, times + count);
    // Gaps of 10, 16, 18 and 40 ms give a median of 17 and a worst of 40.
    const double median =
        count % 2 ? times[count / 2] : 0.5 * ((double)times[count / 2 - 1] + times[count / 2]);
    const double worst = times[count - 1];
    const double rate = stats->frames * 1e6 / (double)elapsed;
    char text[256];
    snprintf(text, sizeof text,
             "stats: %.1f fps, frame time median %.1f ms, worst %.1f ms, picture %dx%d "
             "(scale %.2f), anti-aliasing: %s\n",
             rate, median / 1000.0, worst / 1000.0, picture.width, picture.height, picture.scale,
             picture.antialiasing.empty() ? "none" : picture.antialiasing.c_str());
    *line = text;
    stats->secondStartUs = nowUs;
    stats->frames = 0;
    return true;
}
