// deflate.h - a zlib stream of some bytes, for fixtures that need packed data.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

// `level` as zlib takes it: 0 stores, 9 packs smallest.
inline std::vector<uint8_t> zlibCompress(const std::vector<uint8_t>& data, int level = 9) {
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, data.data(), uLong(data.size()), level);
    out.resize(size);
    return out;
}
