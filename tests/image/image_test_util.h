// Helpers shared by the decoder tests: files, reference images, and the small writers
// that build hand-made PNG and JPEG fixtures.
#pragma once

#include "image/decoded_image.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The third-party suites: KV_TESTDATA from the environment when the tests run, else the
// folder the build found. They are optional; see SKIP_WITHOUT_SUITE.
inline std::string testdataRoot() {
    const char* fromEnvironment = std::getenv("KV_TESTDATA");
    return fromEnvironment && *fromEnvironment ? fromEnvironment : KV_TESTDATA;
}

inline std::string testdata(const std::string& relative) { return testdataRoot() + "/" + relative; }

#ifdef KV_CORPUS
// The decoders' own corpus, made by the build (make_corpus, jpeg_corpus.cmake); the suites
// that read it name its folder, the benchmarks do not.
inline std::string corpus(const std::string& relative) {
    return std::string(KV_CORPUS) + "/" + relative;
}
#endif

inline bool fileExists(const std::string& path) {
    return std::ifstream(path, std::ios::binary).good();
}

// The text a test skips with when an outside suite is absent: where it was looked for and
// what to put there.
inline std::string missingSuite(const std::string& suite) {
    const bool png = suite == "pngsuite";
    return "no " + testdata(suite + "/MANIFEST.tsv") +
           ": set KV_TESTDATA (cmake -DKV_TESTDATA=DIR, or the environment) to " +
           "a folder whose " + suite + "/ holds " +
           (png ? "the PngSuite images with refs/NAME.pam (RGBA, top row first) and MANIFEST.tsv"
                : "the libjpeg-turbo test images with refs/NAME.ppm (djpeg -dct float -nosmooth "
                  "-rgb) and MANIFEST.tsv") +
           "; the decoders' own corpus is tested either way";
}

#define SKIP_WITHOUT_SUITE(suite)                                    \
    if (!fileExists(testdata(std::string(suite) + "/MANIFEST.tsv"))) \
    GTEST_SKIP() << missingSuite(suite)

// The rows of a MANIFEST.tsv, header dropped, split at tabs.
inline std::vector<std::vector<std::string>> readManifest(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(readFile(path));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, '\t')) fields.push_back(field);
        if (!fields.empty()) rows.push_back(fields);
    }
    return rows;
}

// A reference picture: top row first, `channels` bytes a pixel (PAM RGBA or PPM RGB).
struct RefImage {
    int width = 0, height = 0, channels = 0;
    Bytes pixels;
};

inline RefImage readNetpbm(const std::string& path) {
    RefImage ref;
    Bytes data = readBytes(path);
    std::string text(data.begin(), data.end());
    if (text.compare(0, 2, "P7") == 0) {
        size_t end = text.find("ENDHDR\n");
        if (end == std::string::npos) return ref;
        std::istringstream header(text.substr(0, end));
        std::string key;
        while (header >> key) {
            if (key == "WIDTH") header >> ref.width;
            else if (key == "HEIGHT") header >> ref.height;
            else if (key == "DEPTH") header >> ref.channels;
        }
        ref.pixels.assign(data.begin() + long(end + 7), data.end());
    } else if (text.compare(0, 2, "P6") == 0) {
        std::istringstream header(text);
        std::string magic;
        int maxval;
        header >> magic >> ref.width >> ref.height >> maxval;
        ref.channels = 3;
        if (!header) return ref;
        size_t start = size_t(header.tellg()) + 1;
        if (start > data.size()) return ref;
        ref.pixels.assign(data.begin() + long(start), data.end());
    }
    // A short or unreadable file gives an empty picture, never one that indexes past its
    // pixels.
    if (ref.width <= 0 || ref.height <= 0 || ref.channels <= 0 ||
        ref.pixels.size() < size_t(ref.width) * size_t(ref.height) * size_t(ref.channels))
        return RefImage();
    return ref;
}

// Pixel (x, y) of a decoded image, y counted from the top of the picture.
inline const uint8_t* pixelAt(const DecodedImage* image, int x, int y) {
    return decodedPixels(image) +
           (size_t(image->height - 1 - y) * size_t(image->width) + size_t(x)) * 4;
}

// ---- PNG fixtures -----------------------------------------------------------------------

inline void putBigEndian32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

