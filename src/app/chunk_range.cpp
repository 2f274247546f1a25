// chunk_range.cpp - the frame ranges of a render's chunks.
#include "app/chunk_range.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// A whole number of digits only, 1 to chunkCountMax.
static bool parseCount(const std::string& text, int* value) {
    // chunkCountMax itself has six digits, so longer text is refused before strtol could overflow.
    // Leading zeros count: "000016" is 16, "0000016" fails.
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    long v = strtol(text.c_str(), nullptr, 10);
    if (v < 1 || v > chunkCountMax) return false;
    *value = (int)v;
    return true;
}

bool parseChunkOfCount(const char* text, int* k, int* n) {
    if (!text) return false;
    const char* slash = strchr(text, '/');
    if (!slash) return false;
    int kk, nn;
    if (!parseCount(std::string(text, (size_t)(slash - text)), &kk) || !parseCount(slash + 1, &nn))
        return false;
    if (kk > nn) return false;
    *k = kk;
    *n = nn;
    return true;
}

// A chunk's end is computed exactly as the next one's start, so the ranges meet without gap or
// overlap: 10 frames in 4 chunks give [0,2), [2,5), [5,7), [7,10).
bool chunkRange(long total, int k, int n, FrameRange* range, std::string* error) {
    if (n < 1 || k < 1 || k > n) {
        *error = "chunk " + std::to_string(k) + "/" + std::to_string(n) +
                 " does not exist: chunks are numbered from 1 to their count";
        return false;
    }
    if (total < n) {
        *error = std::to_string(n) + " chunks of a render of " + std::to_string(total) + " frame" +
                 (total == 1 ? "" : "s") + ": more chunks than frames";
        return false;
    }
    // Rounding the starts down puts the extra frames of a remainder in the later chunks.
    range->first = (long)((long long)(k - 1) * total / n);
    range->end = (long)((long long)k * total / n);
    return true;
}

long framesBefore(double from, double end, double fps) {
    // The estimate starts low, then both loops settle it with the time expression itself, so
    // rounding in ceil cannot shift the result. From 0 to 1 s at 60 fps it starts at 58 and climbs
    // to 60.
    long i = std::max(0L, (long)std::ceil((end - from) * fps) - 2);
    while (i > 0 && from + (i - 1) / fps >= end) --i;
    while (from + i / fps < end) ++i;
    return i;
}
