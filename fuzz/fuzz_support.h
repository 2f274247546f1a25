// Shared by the decoder fuzz targets.
#pragma once

#include "image/decoded_image.h"

#include <cstddef>

// Reads every pixel of a decoded picture, so the sanitizer checks that the block really
// holds 8 + width * height * 4 bytes.
inline void touchPixels(const DecodedImage* image) {
    if (!image) return;
    const unsigned char* p = decodedPixels(image);
    unsigned sum = 0;
    for (size_t i = 0; i < size_t(image->width) * size_t(image->height) * 4; i++) sum += p[i];
    volatile unsigned sink = sum;
    (void)sink;
}
