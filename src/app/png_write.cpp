// png_write.cpp - PNG encoding: signature, IHDR, one IDAT, IEND.
//
// Filtering: each row gets the filter (none, sub, up, average, Paeth) whose output has the
// smallest sum of magnitudes, the usual choice of PNG encoders; it shrinks
// rendered frames by about a third against "none" at the same deflate level.
#include "app/png_write.h"

#include "os/files.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static void putBigEndian32(std::vector<unsigned char>* out, uint32_t value) {
    out->push_back((unsigned char)(value >> 24));
    out->push_back((unsigned char)(value >> 16));
    out->push_back((unsigned char)(value >> 8));
    out->push_back((unsigned char)value);
}

static void putChunk(std::vector<unsigned char>* out, const char type[4], const unsigned char* data,
                     size_t length) {
    putBigEndian32(out, (uint32_t)length);
    size_t typeAt = out->size();
    out->insert(out->end(), type, type + 4);
    if (length) out->insert(out->end(), data, data + length);
    // The CRC covers the type and the data.
    uLong crc = crc32(0L, out->data() + typeAt, (uInt)(4 + length));
    putBigEndian32(out, (uint32_t)crc);
}

static int paeth(int a, int b, int c) {
    int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// One row through filter `type` into out (1 + rowBytes bytes: the type, then the bytes).
// `prior` is the row above, or null for the first row (which PNG treats as zeros).
static void filterRow(int type, const unsigned char* row, const unsigned char* prior,
                      size_t rowBytes, unsigned char* out) {
    const size_t bpp = 3;
    out[0] = (unsigned char)type;
    for (size_t i = 0; i < rowBytes; ++i) {
        int left = i >= bpp ? row[i - bpp] : 0;
        int up = prior ? prior[i] : 0;
        int upLeft = prior && i >= bpp ? prior[i - bpp] : 0;
        int predicted = 0;
        switch (type) {
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        case 3: predicted = (left + up) / 2; break;
        case 4: predicted = paeth(left, up, upLeft); break;
        default: break;
        }
        out[1 + i] = (unsigned char)(row[i] - predicted);
    }
}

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
        filterRow(0, row, prior, rowBytes, out);
        uint64_t best = filterCost(out, rowBytes);
        for (int type = 1; type <= 4; ++type) {
            filterRow(type, row, prior, rowBytes, trial.data());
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

    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png->assign(signature, signature + 8);
    std::vector<unsigned char> header;
    putBigEndian32(&header, (uint32_t)width);
    putBigEndian32(&header, (uint32_t)height);
    // 8 bits, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
    const unsigned char rest[5] = {8, 2, 0, 0, 0};
    header.insert(header.end(), rest, rest + 5);
    putChunk(png, "IHDR", header.data(), header.size());
    putChunk(png, "IDAT", packed.data(), packedSize);
    putChunk(png, "IEND", nullptr, 0);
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
