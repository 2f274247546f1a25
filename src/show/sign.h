// sign.h - the small sign the live show puts over its picture for a moment when the viewer
// does something whose effect is not plain to see: paused or going on with the time, the
// time a seek landed on, a screenshot kept. Drawn after the frame is composed and read for
// a screenshot, so it is never part of a render, a still or a screenshot. There is no font
// renderer in the show: a 5x7 bitmap font of the few characters the signs use, drawn as
// quads. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "show/picture_layout.h"

struct Sign {
    std::string text;      // '#' draws the pause mark, '>' the play mark
    uint64_t shownAtUs = 0;  // monotonic clock
};

// How long a sign stays: long enough to read a time, short enough not to be in the way.
static const uint64_t signLifetimeUs = 1500000;

void showSign(Sign* sign, const std::string& text, uint64_t nowUs);
bool signShowing(const Sign& sign, uint64_t nowUs);
// The glyph of a character: 7 rows, top first, of 5 pixels in the low bits (bit 4 the
// leftmost); null for a character the font lacks, which is drawn as a space. Lower-case
// letters are drawn as capitals.
const uint8_t* signGlyph(char c);
// The size of one glyph pixel for a picture of that layout: the sign's text is about a
// twentieth of the band's height, never less than one pixel a glyph pixel.
int signPixelSize(const PictureLayout& layout);
// Over the frame just drawn, at the band's top left, while it is showing. The GL state the
// next frame starts from is left as drawFrame left it.
void drawSign(const Sign& sign, const PictureLayout& layout, uint64_t nowUs);
