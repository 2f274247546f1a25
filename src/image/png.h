// png.h - the show's PNG decoder: 8-bit, non-interlaced, colour types 0/2/3/4/6.
//
// Not reentrant: one module-level decoder state serves every call, so calls must not
// overlap (the loading sequence calls it from the main thread only).
#pragma once

#include "image/decoded_image.h"

// Decodes a complete PNG file held in memory; null when it cannot be decoded.
// Alpha is 0 for colour types 0 and 2 (they carry none).
DecodedImage* decodePng(const unsigned char* bytes, int32_t size);
void freePngImage(DecodedImage* image);  // null is harmless
