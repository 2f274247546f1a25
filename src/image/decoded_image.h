// decoded_image.h - the block both picture decoders return.
//
// One heap block: 32-bit width, 32-bit height, then width*height pixels of four bytes
// R, G, B, A, bottom row first (the block can go straight to glTexImage2D). Released by
// the decoder that made it (freePngImage / freeJpegImage).
#pragma once

#include <cstdint>

struct DecodedImage {
    int32_t width;
    int32_t height;
    // followed by width * height * 4 bytes of pixels
};
static_assert(sizeof(DecodedImage) == 8, "the pixels start 8 bytes into the block");

inline unsigned char* decodedPixels(DecodedImage* image) {
    return reinterpret_cast<unsigned char*>(image + 1);
}
inline const unsigned char* decodedPixels(const DecodedImage* image) {
    return reinterpret_cast<const unsigned char*>(image + 1);
}