inline void appendChunk(Bytes& png, const char* type, const Bytes& data) {
    putBigEndian32(png, uint32_t(data.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    uint32_t crc = uint32_t(crc32(0, png.data() + start, uInt(png.size() - start)));
    putBigEndian32(png, crc);
}

inline Bytes pngSignature() { return {137, 80, 78, 71, 13, 10, 26, 10}; }

inline Bytes ihdr(uint32_t width, uint32_t height, int bitDepth, int colourType,
                  int interlace = 0) {
    Bytes h;
    putBigEndian32(h, width);
    putBigEndian32(h, height);
    h.insert(h.end(), {uint8_t(bitDepth), uint8_t(colourType), 0, 0, uint8_t(interlace)});
    return h;
}

inline Bytes zlibCompress(const Bytes& raw, int level) {
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), level);
    out.resize(size);
    return out;
}

// A whole PNG: signature, IHDR, optional PLTE/tRNS, the zlib stream cut into IDAT chunks
// at `splits` (offsets into the stream), IEND.
struct PngParts {
    Bytes header;
    Bytes palette, transparency;
    Bytes stream;
    std::vector<size_t> splits;
    bool iend = true;
};

inline Bytes buildPng(const PngParts& parts) {
    Bytes png = pngSignature();
    appendChunk(png, "IHDR", parts.header);
    if (!parts.palette.empty()) appendChunk(png, "PLTE", parts.palette);
    if (!parts.transparency.empty()) appendChunk(png, "tRNS", parts.transparency);
    size_t from = 0;
    std::vector<size_t> cuts = parts.splits;
    cuts.push_back(parts.stream.size());
    for (size_t cut : cuts) {
        appendChunk(png, "IDAT",
                    Bytes(parts.stream.begin() + long(from), parts.stream.begin() + long(cut)));
        from = cut;
    }
    if (parts.iend) appendChunk(png, "IEND", {});
    return png;
}

// Deflate bits, least significant first; Huffman codes go most significant bit first.
struct BitWriter {
    Bytes bytes;
    uint32_t buffer = 0;
    int count = 0;
    void put(uint32_t value, int bits) {
        for (int i = 0; i < bits; i++) {
            buffer |= ((value >> i) & 1u) << count;
            if (++count == 8) bytes.push_back(uint8_t(buffer)), buffer = 0, count = 0;
        }
    }
    void putCode(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; i--) put((code >> i) & 1u, 1);
    }
    Bytes finish() {
        if (count) bytes.push_back(uint8_t(buffer));
        buffer = 0, count = 0;
        return bytes;
    }
};

// Canonical codes (RFC 1951 3.2.2) for a list of code lengths.
inline std::vector<uint32_t> canonicalCodes(const std::vector<int>& lengths) {
    int count[17] = {0}, next[17] = {0};
    for (int l : lengths) count[l]++;
    count[0] = 0;
    for (int l = 1, code = 0; l <= 16; l++) next[l] = code = (code + count[l - 1]) << 1;
    std::vector<uint32_t> codes(lengths.size());
    for (size_t i = 0; i < lengths.size(); i++)
        if (lengths[i]) codes[i] = uint32_t(next[lengths[i]]++);
    return codes;
}

// ---- decoded images ---------------------------------------------------------------------

struct ImageDeleter {
    void (*release)(DecodedImage*);
    void operator()(DecodedImage* image) const { release(image); }
};
using ImagePtr = std::unique_ptr<DecodedImage, ImageDeleter>;

inline Bytes imageBytes(const DecodedImage* image) {
    const uint8_t* p = decodedPixels(image);
    return Bytes(p, p + size_t(image->width) * size_t(image->height) * 4);
}

// Decodes 300 copies of `file`, each with three random bytes changed. True when every
// decode ended in null or in a picture of positive size; a crash or a stray access shows
// up on its own (run under the sanitizers).
template <class Decode>
bool decodeMutations(const Bytes& file, unsigned seed, Decode decode) {
    std::mt19937 random(seed);
    bool sane = true;
    for (int round = 0; round < 300; round++) {
        Bytes mutated = file;
        for (int k = 0; k < 3; k++) mutated[random() % mutated.size()] = uint8_t(random());
        ImagePtr image = decode(mutated);
        if (image) sane &= image->width > 0 && image->height > 0;
    }
    return sane;
}

// A decoder's failure lines: none empty, no two alike, "" for 0 and for codes beyond the
// table, and at least `atLeast` of them.
inline void expectOneLinePerCode(const char* (*text)(int32_t), int atLeast) {
    std::set<std::string> lines;
    int32_t code = 1;
    for (; *text(code); ++code) EXPECT_TRUE(lines.insert(text(code)).second) << code;
    EXPECT_GE(code - 1, atLeast) << "the table ends early";
    EXPECT_STREQ(text(0), "");
    EXPECT_STREQ(text(-1), "");
    EXPECT_STREQ(text(code + 100), "");
}
