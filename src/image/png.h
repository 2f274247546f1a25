// png.h - the show's PNG decoder: 8-bit, non-interlaced, colour types 0/2/3/4/6.
//
// Reentrant: every call has a state of its own, so any number may run at once on any
// threads.
#pragma once

#include "image/decoded_image.h"

// Decodes a complete PNG file held in memory; null when it cannot be decoded, with the
// reason in `failure` when one is given. Alpha is 0 for colour types 0 and 2 (they carry
// none).
DecodedImage* decodePng(const unsigned char* bytes, int32_t size, DecodeFailure* failure = nullptr);
// The decoder's line for a failure code; "" for 0 and codes it does not have.
const char* pngErrorText(int32_t code);
void freePngImage(DecodedImage* image);  // null is harmless
