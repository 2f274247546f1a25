// PNG decoder: the build's own conformance corpus and, when present, the PngSuite images,
// against their reference decodes; hand-made fixtures for the edge cases, and hostile
// input that must end cleanly.
#include "image/png.h"
#include "image/picture_size.h"

#include "image_test_util.h"

#include <gtest/gtest.h>

#include <set>

namespace {

ImagePtr decode(const Bytes& file) {
    return ImagePtr(decodePng(file.data(), int32_t(file.size())), {freePngImage});
}

// ---- conformance suites -----------------------------------------------------------------
//
// Two suites share the manifest's columns (file, ..., colour_type [4], ..., expect [6], why
// [7], ref [8], ..., note [10]): PngSuite in KV_TESTDATA when present, and the corpus the
// build makes (make_corpus) always.

std::vector<Row> manifestRows(const std::string& dir, std::initializer_list<const char*> kinds) {
    return manifestRowsOf(dir, 9, 6, kinds);
}

// Every "decode" row decodes to its reference pixel for pixel; returns how many were checked.
int expectDecodesMatchReferences(const std::string& dir) {
    int checked = 0;
    for (const Row& row : manifestRows(dir, {"decode"})) {
        SCOPED_TRACE(row[0]);
        int colourType = std::stoi(row[4]);
        ImagePtr image = decode(readBytes(dir + "/" + row[0]));
        if (!image) {
            ADD_FAILURE() << "not decoded";
            continue;
        }
        RefImage ref = readNetpbm(dir + "/" + row[8]);
        if (image->width != ref.width || image->height != ref.height || ref.channels != 4) {
            ADD_FAILURE() << "size " << image->width << "x" << image->height << ", reference "
                          << ref.width << "x" << ref.height << "x" << ref.channels;
            continue;
        }
        // Types 0 and 2 carry no alpha: the decoder stores 0 there and ignores their tRNS.
        bool compareAlpha = colourType == 3 || colourType == 4 || colourType == 6;
        int mismatches = 0;
        for (int y = 0; y < ref.height; y++)
            for (int x = 0; x < ref.width; x++) {
                const uint8_t* got = pixelAt(image.get(), x, y);
                const uint8_t* want = &ref.pixels[(size_t(y) * size_t(ref.width) + size_t(x)) * 4];
                bool same = memcmp(got, want, 3) == 0 && got[3] == (compareAlpha ? want[3] : 0);
                mismatches += !same;
            }
        EXPECT_EQ(mismatches, 0);
        checked++;
    }
    return checked;
}

// Once the deflate data is cut (a little before its Adler-32, IDAT CRC and IEND) the image
// cannot be complete: no partial results.
const size_t kCompleteTail = 2 + 4 + 4 + 12;

TEST(PngSuite, DecodeFilesMatchReferencesPixelForPixel) {
    SKIP_WITHOUT_SUITE("pngsuite");
    // The README's count: a broken manifest path must not pass quietly.
    EXPECT_EQ(expectDecodesMatchReferences(testdata("pngsuite")), 54);
}

// "reject" covers bad signatures, 16-bit, interlaced and IDAT-less files; "choice" covers
// 1/2/4-bit and undefined colour types, which this decoder rejects as well rather than
// return garbage.
TEST(PngSuite, RejectAndChoiceFilesReturnNull) {
    SKIP_WITHOUT_SUITE("pngsuite");
    const std::string dir = testdata("pngsuite");
    EXPECT_EQ(expectRefused(dir, manifestRows(dir, {"reject", "choice"}), decode), 71 + 50);
}

TEST(PngSuite, TruncatedAndMutatedFilesEndCleanly) {
    SKIP_WITHOUT_SUITE("pngsuite");
    for (const char* name :
         {"basn6a08.png", "f04n2c08.png", "z09n2c08.png", "tp1n3p08.png", "oi9n0g16.png"})
        expectTruncatedAndMutatedEndCleanly(testdata(std::string("pngsuite/") + name), decode, 1,
                                            kCompleteTail);
}

// The corpus covers every colour type the decoder accepts with every filter (alone and
// mixed line by line) at zlib levels 0 (stored), 1, 6 and 9, plus one-pixel and wide images.
TEST(PngCorpus, EveryAcceptedLayoutMatchesItsPixels) {
    const std::string dir = corpus("png");
    std::set<std::string> covered;
    for (const Row& row : manifestRows(dir, {"decode"}))
        if (row.size() > 10) covered.insert(row[4] + " " + row[10]);
    for (const char* type : {"0", "2", "3", "4", "6"})
        for (const char* filter : {"0", "1", "2", "3", "4", "mixed"})
            for (const char* level : {"0", "1", "6", "9"})
                EXPECT_TRUE(
                    covered.count(std::string(type) + " filter=" + filter + " level=" + level))
                    << "colour type " << type << " filter " << filter << " level " << level
                    << " missing from the corpus";
    EXPECT_EQ(expectDecodesMatchReferences(dir), int(manifestRows(dir, {"decode"}).size()));
    EXPECT_GE(manifestRows(dir, {"decode"}).size(), 5u * 6u * 4u);
}

// Bit depths 1, 2, 4 and 16, colour types that do not exist, interlacing, other
// compression and filter methods, a palette image without PLTE, no IDAT, a bad signature,
// a short stream and a zero width.
TEST(PngCorpus, RefusedLayoutsReturnNull) {
    const std::string dir = corpus("png");
    std::set<std::string> reasons;
    for (const Row& row : manifestRows(dir, {"reject"})) reasons.insert(row[7]);
    for (const char* reason :
         {"1-bit greyscale", "2-bit palette", "4-bit palette", "16-bit colour type 6",
          "colour type 5 does not exist", "interlaced", "compression method 1", "filter method 1",
          "palette image without PLTE", "no IDAT", "bad signature", "image data one row short"})
        EXPECT_TRUE(reasons.count(reason)) << reason << " missing from the corpus";
    const std::vector<Row> refused = manifestRows(dir, {"reject"});
    EXPECT_EQ(expectRefused(dir, refused, decode), int(refused.size()));
}

TEST(PngCorpus, TruncatedAndMutatedFilesEndCleanly) {
    for (const char* name : {"c6_fm_z9.png", "c3_f4_z6.png", "c0_f1_z0.png", "c4_fm_z1.png"})
        expectTruncatedAndMutatedEndCleanly(corpus(std::string("png/") + name), decode, 1,
                                            kCompleteTail);
}

// ---- fixtures ---------------------------------------------------------------------------

// Unfiltered scanlines (filter byte 0) with a pattern that differs pixel to pixel.
Bytes patternRaw(int width, int height, int bytesPerPixel) {
    Bytes raw;
    for (int y = 0; y < height; y++) {
        raw.push_back(0);
        for (int i = 0; i < width * bytesPerPixel; i++)
            raw.push_back(uint8_t(y * 37 + i * 11 + (i * i) % 7));
    }
    return raw;
}

// The pixels an RGB image of patternRaw should decode to, bottom row first, alpha 0.
Bytes expectedRgb(const Bytes& raw, int width, int height) {
    Bytes out;
    size_t stride = size_t(width) * 3 + 1;
    for (int y = height - 1; y >= 0; y--)
        for (int x = 0; x < width; x++) {
            const uint8_t* p = &raw[size_t(y) * stride + 1 + size_t(x) * 3];
            out.insert(out.end(), {p[0], p[1], p[2], 0});
        }
    return out;
}

TEST(PngFixture, BottomRowComesFirstAndGreyOrRgbAlphaIsZero) {
    // 2x2 grey: top row 10, 20; bottom row 30, 40.
    PngParts grey{pngHeaderData(2, 2, 8, 0), {}, {}, zlibCompress({0, 10, 20, 0, 30, 40}, 6), {}};
    ImagePtr image = decode(pngFile(grey));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(imageBytes(image.get()),
              (Bytes{30, 30, 30, 0, 40, 40, 40, 0, 10, 10, 10, 0, 20, 20, 20, 0}));

    PngParts greyAlpha{
        pngHeaderData(1, 2, 8, 4), {}, {}, zlibCompress({0, 7, 200, 0, 9, 100}, 6), {}};
    image = decode(pngFile(greyAlpha));
    ASSERT_TRUE(image);
    EXPECT_EQ(imageBytes(image.get()), (Bytes{9, 9, 9, 100, 7, 7, 7, 200}));
}

TEST(PngFixture, IdatSplitAnywhereDecodesLikeOneChunk) {
    const int w = 13, h = 7;
    Bytes raw = patternRaw(w, h, 3);
    Bytes want = expectedRgb(raw, w, h);
    for (int level : {0, 1, 9}) {
        Bytes stream = zlibCompress(raw, level);
        SCOPED_TRACE(level);
        // One cut at every offset: inside the zlib header, inside codes, inside stored data.
        for (size_t cut = 0; cut <= stream.size(); cut++) {
            ImagePtr image = decode(pngFile({pngHeaderData(w, h, 8, 2), {}, {}, stream, {cut}}));
            ASSERT_TRUE(image) << "cut at " << cut;
            ASSERT_EQ(imageBytes(image.get()), want) << "cut at " << cut;
        }
        // One byte per chunk, plus empty chunks between.
        std::vector<size_t> cuts;
        for (size_t i = 0; i <= stream.size(); i++) cuts.push_back(i), cuts.push_back(i);
        ImagePtr image = decode(pngFile({pngHeaderData(w, h, 8, 2), {}, {}, stream, cuts}));
        ASSERT_TRUE(image);
        EXPECT_EQ(imageBytes(image.get()), want);
    }
}

TEST(PngFixture, StoredOnlyStreamDecodesAndBadNlenFails) {
    const int w = 9, h = 5;
    Bytes raw = patternRaw(w, h, 3);
    Bytes stream = zlibCompress(raw, 0);
    ASSERT_EQ(stream[2] & 6, 0);  // block type 0
    ImagePtr image = decode(pngFile({pngHeaderData(w, h, 8, 2), {}, {}, stream, {}}));
    ASSERT_TRUE(image);
    EXPECT_EQ(imageBytes(image.get()), expectedRgb(raw, w, h));

    stream[5] ^= 0x01;  // NLEN low byte
    EXPECT_FALSE(decode(pngFile({pngHeaderData(w, h, 8, 2), {}, {}, stream, {}})));
}

// A dynamic block written by hand: code-length code, the run-length coded lengths, then
// the body. Bodies use symbols without extra bits: 257 = length 3, distance 0/1 = 1/2.
struct DynamicBlock {
    int hlit, hdist;
    std::vector<int> lengths;                  // hlit + hdist code lengths, as they should decode
    std::vector<std::pair<int, int>> encoded;  // code-length symbols with their extra-bit values
    std::vector<std::pair<int, int>> body;  // (0 litlen | 1 distance | 2 raw 2-bit value, symbol)
};

Bytes dynamicZlib(const DynamicBlock& block, const Bytes& adlerOf) {
    static const int kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                   11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::vector<int> clLengths(19, 0);
    for (int s : {0, 1, 2, 3, 4, 16, 17, 18}) clLengths[size_t(s)] = 3;  // a complete code
    std::vector<uint32_t> clCodes = canonicalCodes(clLengths);
    std::vector<int> lit(block.lengths.begin(), block.lengths.begin() + block.hlit);
    std::vector<int> dist(block.lengths.begin() + block.hlit, block.lengths.end());
    std::vector<uint32_t> litCodes = canonicalCodes(lit), distCodes = canonicalCodes(dist);

    BitWriter bits;
    bits.put(1, 1);  // final
    bits.put(2, 2);  // dynamic
    bits.put(uint32_t(block.hlit - 257), 5);
    bits.put(uint32_t(block.hdist - 1), 5);
    bits.put(18 - 4, 4);  // HCLEN 18 reaches symbol 1 in the order
    for (int i = 0; i < 18; i++) bits.put(uint32_t(clLengths[size_t(kOrder[i])]), 3);
    for (auto [symbol, extra] : block.encoded) {
        bits.putCode(clCodes[size_t(symbol)], 3);
        if (symbol == 16) bits.put(uint32_t(extra), 2);
        if (symbol == 17) bits.put(uint32_t(extra), 3);
        if (symbol == 18) bits.put(uint32_t(extra), 7);
    }
    for (auto [table, symbol] : block.body) {
        if (table == 0) bits.putCode(litCodes[size_t(symbol)], lit[size_t(symbol)]);
        else if (table == 1) bits.putCode(distCodes[size_t(symbol)], dist[size_t(symbol)]);
        else bits.putCode(uint32_t(symbol), 2);
    }
    Bytes stream = {0x78, 0x01};
    Bytes body = bits.finish();
    stream.insert(stream.end(), body.begin(), body.end());
    appendPngBigEndian32(&stream, uint32_t(adler32(1, adlerOf.data(), uInt(adlerOf.size()))));
    return stream;
}

std::vector<int> lengthsWith(int total, std::initializer_list<std::pair<int, int>> set) {
    std::vector<int> lengths(size_t(total), 0);
    for (auto [symbol, length] : set) lengths[size_t(symbol)] = length;
    return lengths;
}

// A code-length repeat may run from the last literal/length lengths into the distance
// lengths: with 16 (repeat previous) and with 17 (zeros). zlib's inflate confirms that the
// fixtures are valid streams.
TEST(PngFixture, CodeLengthRepeatRunsFromLiteralIntoDistanceLengths) {
    struct Case {
        const char* name;
        DynamicBlock block;
        Bytes raw;
    };
    const Case cases[] = {
        {"repeat previous",
         {258,
          4,
          lengthsWith(
              262, {{0, 2}, {65, 2}, {256, 2}, {257, 2}, {258, 2}, {259, 2}, {260, 2}, {261, 2}}),
          {{2, 0}, {18, 53}, {2, 0}, {18, 127}, {18, 41}, {2, 0}, {16, 2}},
          {{0, 0}, {0, 65}, {0, 257}, {1, 0}, {0, 256}}},
         {0, 65, 65, 65, 65}},
        {"zeros",
         {260,
          2,
          lengthsWith(262, {{0, 2}, {65, 2}, {66, 2}, {256, 3}, {257, 3}, {261, 1}}),
          {{2, 0}, {18, 53}, {2, 0}, {2, 0}, {18, 127}, {18, 40}, {3, 0}, {3, 0}, {17, 0}, {1, 0}},
          {{0, 0}, {0, 65}, {0, 66}, {0, 257}, {1, 1}, {0, 256}}},
         {0, 65, 66, 65, 66, 65}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = dynamicZlib(c.block, c.raw);
        Bytes check(c.raw.size() + 16);
        uLongf size = uLongf(check.size());
        ASSERT_EQ(uncompress(check.data(), &size, stream.data(), uLong(stream.size())), Z_OK);
        ASSERT_EQ(Bytes(check.begin(), check.begin() + long(size)), c.raw);

        int width = int(c.raw.size()) - 1;
        ImagePtr image =
            decode(pngFile({pngHeaderData(uint32_t(width), 1, 8, 0), {}, {}, stream, {}}));
        ASSERT_TRUE(image);
        for (int x = 0; x < width; x++)
            EXPECT_EQ(pixelAt(image.get(), x, 0)[0], c.raw[size_t(x) + 1]);
    }
}

TEST(PngFixture, CorruptDynamicBlocksFail) {
    // Repeat 16 as the very first code length: there is nothing to repeat.
    DynamicBlock noPrevious{258, 1, lengthsWith(259, {{0, 1}, {256, 1}}), {{16, 0}}, {}};
    EXPECT_FALSE(
        decode(pngFile({pngHeaderData(1, 1, 8, 0), {}, {}, dynamicZlib(noPrevious, {0, 0}), {}})));

    // An incomplete literal code (00, 01, 10) and a stream that sends 11: an entry no code
    // reaches.
    DynamicBlock unreachable{257,
                             1,
                             lengthsWith(258, {{0, 2}, {65, 2}, {256, 2}}),
                             {{2, 0}, {18, 53}, {2, 0}, {18, 127}, {18, 41}, {2, 0}, {0, 0}},
                             {{0, 0}, {2, 3}, {2, 3}, {2, 3}}};
    EXPECT_FALSE(decode(
        pngFile({pngHeaderData(2, 1, 8, 0), {}, {}, dynamicZlib(unreachable, {0, 0, 0}), {}})));
}

// Fixed-Huffman bits for hand-made streams.
void putFixedLiteral(BitWriter& bits, int symbol) {
    if (symbol < 144) bits.putCode(uint32_t(0x30 + symbol), 8);
    else if (symbol < 256) bits.putCode(uint32_t(0x190 + symbol - 144), 9);
    else if (symbol < 280) bits.putCode(uint32_t(symbol - 256), 7);
    else bits.putCode(uint32_t(0xC0 + symbol - 280), 8);
}

TEST(PngFixture, MatchReachingBeforeTheStartFails) {
    BitWriter bits;
    bits.put(1, 1);
    bits.put(1, 2);            // fixed
    putFixedLiteral(bits, 0);  // filter byte
    putFixedLiteral(bits, 257);
    bits.putCode(3, 5);  // distance 4, but only 1 byte was written
    putFixedLiteral(bits, 256);
    Bytes stream = {0x78, 0x01};
    Bytes body = bits.finish();
    stream.insert(stream.end(), body.begin(), body.end());
    appendPngBigEndian32(&stream, 0);
    EXPECT_FALSE(decode(pngFile({pngHeaderData(3, 1, 8, 0), {}, {}, stream, {}})));
}

TEST(PngFixture, StreamLongerOrShorterThanTheImageFails) {
    const int w = 6, h = 4;
    Bytes raw = patternRaw(w, h, 3);
    Bytes longer = raw;
    longer.resize(raw.size() + 2 * (w * 3 + 1), 9);  // two scanlines too many
    EXPECT_FALSE(decode(pngFile({pngHeaderData(w, h, 8, 2), {}, {}, zlibCompress(longer, 6), {}})));
    Bytes shorter(raw.begin(), raw.end() - 5);
    EXPECT_FALSE(
        decode(pngFile({pngHeaderData(w, h, 8, 2), {}, {}, zlibCompress(shorter, 6), {}})));
    // A zlib stream cut short at the end of the file must not decode zero bits forever.
    for (int level : {0, 6}) {
        Bytes stream = zlibCompress(raw, level);
        stream.resize(stream.size() / 2);
        EXPECT_FALSE(decode(withoutIend(pngFile({pngHeaderData(w, h, 8, 2), {}, {}, stream, {}}))))
            << "level " << level;
    }
}

TEST(PngFixture, ShortTransparencyLeavesLaterPaletteEntriesOpaque) {
    Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    PngParts parts{
        pngHeaderData(4, 1, 8, 3), palette, {10, 20}, zlibCompress({0, 0, 1, 2, 3}, 6), {}};
    ImagePtr image = decode(pngFile(parts));
    ASSERT_TRUE(image);
    EXPECT_EQ(imageBytes(image.get()),
              (Bytes{255, 0, 0, 10, 0, 255, 0, 20, 0, 0, 255, 255, 9, 9, 9, 255}));
}

// Paeth breaks ties toward left, then above: the two cases below have equal distances to
// two different candidates.
TEST(PngFixture, PaethTiesPreferLeftThenAbove) {
    struct Case {
        uint8_t left, above, upperLeft, predicted;
    };
    const Case cases[] = {
        {80, 110, 100, 80},  // |p-left| == |p-upperLeft| < |p-above|
        {110, 80, 100, 80},  // |p-above| == |p-upperLeft| < |p-left|
        {50, 50, 50, 50},    // all equal
        {10, 200, 10, 200},  // no tie: above
    };
    for (const Case& c : cases) {
        // 2x2 grey: row 0 = upperLeft, above (filter 0); row 1 = left (filter 0) then a Paeth
        // row needs its own filter byte, so use two rows of width 2 with filter 4 on row 1
        // whose first pixel reconstructs to `left` (Paeth of 0, upperLeft, 0 = upperLeft).
        uint8_t first = uint8_t(c.left - c.upperLeft);
        Bytes raw = {0, c.upperLeft, c.above, 4, first, 5};
        ImagePtr image =
            decode(pngFile({pngHeaderData(2, 2, 8, 0), {}, {}, zlibCompress(raw, 6), {}}));
        ASSERT_TRUE(image);
        EXPECT_EQ(pixelAt(image.get(), 0, 1)[0], c.left);
        EXPECT_EQ(pixelAt(image.get(), 1, 1)[0], uint8_t(c.predicted + 5))
            << int(c.left) << " " << int(c.above) << " " << int(c.upperLeft);
    }
}

TEST(PngFixture, MissingIendAndLateChunksDoNotMatter) {
    Bytes palette = {1, 2, 3, 4, 5, 6};
    Bytes file = withoutIend(
        pngFile({pngHeaderData(2, 1, 8, 3), palette, {}, zlibCompress({0, 0, 1}, 6), {}}));
    appendPngChunk(&file, "tRNS", {0, 0});  // after IDAT: ignored
    ImagePtr image = decode(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(imageBytes(image.get()), (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
}

// A damaged chunk that makes the picture fails with the chunk and the byte of its CRC;
// damage the decoder does not read from, or in a header it checks field by field, does not
// matter.
TEST(PngFixture, ChunkCrcsHoldWhereTheyMakeThePicture) {
    // 2x2 indexed, with transparency, a text chunk, the stream cut over two IDATs and IEND.
    const Bytes stream = zlibCompress({0, 0, 1, 0, 1, 0}, 6);
    auto build = [&] {
        Bytes file = pngSignature();
        appendPngChunk(&file, "IHDR", pngHeaderData(2, 2, 8, 3));
        appendPngChunk(&file, "PLTE", {1, 2, 3, 4, 5, 6});
        appendPngChunk(&file, "tRNS", {128, 255});
        appendPngChunk(&file, "tEXt", {'a', 0, 'b'});
        appendPngChunk(&file, "IDAT", Bytes(stream.begin(), stream.begin() + 4));
        appendPngChunk(&file, "IDAT", Bytes(stream.begin() + 4, stream.end()));
        appendPngChunk(&file, "IEND", {});
        return file;
    };
    // Flips a byte of the nth chunk of `type`: `at` counts from its type field, -1 is the
    // last byte of its CRC. Returns the offset of that CRC.
    auto damage = [](Bytes& file, const char* type, int nth, long at) {
        size_t pos = 8;
        for (;;) {
            const size_t length = size_t(file[pos]) << 24 | size_t(file[pos + 1]) << 16 |
                                  size_t(file[pos + 2]) << 8 | file[pos + 3];
            const size_t crc = pos + 8 + length;
            if (!memcmp(&file[pos + 4], type, 4) && nth-- == 0) {
                file[at < 0 ? crc + 4 + size_t(at) : pos + 4 + size_t(at)] ^= 0x10;
                return crc;
            }
            pos = crc + 4;
        }
    };
    {
        ImagePtr image = decode(build());
        ASSERT_TRUE(image) << "the undamaged file";
        EXPECT_EQ(pixelAt(image.get(), 1, 0)[3], 255);
        EXPECT_EQ(pixelAt(image.get(), 0, 0)[3], 128);
    }
    const struct {
        const char* type;
        int nth;
        long at;
        bool decodes;
    } cases[] = {
        {"PLTE", 0, -1, false}, {"PLTE", 0, 5, false},  // a colour byte
        {"tRNS", 0, -1, false}, {"IDAT", 0, -1, false}, {"IDAT", 0, 4, false},
        {"IDAT", 1, -1, false},  // the run's second chunk, met inside inflate
        {"IHDR", 0, -1, true},   {"tEXt", 0, -1, true}, {"IEND", 0, -1, true},
    };
    for (const auto& c : cases) {
        Bytes file = build();
        const size_t crcAt = damage(file, c.type, c.nth, c.at);
        DecodeFailure failure;
        ImagePtr image(decodePng(file.data(), int32_t(file.size()), &failure), {freePngImage});
        const std::string name = std::string(c.type) + " #" + std::to_string(c.nth) + " byte " +
                                 std::to_string(c.at);
        EXPECT_EQ(bool(image), c.decodes) << name << ": " << failure.reason;
        if (!c.decodes) {
            EXPECT_EQ(std::string(failure.reason), "CRC mismatch in " + std::string(c.type) +
                                                       " at byte " + std::to_string(crcAt))
                << name;
        }
    }
}

TEST(PngFixture, OutOfBoundsHeadersAndChunksFail) {
    Bytes raw1x1 = zlibCompress({0, 7}, 6);
    Bytes pal257(257 * 3, 1);
    auto withChunkBeforeIdat = [&](const char* type, const Bytes& data) {
        Bytes file = pngSignature();
        appendPngChunk(&file, "IHDR", pngHeaderData(1, 1, 8, 3));
        appendPngChunk(&file, "PLTE", {1, 2, 3});
        appendPngChunk(&file, type, data);
        appendPngChunk(&file, "IDAT", raw1x1);
        return file;
    };
    Bytes hugeLength = pngSignature();
    appendPngChunk(&hugeLength, "IHDR", pngHeaderData(1, 1, 8, 0));
    appendPngBigEndian32(&hugeLength, 0x7FFFFFF0);
    hugeLength.insert(hugeLength.end(), {'t', 'E', 'X', 't', 'a', 'b'});
    Bytes noIhdr = pngSignature();
    appendPngChunk(&noIhdr, "IDAT", raw1x1);
    Bytes noIdat = pngSignature();
    appendPngChunk(&noIdat, "IHDR", pngHeaderData(1, 1, 8, 0));
    appendPngChunk(&noIdat, "IEND", {});

    // Each fails with the decoder's reason and where it was met.
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    const Case cases[] = {
        {"257 palette entries", pngFile({pngHeaderData(1, 1, 8, 3), pal257, {}, raw1x1, {}}),
         "a palette of more than 256 entries in PLTE at byte 41"},
        {"257 transparency bytes", withChunkBeforeIdat("tRNS", Bytes(257, 0)),
         "transparency for more than 256 palette entries in tRNS at byte 56"},
        {"chunk length past the input", hugeLength, "no image data in tEXt at byte 43"},
        {"no IHDR", noIhdr, "image data before IHDR in IDAT at byte 16"},
        {"no IDAT", noIdat, "no image data in IEND at byte 45"},
        {"indexed without PLTE", pngFile({pngHeaderData(1, 1, 8, 3), {}, {}, raw1x1, {}}),
         "an indexed image without a palette in IDAT at byte 41"},
        {"bit depth 4", pngFile({pngHeaderData(2, 1, 4, 0), {}, {}, raw1x1, {}}),
         "not an 8-bit image of colour type 0, 2, 3, 4 or 6 in IHDR at byte 29"},
        {"bit depth 16",
         pngFile({pngHeaderData(1, 1, 16, 0), {}, {}, zlibCompress({0, 7, 7}, 6), {}}),
         "samples deeper than 8 bits in IHDR at byte 29"},
        {"colour type 1", pngFile({pngHeaderData(1, 1, 8, 1), {}, {}, raw1x1, {}}),
         "not an 8-bit image of colour type"},
        {"colour type 5", pngFile({pngHeaderData(1, 1, 8, 5), {}, {}, raw1x1, {}}),
         "not an 8-bit image of colour type"},
        {"interlaced", pngFile({pngHeaderData(1, 1, 8, 0, 0, 0, 1), {}, {}, raw1x1, {}}),
         "a compression, filter or interlace method other than 0 in IHDR at byte 29"},
        {"zero width", pngFile({pngHeaderData(0, 1, 8, 0), {}, {}, zlibCompress({0}, 6), {}}),
         "an image size of 0 or one too large to hold in IHDR"},
        {"byte count past 32 bits",
         pngFile({pngHeaderData(65536, 65536, 8, 6), {}, {}, raw1x1, {}}),
         "an image size of 0 or one too large to hold in IHDR"},
        {"width past int32", pngFile({pngHeaderData(0x80000000u, 1, 8, 0), {}, {}, raw1x1, {}}),
         "an image size of 0 or one too large to hold in IHDR"},
        {"bad signature", Bytes{137, 80, 78, 71, 13, 10, 26, 11},
         "not a PNG file (the signature is wrong) at byte 8"},
        {"empty", Bytes{}, "not a PNG file (the signature is wrong) at byte 0"},
    };
    for (const Case& c : cases) {
        DecodeFailure failure;
        EXPECT_FALSE(
            ImagePtr(decodePng(c.file.data(), int32_t(c.file.size()), &failure), {freePngImage}))
            << c.name;
        EXPECT_NE(std::string(failure.reason).find(c.reason), std::string::npos)
            << c.name << ": " << failure.reason;
        EXPECT_NE(failure.code, 0) << c.name;
    }
    EXPECT_TRUE(decode(withChunkBeforeIdat("tRNS", {0}))) << "the valid twin of the tRNS case";
}

// ---- the size cap -----------------------------------------------------------------------

// The largest picture the show takes is maxPictureSide a side: one pixel more, either way,
// is refused at the header; the header reader tells the size without decoding.
TEST(PngSize, PicturesPastTheCapAreRefusedAndTheHeaderTellsTheirSize) {
    const struct {
        uint32_t width, height;
        bool decodes;
    } cases[] = {
        {uint32_t(maxPictureSide), 1, true},
        {1, uint32_t(maxPictureSide), true},
        {uint32_t(maxPictureSide) + 1, 1, false},
        {1, uint32_t(maxPictureSide) + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Bytes raw(size_t(c.width + 1) * c.height, 0);  // grey, filter 0, black
        const Bytes file =
            pngFile({pngHeaderData(c.width, c.height, 8, 0), {}, {}, zlibCompress(raw, 6), {}});
        int32_t width = 0, height = 0;
        ASSERT_TRUE(pngPictureSize(file.data(), int32_t(file.size()), &width, &height));
        EXPECT_EQ(uint32_t(width), c.width);
        EXPECT_EQ(uint32_t(height), c.height);
        ImagePtr image = decode(file);
        EXPECT_EQ(image != nullptr, c.decodes);
        if (image) {
            EXPECT_EQ(uint32_t(image->width), c.width);
        }
    }
    // Not a PNG, or cut inside IHDR: no size.
    const Bytes good =
        pngFile({pngHeaderData(3, 2, 8, 0), {}, {}, zlibCompress(Bytes(8, 0), 6), {}});
    int32_t width = 0, height = 0;
    EXPECT_FALSE(pngPictureSize(good.data(), 23, &width, &height));
    EXPECT_FALSE(pngPictureSize(good.data() + 1, int32_t(good.size()) - 1, &width, &height));
    EXPECT_TRUE(pngPictureSize(good.data(), 24, &width, &height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
}

// A stream cut inside the image data fails where the input ends, and says so.
TEST(PngFixture, CutImageDataIsNamedWithItsChunkAndByte) {
    Bytes raw(1 + 64 * 3, 0);
    for (size_t i = 1; i < raw.size(); ++i) raw[i] = uint8_t(i * 37);
    Bytes file = pngFile({pngHeaderData(64, 1, 8, 2), {}, {}, zlibCompress(raw, 0), {}});
    // Cut halfway through the stored block's bytes (IDAT's data starts at byte 41).
    file.resize(41 + 2 + 5 + 100);
    DecodeFailure failure;
    EXPECT_FALSE(ImagePtr(decodePng(file.data(), int32_t(file.size()), &failure), {freePngImage}));
    EXPECT_STREQ(failure.reason, "the image data ends early in IDAT at byte 148");
    EXPECT_EQ(failure.byte, 148);
    // Cut inside IHDR, whose missing fields would read as 0.
    file.resize(20);
    EXPECT_FALSE(ImagePtr(decodePng(file.data(), int32_t(file.size()), &failure), {freePngImage}));
    EXPECT_STREQ(failure.reason, "the file ends inside a chunk in IHDR at byte 20");
}

// The chunk CRC that the writers put and the decoder checks is zlib's, at every length
// around the eight-byte steps and from every alignment.
TEST(PngFormat, CrcIsZlibs) {
    Bytes bytes(40);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 97 + 13);
    for (size_t from = 0; from < 8; from++)
        for (size_t count = 0; from + count <= bytes.size(); count++)
            EXPECT_EQ(pngCrc(bytes.data() + from, count),
                      uint32_t(crc32(0, bytes.data() + from, uInt(count))))
                << from << "+" << count;
}

// One line per code: none empty, no two alike, "" for 0 and for codes beyond the table.
TEST(PngFixture, EveryFailureCodeHasItsOwnLine) { expectOneLinePerCode(pngErrorText, 20); }

// A good picture leaves the failure empty.
TEST(PngFixture, GoodPictureReportsNoFailure) {
    Bytes file = pngFile({pngHeaderData(1, 1, 8, 0), {}, {}, zlibCompress({0, 7}, 6), {}});
    DecodeFailure failure;
    failure.code = 99;
    EXPECT_TRUE(ImagePtr(decodePng(file.data(), int32_t(file.size()), &failure), {freePngImage}));
    EXPECT_EQ(failure.code, 0);
    EXPECT_STREQ(failure.reason, "");
}

}  // namespace
