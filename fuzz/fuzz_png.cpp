// libFuzzer target for the PNG decoder: any bytes must end in null or a well-formed image.
#include "image/png.h"
#include "image/png_format.h"

#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Inputs with any IHDR claiming more than this are skipped: the decoder accepts pictures of up
// to 2 GiB, and a few bytes asking for one would only exercise the allocator.
static const uint64_t kMaxPixels = 1u << 18;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    auto be32 = [&](size_t at) {
        return uint64_t(data[at]) << 24 | uint64_t(data[at + 1]) << 16 |
               uint64_t(data[at + 2]) << 8 | data[at + 3];
    };
    for (size_t i = 0; i + 12 <= size; i++) {
        if (data[i] == 'I' && data[i + 1] == 'H' && data[i + 2] == 'D' && data[i + 3] == 'R' &&
            be32(i + 4) * be32(i + 8) > kMaxPixels)
            return 0;
    }
    DecodedImage* image = decodePng(data, int32_t(size));
    touchPixels(image);
    freePngImage(image);
    // Again with every whole chunk's CRC made to match, so that mutations reach the chunk
    // readers and inflate instead of ending at the CRC check.
    std::vector<uint8_t> mended(data, data + size);
    for (size_t at = 8; at + 12 <= size;) {
        const uint64_t length = be32(at);
        if (length > size - at - 12) break;
        const uint32_t crc = pngCrc(mended.data() + at + 4, size_t(length) + 4);
        for (int i = 0; i < 4; i++) mended[at + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
        at += 12 + length;
    }
    image = decodePng(mended.data(), int32_t(size));
    touchPixels(image);
    freePngImage(image);
    return 0;
}
