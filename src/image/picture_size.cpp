// picture_size.cpp - the size fields of PNG and JPEG headers, read with every length checked
// against what is left.
#include "image/picture_size.h"

#include <cstring>

static uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
static uint32_t bigEndian16(const unsigned char* p) { return (uint32_t(p[0]) << 8) | p[1]; }

static bool sizeFields(uint32_t w, uint32_t h, int32_t* width, int32_t* height) {
    if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return false;
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
}

bool pngPictureSize(const unsigned char* bytes, int32_t size, int32_t* width, int32_t* height) {
    // Signature (8), then the first chunk, which must be IHDR: length (4), type (4), width,
    // height.
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!bytes || size < 24 || memcmp(bytes, signature, 8) != 0 || memcmp(bytes + 12, "IHDR", 4))
        return false;
    return sizeFields(bigEndian32(bytes + 16), bigEndian32(bytes + 20), width, height);
}

bool jpegPictureSize(const unsigned char* bytes, int32_t size, int32_t* width, int32_t* height) {
    if (!bytes || size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    int64_t at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF) return false;
        const unsigned char marker = bytes[at + 1];
        if (marker == 0xFF) {  // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length field
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return false;  // scan or end before any frame
        const int64_t length = bigEndian16(bytes + at + 2);
        if (length < 2 || at + 2 + length > size) return false;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                           marker != 0xCC;
        if (frame) {
            // length, precision, height, width
            if (length < 7) return false;
            return sizeFields(bigEndian16(bytes + at + 7), bigEndian16(bytes + at + 5), width,
                              height);
        }
        at += 2 + length;
    }
    return false;
}
