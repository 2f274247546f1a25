// text.h - card text set with FreeType in the DejaVu fonts: anti-aliased, kerned, and
// shrunk until the whole block fits its box, so no letter is ever clipped.
#pragma once

#include <string>
#include <vector>

#include "raster.h"

struct TextLine {
    std::string text;    // UTF-8
    std::string font;    // file name in the DejaVu folder, e.g. "DejaVuSerif-Bold.ttf"
    float size;          // pixels per em before fitting
    float tracking = 0;  // extra space between letters, in ems
};

enum class Align { left, centre, right };

struct TextBox {
    float x0, y0, x1, y1;  // pixels; the block's ink stays inside
};

struct TextResult {
    Mask mask;        // coverage, the size of the canvas
    float scale = 1;  // how much the sizes were shrunk to fit
    float inkX0 = 0, inkY0 = 0, inkX1 = 0, inkY1 = 0;
    // Where it was all set, for a larger picture to follow: each line's origin and the
    // pen's place before each of its characters, in pixels.
    std::vector<int> lineX, lineY;
    std::vector<std::vector<float>> pens;
};

// Sets the lines one under the other (baselines `leading` ems apart) and centres the block
// vertically in the box; false with a message when a font cannot be read.
bool setText(int canvasW, int canvasH, const std::vector<TextLine>& lines, const TextBox& box,
             Align align, float leading, TextResult& out, std::string& error);
// The same lines `k` times as large, set where `first` set them at their own size, each
// glyph drawn at the new size: pen positions rounded to whole pixels and advances hinted
// at each size would otherwise lay the same words out a little differently.
bool followText(int canvasW, int canvasH, const std::vector<TextLine>& lines,
                const TextResult& first, float k, TextResult& out, std::string& error);

// The folder the fonts are read from (set once by the program).
void setFontFolder(const std::string& folder);
