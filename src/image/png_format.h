// png_format.h - PNG's bytes as reader and writers both see them: the signature, the chunk
// CRC, the Paeth predictor and the row filters, and chunks and whole files put together.
//
// The decoder (png.h) checks with these; the offline renderer's frame writer, the decoders'
// test corpus and the test fixtures write with them. Deflate is not here: a writer brings
// its zlib stream, so that this module needs no library. Any thread; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// The eight bytes every PNG file starts with.
extern const uint8_t pngFileSignature[8];

// CRC-32 as PNG (and zlib) compute it.
uint32_t pngCrc(const uint8_t* bytes, size_t count);

// The Paeth predictor of left `a`, above `b` and upper-left `c`: the one nearest to
// a + b - c, ties going to left, then above, as PNG requires. Inline: the decoder calls it
// for every byte of a Paeth row.
inline int pngPaeth(int a, int b, int c) {
    const int pa = abs(b - c), pb = abs(a - c), pc = abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One scanline through filter `filter` (0 none, 1 sub, 2 up, 3 average, 4 Paeth) into
// `out`: the filter's byte, then rowBytes filtered bytes. `above` is the unfiltered row
// above, or null for the first row (which PNG takes as zeros).
void filterPngRow(int filter, const uint8_t* row, const uint8_t* above, size_t rowBytes,
                  int bytesPerPixel, uint8_t* out);

void appendPngBigEndian32(std::vector<uint8_t>* out, uint32_t value);
// A chunk: the data's length, the type, the data, and the CRC of type and data.
void appendPngChunk(std::vector<uint8_t>* png, const char type[4], const uint8_t* data,
                    size_t length);
void appendPngChunk(std::vector<uint8_t>* png, const char type[4],
                    const std::vector<uint8_t>& data);

// IHDR's thirteen bytes. Methods other than 0 exist only in files that decoders must refuse.
std::vector<uint8_t> pngHeaderData(uint32_t width, uint32_t height, int bitDepth, int colourType,
                                   int compression = 0, int filterMethod = 0, int interlace = 0);

struct PngParts {
    std::vector<uint8_t> header;        // IHDR's data (pngHeaderData)
    std::vector<uint8_t> palette;       // PLTE's RGB triples; none when empty
    std::vector<uint8_t> transparency;  // tRNS; none when empty
    std::vector<uint8_t> stream;        // the zlib stream of the filtered scanlines
    std::vector<size_t> idatCuts;       // offsets into `stream` where a new IDAT starts
};

// A whole file: the signature, IHDR, PLTE and tRNS when given, the stream in one IDAT chunk
// or several, IEND. Cuts out of order or past the stream are taken as the nearest that fit.
std::vector<uint8_t> pngFile(const PngParts& parts);
