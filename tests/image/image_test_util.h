// Helpers shared by the decoder tests: files, reference images, and the small writers
// that build hand-made PNG and JPEG fixtures.
#pragma once

#include "image/decoded_image.h"
#include "image/png_format.h"
#include "support/deflate.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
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

// The rows of a suite's manifest whose `expect` column holds one of `kinds`; a row too short
// to hold `columns` fields fails the test.
using Row = std::vector<std::string>;
inline std::vector<Row> manifestRowsOf(const std::string& dir, size_t columns, size_t expect,
                                       std::initializer_list<const char*> kinds) {
    std::vector<Row> rows;
    for (const Row& row : readManifest(dir + "/MANIFEST.tsv")) {
        if (row.size() < columns) {
            ADD_FAILURE() << "short manifest row in " << dir << ": " << (row.empty() ? "" : row[0]);
            continue;
        }
        for (const char* kind : kinds)
            if (row[expect] == kind) {
                rows.push_back(row);
                break;
            }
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

inline Bytes pngSignature() { return Bytes(pngFileSignature, pngFileSignature + 8); }

// The file less its IEND chunk (pngFile ends every file with one, twelve bytes long).
inline Bytes withoutIend(Bytes png) {
    png.resize(png.size() - 12);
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

// Every row's file is there and decodes to null; returns how many were checked.
template <class Decode>
int expectRefused(const std::string& dir, const std::vector<Row>& rows, Decode decode) {
    int checked = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row[0]);
        Bytes file = readBytes(dir + "/" + row[0]);
        EXPECT_FALSE(file.empty());
        EXPECT_FALSE(decode(file));
        checked++;
    }
    return checked;
}

// Every `step`th prefix of a file, and copies with random bytes changed: null or an image,
// never a crash, a hang or a stray access (run under the sanitizers to see the last). With
// `completeTail`, a prefix that lacks more than that many of the file's last bytes must not
// decode at all: no partial pictures.
template <class Decode>
void expectTruncatedAndMutatedEndCleanly(const std::string& path, Decode decode, size_t step,
                                         size_t completeTail = 0) {
    SCOPED_TRACE(path);
    Bytes file = readBytes(path);
    ASSERT_FALSE(file.empty());
    ImagePtr wholeImage = decode(file);
    const bool whole = bool(wholeImage);
    for (size_t cut = 0; cut < file.size(); cut += step) {
        ImagePtr image = decode(Bytes(file.begin(), file.begin() + long(cut)));
        const bool decoded = bool(image);
        if (completeTail && whole && cut + completeTail < file.size()) {
            EXPECT_FALSE(decoded) << "cut at " << cut;
        }
        // What a cut file gives, when anything: the picture at its whole size.
        if (decoded && whole) {
            EXPECT_EQ(image->width, wholeImage->width) << "cut at " << cut;
            EXPECT_EQ(image->height, wholeImage->height) << "cut at " << cut;
        }
    }
    EXPECT_TRUE(decodeMutations(file, unsigned(file.size()), decode));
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
