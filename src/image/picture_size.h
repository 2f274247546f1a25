// picture_size.h - a picture's size read from its header alone, and the largest picture the
// show takes, so that a loader can refuse an oversized picture before anything is decoded
// or allocated.
#pragma once

#include <cstdint>

// Pictures wider or higher than this many pixels are refused by both decoders at their
// header. The largest picture the data build makes is 4096 pixels a side; a picture of
// 8192 x 8192 is 256 MB decoded, the most a texture upload here should ever ask for.
static const int32_t maxPictureSide = 8192;

// Width and height from a PNG's IHDR or a JPEG's frame header (SOF0..SOF15), without
// decoding: false when the bytes hold no such header where it must be.
bool pngPictureSize(const unsigned char* bytes, int32_t size, int32_t* width, int32_t* height);
bool jpegPictureSize(const unsigned char* bytes, int32_t size, int32_t* width, int32_t* height);
