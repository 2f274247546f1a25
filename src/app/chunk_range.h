// chunk_range.h - which frames of a render the K-th of its N chunks holds (chunks.h).
#pragma once

#include <string>

// Frames [first, end) of a whole render.
struct FrameRange {
    long first = 0, end = 0;
};

// The most chunks a render is cut into.
static const int chunkCountMax = 100000;

// "3/16" -> 3, 16: two whole numbers, 1 <= K <= N <= chunkCountMax. false otherwise.
bool parseChunkOfCount(const char* text, int* k, int* n);
// The K-th (from 1) of N equal ranges of `total` frames: their lengths differ by at most
// one, the longer ones last. false with the reason in *error for K outside 1..N or more
// chunks than frames.
bool chunkRange(long total, int k, int n, FrameRange* range, std::string* error);
// The frames at 1/fps from `from` before `end` seconds: the first index whose time
// from + i / fps is at or after `end`, computed as the render loop computes the times.
long framesBefore(double from, double end, double fps);
