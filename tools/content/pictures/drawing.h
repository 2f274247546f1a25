// drawing.h - the picture generator's drawings, shared by its own files only.
//
// Each function paints a fresh canvas. Sizes follow how large the show puts each picture on
// a 1024x768 screen, and text sits inside the part of each quad the viewer can see (most
// quads run past the letterbox bars). `scale` draws a picture with that many times the
// pixels a side, natively (every length scales, nothing is resampled), for larger screens.
#pragma once

#include <string>
#include <vector>

#include "raster.h"

using Lines = std::vector<std::string>;

// cards.cpp: text cards.
bool drawTextCard(const std::string& key, const Lines& lines, int scale, Canvas& out,
                  std::string& error);

// figure.cpp: the hero, as a colour picture on black or as its multiply mask.
Canvas drawHero(int pose, int size, bool mask);

// surfaces.cpp: procedural pictures and the scenes' material textures.
Canvas drawSurface(const std::string& name, int scale, bool& known);
