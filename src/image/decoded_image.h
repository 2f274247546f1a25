// decoded_image.h - the block both picture decoders return, and what they say on failure.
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

// Why a decode failed: the decoder's code (0: it did not fail), the input byte where the
// fault was met, and a line saying what it was and where, e.g. "the image data ends early
// in IDAT at byte 4211".
struct DecodeFailure {
    int32_t code = 0;
    int64_t byte = 0;
    char reason[128] = {};
};

inline unsigned char* decodedPixels(DecodedImage* image) {
    return reinterpret_cast<unsigned char*>(image + 1);
}
inline const unsigned char* decodedPixels(const DecodedImage* image) {
    return reinterpret_cast<const unsigned char*>(image + 1);
}
