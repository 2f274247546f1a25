// png_write.cpp - PNG encoding: signature, IHDR, one IDAT, IEND.
//
// Filtering: each row gets the filter (none, sub, up, average, Paeth) whose output has the
// smallest sum of magnitudes, the usual choice of PNG encoders; it shrinks
// rendered frames by about a third against "none" at the same deflate level.
#include "app/png_write.h"

#include "image/png_format.h"
#include "os/files.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// The filter's cost: filtered bytes read as signed, summed by magnitude.
static uint64_t filterCost(const unsigned char* filtered, size_t rowBytes) {
    uint64_t sum = 0;
    for (size_t i = 1; i <= rowBytes; ++i) sum += (uint64_t)abs((int)(signed char)filtered[i]);
    return sum;
}

bool encodePng(const unsigned char* rgb, int width, int height, int level,
               std::vector<unsigned char>* png, std::string* reason) {
    png->clear();
    // PNG allows 2^31 - 1 a side; this writer holds the picture in memory, so 64K a side
    // is plenty and keeps every size product within 64 bits of room.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
        *reason = "a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                  " pixels cannot be written";
        return false;
    }
    if (level < 0 || level > 9) level = 1;
    const size_t rowBytes = (size_t)width * 3;
    // zlib counts in its uLong, 32 bits on Windows: one deflate stream holds less than 2 GB.
    if ((1 + rowBytes) * (size_t)height > 0x7FFFFFFFu / 2) {
        *reason = "a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                  " pixels is too large to write";
        return false;
    }
    std::vector<unsigned char> filtered((1 + rowBytes) * (size_t)height), trial(1 + rowBytes);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = rgb + (size_t)y * rowBytes;
        const unsigned char* prior = y > 0 ? row - rowBytes : nullptr;
        unsigned char* out = filtered.data() + (size_t)y * (1 + rowBytes);
        filterPngRow(0, row, prior, rowBytes, 3, out);
        uint64_t best = filterCost(out, rowBytes);
        for (int type = 1; type <= 4; ++type) {
            filterPngRow(type, row, prior, rowBytes, 3, trial.data());
            uint64_t cost = filterCost(trial.data(), rowBytes);
            if (cost < best) {
                best = cost;
                memcpy(out, trial.data(), trial.size());
            }
        }
    }
    uLongf packedSize = compressBound((uLong)filtered.size());
    std::vector<unsigned char> packed(packedSize);
    int result =
        compress2(packed.data(), &packedSize, filtered.data(), (uLong)filtered.size(), level);
    if (result != Z_OK) {
        *reason = std::string("zlib could not deflate the picture: ") + zError(result);
        return false;
    }

    packed.resize(packedSize);
    // 8 bits, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
    *png = pngFile(
        {pngHeaderData(uint32_t(width), uint32_t(height), 8, 2), {}, {}, std::move(packed), {}});
    return true;
}

bool writePng(const char* path, const unsigned char* rgb, int width, int height) {
    std::vector<unsigned char> png;
    std::string reason;
    if (!encodePng(rgb, width, height, 1, &png, &reason)) {
        fprintf(stderr, "kordalvimmer: cannot write %s: %s\n", path, reason.c_str());
        return false;
    }
    // Written under a name of its own and renamed when whole: a full disk, a file-size limit
    // or an interrupt never leaves a cut picture under the final name.
    const std::string part = std::string(path) + ".part";
    FILE* file = fopen(part.c_str(), "wb");
    if (!file) {
        fprintf(stderr, "kordalvimmer: cannot write %s: %s\n", path, strerror(errno));
        return false;
    }
    errno = 0;
    bool ok = fwrite(png.data(), 1, png.size(), file) == png.size() && fflush(file) == 0;
    std::string why = ok ? "" : strerror(errno ? errno : EIO);
    if (fclose(file) != 0 && ok) {
        ok = false;
        why = strerror(errno);
    }
    if (ok && !replaceFile(part.c_str(), path, &why)) ok = false;
    if (!ok) {
        remove(part.c_str());
        fprintf(stderr, "kordalvimmer: cannot write %s: %s\n", path, why.c_str());
    }
    return ok;
}
