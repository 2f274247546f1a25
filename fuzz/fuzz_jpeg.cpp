// libFuzzer target for the JPEG decoder: any bytes must end in null or a well-formed image.
#include "image/jpeg.h"

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

// Inputs with any SOF0 claiming more than this are skipped: a cut-short scan legitimately
// decodes the rest of a picture from zero bits, so a few bytes asking for 500 megapixels
// would only measure time and memory.
static const uint64_t kMaxPixels = 1u << 18;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    for (size_t i = 0; i + 9 <= size; i++) {
        if (data[i] != 0xFF || data[i + 1] != 0xC0) continue;
        uint64_t height = uint64_t(data[i + 5]) << 8 | data[i + 6];
        uint64_t width = uint64_t(data[i + 7]) << 8 | data[i + 8];
        if (width * height > kMaxPixels) return 0;
    }
    DecodedImage* image = decodeJpeg(data, int32_t(size));
    touchPixels(image);
    freeJpegImage(image);
    return 0;
}
