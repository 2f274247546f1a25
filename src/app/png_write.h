// png_write.h - the offline renderer's PNG writer: 8-bit RGB, non-interlaced, each row
// filtered with the PNG filter that suits it best, deflated by zlib. No libpng, so that the
// same frames come out of every build, Windows included. Any thread; no shared state.
#pragma once

#include <string>
#include <vector>

// An RGB picture (top row first, 3 bytes a pixel, rows packed) as PNG bytes. `level` is
// zlib's 0 (store) to 9 (smallest); frames use 1, speed before size. false with a reason
// for sizes PNG cannot hold or zlib failing.
bool encodePng(const unsigned char* rgb, int width, int height, int level,
               std::vector<unsigned char>* png, std::string* reason);
// The same into a file; false with a one-line reason on stderr.
bool writePng(const char* path, const unsigned char* rgb, int width, int height);
