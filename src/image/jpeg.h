// jpeg.h - the show's JPEG decoder: baseline SOF0, 8-bit, Huffman, one interleaved scan.
//
// Reentrant: every call has a state of its own, so any number may run at once on any
// threads.
#pragma once

#include "image/decoded_image.h"

// Decodes a complete JPEG file held in memory; null when it cannot be decoded, with the
// reason in `failure` when one is given. Every pixel's alpha byte is 0 (JPEG carries none).
DecodedImage* decodeJpeg(const unsigned char* bytes, int32_t size,
                         DecodeFailure* failure = nullptr);
// The decoder's line for a failure code; "" for 0 and codes it does not have.
const char* jpegErrorText(int32_t code);
void freeJpegImage(DecodedImage* image);  // null is ignored
