// jpeg.h - the show's JPEG decoder: baseline SOF0, 8-bit, Huffman, one interleaved scan.
//
// Not reentrant: one module-level decoder state serves every call, so calls must not
// overlap (the loading sequence calls it from the main thread only).
#pragma once

#include "image/decoded_image.h"

// Decodes a complete JPEG file held in memory; null when it cannot be decoded.
// Every pixel's alpha byte is 0 (JPEG carries none).
DecodedImage* decodeJpeg(const unsigned char* bytes, int32_t size);
void freeJpegImage(DecodedImage* image);  // null is ignored
