// png_format.cpp - PNG's signature, CRC, filters and chunks (see png_format.h).
#include "image/png_format.h"

#include <algorithm>

// Computes the CRC, filters scanlines and assembles chunks into a complete file in memory. pngFile
// starts from the signature and passes every part through appendPngChunk, which frames it with a
// big-endian length and a pngCrc. Filtering stands apart: a caller runs its rows through
// filterPngRow and compresses the result before handing it over as the stream. The functions share
// only constants.
const uint8_t pngFileSignature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};

// ---- CRC --------------------------------------------------------------------------------

// Eight bytes a step: table k gives a byte's contribution k bytes ahead of the end.
namespace {
struct CrcTables {
    uint32_t t[8][256];
};
}  // namespace
static constexpr CrcTables makeCrcTables() {
    CrcTables tables = {};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables.t[0][n] = c;
    }
    for (int k = 1; k < 8; k++)
        for (uint32_t n = 0; n < 256; n++) {
            const uint32_t c = tables.t[k - 1][n];
            // Carries the previous table's entry past one more zero byte, so table 0 must be
            // complete first.
            tables.t[k][n] = tables.t[0][c & 255] ^ (c >> 8);
        }
    return tables;
}
static constexpr CrcTables kCrc = makeCrcTables();

uint32_t pngCrc(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (; n >= 8; p += 8, n -= 8) {
        // The running CRC is four bytes wide, so it mixes into the first four only. Shifts make
        // the load independent of host byte order and alignment. p[0] has seven bytes after it in
        // the step, hence table 7; p[7] has none, hence table 0.
        const uint32_t low = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                  uint32_t(p[3]) << 24);
        c = kCrc.t[7][low & 255] ^ kCrc.t[6][(low >> 8) & 255] ^ kCrc.t[5][(low >> 16) & 255] ^
            kCrc.t[4][low >> 24] ^ kCrc.t[3][p[4]] ^ kCrc.t[2][p[5]] ^ kCrc.t[1][p[6]] ^
            kCrc.t[0][p[7]];
    }
    for (; n > 0; p++, n--) c = kCrc.t[0][(c ^ *p) & 255] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// ---- filters ----------------------------------------------------------------------------

void filterPngRow(int filter, const uint8_t* row, const uint8_t* above, size_t rowBytes,
                  int bytesPerPixel, uint8_t* out) {
    const size_t bpp = size_t(bytesPerPixel);
    out[0] = uint8_t(filter);
    for (size_t i = 0; i < rowBytes; ++i) {
        // Neighbours are raw bytes, read after earlier output is written, so `out` must not
        // overlap `row` or `above`.
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int up = above ? above[i] : 0;
        const int upLeft = above && i >= bpp ? above[i - bpp] : 0;
        int predicted = 0;
        switch (filter) {
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        case 3: predicted = (left + up) >> 1; break;
        case 4: predicted = pngPaeth(left, up, upLeft); break;
        default: break;
        }
        // Wraps modulo 256: 5 predicted as 10 stores 251, and a reader's 251 + 10 gives 5 again.
        out[1 + i] = uint8_t(row[i] - predicted);
    }
}

// ---- chunks and files -------------------------------------------------------------------

void appendPngBigEndian32(std::vector<uint8_t>* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(value >> shift));
}

void appendPngChunk(std::vector<uint8_t>* png, const char type[4], const uint8_t* data,
                    size_t length) {
    appendPngBigEndian32(png, uint32_t(length));
    // An offset, not a pointer: the inserts below may move the buffer. For the same reason `data`
    // must not point into *png.
    const size_t typeAt = png->size();
    png->insert(png->end(), type, type + 4);
    if (length) png->insert(png->end(), data, data + length);
    appendPngBigEndian32(png, pngCrc(png->data() + typeAt, 4 + length));
}

void appendPngChunk(std::vector<uint8_t>* png, const char type[4],
                    const std::vector<uint8_t>& data) {
    appendPngChunk(png, type, data.data(), data.size());
}

std::vector<uint8_t> pngHeaderData(uint32_t width, uint32_t height, int bitDepth, int colourType,
                                   int compression, int filterMethod, int interlace) {
    std::vector<uint8_t> header;
    appendPngBigEndian32(&header, width);
    appendPngBigEndian32(&header, height);
    header.insert(header.end(), {uint8_t(bitDepth), uint8_t(colourType), uint8_t(compression),
                                 uint8_t(filterMethod), uint8_t(interlace)});
    return header;
}

std::vector<uint8_t> pngFile(const PngParts& parts) {
    std::vector<uint8_t> png(pngFileSignature, pngFileSignature + 8);
    // 25 is IHDR's 13 bytes plus 12 of framing. The other chunks number at most cuts + 1 IDATs,
    // PLTE, tRNS and IEND.
    png.reserve(8 + 25 + parts.palette.size() + parts.transparency.size() + parts.stream.size() +
                12 * (parts.idatCuts.size() + 4));
    appendPngChunk(&png, "IHDR", parts.header);
    if (!parts.palette.empty()) appendPngChunk(&png, "PLTE", parts.palette);
    if (!parts.transparency.empty()) appendPngChunk(&png, "tRNS", parts.transparency);
    size_t from = 0;
    std::vector<size_t> cuts = parts.idatCuts;
    // The stream's end closes the last piece, so no cuts means one IDAT.
    cuts.push_back(parts.stream.size());
    for (size_t cut : cuts) {
        // Keeps `from` from moving back or past the end. With 10 bytes and cuts 6, 4, 20, the
        // pieces are 0-6, an empty one, 6-10 and another empty one.
        cut = std::min(std::max(cut, from), parts.stream.size());
        appendPngChunk(&png, "IDAT", parts.stream.data() + from, cut - from);
        from = cut;
    }
    appendPngChunk(&png, "IEND", nullptr, 0);
    return png;
}
