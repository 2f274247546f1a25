// e2e_support.h - reading the show's PNG frames, measuring regions, and reading window
// titles off the X display.
#pragma once

#include <string>
#include <vector>

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // top row first
    bool empty() const { return rgb.empty(); }
};

Image readPng(const std::string& path);

// A rectangle, top-first rows, [x0, x1) x [y0, y1).
struct Region {
    int x0, y0, x1, y1;
};
double meanLuma(const Image& image, Region r);
int maxChannel(const Image& image, Region r);
// Mean of |a - b| over the region, all three channels.
double meanAbsDiff(const Image& a, const Image& b, Region r);
// Mean |p(x, y) - p(x + 1, y)| of the luma: fine texture such as grain.
double meanNeighbourDiff(const Image& image, Region r);

// Fine texture of the change between two frames: the mean over the region of
// |D(x + 1, y) - D(x, y)| where D is the luma difference a - b. Film grain, new every
// tick, changes each texel on its own; motion changes whole areas and edges.
double changeGrain(const Image& a, const Image& b, Region r);
// Pixels of the region whose R, G, B satisfy `test`.
long countPixels(const Image& image, Region r, bool (*test)(int red, int green, int blue));

// Titles of every window on the display named (null: $DISPLAY); none when it cannot be
// opened.
std::vector<std::string> windowTitles(const char* displayName = nullptr);
