// mipmaps.h - the levels gluBuild2DMipmaps makes of an RGBA picture, made here for GL ES,
// which has no GLU (the GLES 3 layer uploads them).
#pragma once

#include <vector>

struct MipLevel {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;  // bottom row first, 4 bytes a texel, no row padding
};

// As GLU does it: a picture whose sides are not powers of two is first scaled to the
// nearest ones (a side whose top two bits are set rounds up, any other down), and to at
// most maxSide; then each level halves the one before with a 2x2 box, a side of 1 staying
// 1, down to 1x1. Empty for a picture without texels or a maxSide below 1.
std::vector<MipLevel> buildMipmaps(const unsigned char* rgba, int width, int height, int maxSide);
