// JPEG decoder: the build's own cjpeg corpus and, when present, the libjpeg-turbo test
// images, against reference decodes; fixtures written with libjpeg-turbo for every layout,
// hand-made streams for exact values and hostile input.
#include "image/jpeg.h"
#include "image/picture_size.h"

#include "image_test_util.h"

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <cstdio>

#include <algorithm>
#include <functional>
#include <set>

DecodedImage* decodeJpegScalar(const unsigned char* bytes, int32_t size,
                               DecodeFailure* failure = nullptr);
void freeJpegImageScalar(DecodedImage* image);

namespace {

ImagePtr decode(const Bytes& file) {
    return ImagePtr(decodeJpeg(file.data(), int32_t(file.size())), {freeJpegImage});
}

// The vector path must give exactly what the portable path gives.
void expectSameAsScalar(const Bytes& file, const DecodedImage* image) {
    ImagePtr scalar(decodeJpegScalar(file.data(), int32_t(file.size())), {freeJpegImageScalar});
    ASSERT_EQ(bool(scalar), bool(image));
    if (image) {
        EXPECT_EQ(imageBytes(scalar.get()), imageBytes(image));
    }
}

// ---- comparing with references ----------------------------------------------------------

struct Difference {
    int max = 0;
    double mean = 0;
    double over3 = 0;  // fraction of values differing by more than 3
};

// `ref` is RGB, top row first; alpha must be 0 everywhere.
Difference compare(const DecodedImage* image, const Bytes& ref, int width, int height) {
    Difference d;
    size_t over = 0, total = 0;
    double sum = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const uint8_t* got = pixelAt(image, x, y);
            const uint8_t* want = &ref[(size_t(y) * size_t(width) + size_t(x)) * 3];
            for (int k = 0; k < 3; k++) {
                int diff = std::abs(int(got[k]) - int(want[k]));
                d.max = std::max(d.max, diff);
                sum += diff;
                over += diff > 3;
                total++;
            }
            if (got[3] != 0) d.max = 999;  // JPEG alpha is always 0
        }
    d.mean = sum / double(total);
    d.over3 = double(over) / double(total);
    return d;
}

// Measured on the reference files: mean 0.49..0.58, at most 0.08 % beyond 3, worst 12 -
// the worst ones are saturated pixels, where libjpeg clamps Y/Cb/Cr before converting and
// this decoder, keeping the float samples unclamped, does not.
void expectClose(const Difference& d) {
    EXPECT_LE(d.max, 12);
    EXPECT_LE(d.mean, 1.0);
    EXPECT_LE(d.over3, 0.002);
}

// ---- libjpeg-turbo as writer and reference ----------------------------------------------

struct Encoding {
    int components = 3;
    int h = 2, v = 2;  // component 1 sampling; chroma is 1x1
    int quality = 75;
    int restartInterval = 0;
    bool optimise = false;
};

Bytes encode(const Bytes& rgb, int width, int height, const Encoding& e) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    if (e.components == 1) jpeg_set_colorspace(&c, JCS_GRAYSCALE);
    jpeg_set_quality(&c, e.quality, TRUE);
    c.comp_info[0].h_samp_factor = e.h;
    c.comp_info[0].v_samp_factor = e.v;
    c.restart_interval = unsigned(e.restartInterval);
    c.optimize_coding = e.optimise;
    jpeg_start_compress(&c, TRUE);
    for (int y = 0; y < height; y++) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(y) * size_t(width) * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes file(out, out + size);
    jpeg_destroy_compress(&c);
    free(out);
    return file;
}

// libjpeg-turbo's float IDCT with replicated chroma: the closest decode to this one.
Bytes referenceDecode(const Bytes& file) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), (unsigned long)file.size());
    jpeg_read_header(&d, TRUE);
    d.dct_method = JDCT_FLOAT;
    d.do_fancy_upsampling = FALSE;
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    Bytes rgb(size_t(d.output_width) * d.output_height * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &rgb[size_t(d.output_scanline) * d.output_width * 3];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return rgb;
}

// A crop of the photo-like picture the build draws for its corpus (corpus/source.ppm), so
// fixtures have smooth and busy content alike on every machine. Tiled when a crop is larger.
Bytes photo(int width, int height) {
    static RefImage source = readNetpbm(corpus("source.ppm"));
    if (source.width <= 0 || source.height <= 0 || source.channels != 3) {
        ADD_FAILURE() << "no usable " << corpus("source.ppm")
                      << " (made by the image_corpus target)";
        return Bytes(size_t(width) * size_t(height) * 3, 128);
    }
    Bytes rgb;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const uint8_t* p = &source.pixels[(size_t(y % source.height) * size_t(source.width) +
                                               size_t(x % source.width)) *
                                              3];
            rgb.insert(rgb.end(), p, p + 3);
        }
    return rgb;
}

// Offset of the first marker FF `code` at segment level (before the scan data).
size_t findSegment(const Bytes& file, uint8_t code) {
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        if (file[at + 1] == code) return at;
        if (file[at + 1] == 0xDA) break;
        at += 2 + size_t((file[at + 2] << 8) | file[at + 3]);
    }
    return std::string::npos;
}

Bytes segmentAt(const Bytes& file, size_t at) {
    size_t length = size_t((file[at + 2] << 8) | file[at + 3]);
    return Bytes(file.begin() + long(at), file.begin() + long(at + 2 + length));
}

// ---- conformance suites -----------------------------------------------------------------
//
// Two suites share the manifest's columns (file [0], ..., components [5], dri [7], expect
// [9], why [10], ref [11]): the libjpeg-turbo test files in KV_TESTDATA when present, and
// the corpus the build makes with cjpeg and djpeg.

std::vector<Row> manifestRows(const std::string& dir, const char* kind) {
    return manifestRowsOf(dir, 12, 9, {kind});
}

// Every "decode" row decodes close to its reference, and the vector path gives what the
// portable one gives; returns how many were checked.
int expectDecodesCloseToReferences(const std::string& dir) {
    int checked = 0, worst = 0;
    for (const Row& row : manifestRows(dir, "decode")) {
        SCOPED_TRACE(row[0]);
        Bytes file = readBytes(dir + "/" + row[0]);
        ImagePtr image = decode(file);
        RefImage ref = readNetpbm(dir + "/" + row[11]);
        if (!image || ref.channels != 3 || image->width != ref.width ||
            image->height != ref.height) {
            ADD_FAILURE() << (image ? "size differs from the reference" : "not decoded");
            continue;
        }
        Difference d = compare(image.get(), ref.pixels, ref.width, ref.height);
        expectClose(d);
        worst = std::max(worst, d.max);
        std::printf("%-28s max %2d  mean %.3f  beyond 3: %.4f%%\n", row[0].c_str(), d.max, d.mean,
                    d.over3 * 100);
        expectSameAsScalar(file, image.get());
        checked++;
    }
    std::printf("worst difference %d\n", worst);
    return checked;
}

// Cut files are tried every seventh byte: a cut JPEG may decode to what it holds.
const size_t kCutStep = 7;

// What a cut file gives: cut before its scan's marker (in the headers and tables), it is
// refused; cut in the scan's data, it decodes to the whole picture, the rows the cut took
// made from what is left, as a viewer shows a file still coming in. Around the scan's own
// header either may come. With restart markers (a DRI segment) a cut in the data may also
// be refused where a marker is missing. A file refused whole is refused however it is cut.
// Every cut is tried.
void expectCutsRefusedBeforeTheScanAndWholeInIt(const std::string& path) {
    SCOPED_TRACE(path);
    const Bytes file = readBytes(path);
    ImagePtr whole = decode(file);
    if (!whole) {
        for (size_t cut = 0; cut < file.size(); cut += kCutStep)
            EXPECT_FALSE(decode(Bytes(file.begin(), file.begin() + long(cut)))) << "cut at " << cut;
        return;
    }
    size_t marker = 0, data = 0;  // the scan's marker and the first byte of its data
    bool restarts = false;
    for (size_t i = 2; i + 3 < file.size(); i += 2 + ((file[i + 2] << 8) | file[i + 3])) {
        ASSERT_EQ(file[i], 0xFF) << "no marker at " << i;
        restarts |= file[i + 1] == 0xDD && ((file[i + 4] << 8) | file[i + 5]) != 0;
        if (file[i + 1] == 0xDA) {
            marker = i;
            data = i + 2 + ((file[i + 2] << 8) | file[i + 3]);
            break;
        }
    }
    ASSERT_GT(data, 0u) << "no scan found";
    const size_t someData = data + 8;
    int refused = 0, wholeSized = 0;
    for (size_t cut = 0; cut < file.size(); ++cut) {
        ImagePtr image = decode(Bytes(file.begin(), file.begin() + long(cut)));
        if (cut < marker) {
            EXPECT_FALSE(image) << "cut at " << cut << ", before the scan's marker at " << marker;
            refused += !image;
        } else if (cut >= someData && !restarts) {
            EXPECT_TRUE(image) << "cut at " << cut << ", in the scan's data from " << data;
        }
        if (image) {
            EXPECT_EQ(image->width, whole->width) << "cut at " << cut;
            EXPECT_EQ(image->height, whole->height) << "cut at " << cut;
            wholeSized +=
                cut >= someData && image->width == whole->width && image->height == whole->height;
        }
    }
    EXPECT_EQ(refused, int(marker));
    if (!restarts) {
        EXPECT_EQ(wholeSized, int(file.size() - someData));
    }
}

#define SKIP_WITHOUT_CORPUS_JPEG()                                                               \
    if (!fileExists(corpus("jpeg/MANIFEST.tsv")))                                                \
    GTEST_SKIP() << "no " << corpus("jpeg/MANIFEST.tsv")                                         \
                 << ": the build makes it with cjpeg and djpeg (Debian's libjpeg-turbo-progs); " \
                    "install them "                                                              \
                    "and configure again"

TEST(JpegFiles, BaselineFilesDecodeCloseToReference) {
    SKIP_WITHOUT_SUITE("jpeg");
    EXPECT_EQ(expectDecodesCloseToReferences(testdata("jpeg")), 8);
}

TEST(JpegFiles, ProgressiveArithmeticAndTwelveBitFilesReturnNull) {
    SKIP_WITHOUT_SUITE("jpeg");
    const std::string dir = testdata("jpeg");
    EXPECT_EQ(expectRefused(dir, manifestRows(dir, "reject"), decode), 5);
}

TEST(JpegFiles, TruncatedAndMutatedFilesEndCleanly) {
    SKIP_WITHOUT_SUITE("jpeg");
    for (const char* name : {"testorig.jpg", "testimggray.jpg", "testimgp.jpg"}) {
        expectTruncatedAndMutatedEndCleanly(testdata(std::string("jpeg/") + name), decode,
                                            kCutStep);
        expectCutsRefusedBeforeTheScanAndWholeInIt(testdata(std::string("jpeg/") + name));
    }
}

// cjpeg at 4:2:0, 4:2:2, 4:4:0, 4:4:4 and greyscale, qualities 30, 75 and 95, restart
// intervals none, every MCU row and every 5 MCUs, optimised tables, and partial MCUs.
TEST(JpegCorpus, BaselineFilesDecodeCloseToReference) {
    SKIP_WITHOUT_CORPUS_JPEG();
    const std::string dir = corpus("jpeg");
    std::set<std::string> covered;
    for (const Row& row : manifestRows(dir, "decode")) covered.insert(row[0]);
    for (const char* sampling : {"2x2", "2x1", "1x2", "1x1", "grey"}) {
        for (const char* quality : {"30", "75", "95"})
            for (const char* restart : {"0", "1", "5B"})
                EXPECT_TRUE(covered.count(std::string("s") + sampling + "_q" + quality + "_r" +
                                          restart + ".jpg"))
                    << sampling << " quality " << quality << " restart " << restart
                    << " missing from the corpus";
        EXPECT_TRUE(covered.count(std::string("s") + sampling + "_optimised.jpg")) << sampling;
        EXPECT_TRUE(covered.count(std::string("s") + sampling + "_small.jpg")) << sampling;
    }
    EXPECT_EQ(expectDecodesCloseToReferences(dir), int(covered.size()));
}

TEST(JpegCorpus, ProgressiveAndArithmeticFilesReturnNull) {
    SKIP_WITHOUT_CORPUS_JPEG();
    const std::string dir = corpus("jpeg");
    EXPECT_EQ(expectRefused(dir, manifestRows(dir, "reject"), decode), 10);
}

TEST(JpegCorpus, TruncatedAndMutatedFilesEndCleanly) {
    SKIP_WITHOUT_CORPUS_JPEG();
    for (const char* name :
         {"s2x2_q75_r0.jpg", "sgrey_q95_r1.jpg", "s2x1_q30_r5B.jpg", "s2x2_progressive.jpg"}) {
        expectTruncatedAndMutatedEndCleanly(corpus(std::string("jpeg/") + name), decode, kCutStep);
        expectCutsRefusedBeforeTheScanAndWholeInIt(corpus(std::string("jpeg/") + name));
    }
}

// ---- layouts ----------------------------------------------------------------------------

// Every sampling layout, at sizes that fill whole MCUs and sizes that leave partial MCUs
// at the right and bottom edges.
TEST(JpegLayouts, EveryLayoutAndPartialMcusMatchReference) {
    struct Layout {
        const char* name;
        int components, h, v;
    };
    const Layout layouts[] = {{"4:2:0", 3, 2, 2},
                              {"4:2:2", 3, 2, 1},
                              {"4:4:0", 3, 1, 2},
                              {"4:4:4", 3, 1, 1},
                              {"grey", 1, 1, 1}};
    const std::pair<int, int> sizes[] = {{48, 32}, {33, 17}, {17, 40}, {1, 1}, {7, 9}, {227, 149}};
    for (const Layout& l : layouts)
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(std::string(l.name) + " " + std::to_string(w) + "x" + std::to_string(h));
            Encoding e;
            e.components = l.components, e.h = l.h, e.v = l.v;
            Bytes file = encode(photo(w, h), w, h, e);
            ImagePtr image = decode(file);
            ASSERT_TRUE(image);
            ASSERT_EQ(image->width, w);
            ASSERT_EQ(image->height, h);
            expectClose(compare(image.get(), referenceDecode(file), w, h));
            expectSameAsScalar(file, image.get());
        }
}

TEST(JpegLayouts, RestartIntervalsAndOptimisedTablesDecode) {
    for (int interval : {1, 3, 7}) {
        for (bool optimise : {false, true}) {
            SCOPED_TRACE(interval);
            Encoding e;
            e.restartInterval = interval;
            e.optimise = optimise;
            Bytes file = encode(photo(83, 45), 83, 45, e);
            ImagePtr image = decode(file);
            ASSERT_TRUE(image);
            expectClose(compare(image.get(), referenceDecode(file), 83, 45));
        }
    }
}

TEST(JpegLayouts, MissingRestartMarkerReturnsNull) {
    Encoding e;
    e.restartInterval = 2;
    Bytes file = encode(photo(64, 48), 64, 48, e);
    size_t scan = findSegment(file, 0xDA);
    ASSERT_NE(scan, std::string::npos);
    for (size_t i = scan + 2; i + 1 < file.size(); i++)
        if (file[i] == 0xFF && file[i + 1] == 0xD1) {  // the second marker
            file.erase(file.begin() + long(i), file.begin() + long(i + 2));
            break;
        }
    EXPECT_FALSE(decode(file));
}

TEST(JpegLayouts, QuantTablesAfterTheFrameHeaderStillApply) {
    Bytes file = encode(photo(40, 24), 40, 24, Encoding{});
    ImagePtr before = decode(file);
    ASSERT_TRUE(before);
    Bytes moved = file;
    size_t dqt = findSegment(moved, 0xDB);
    ASSERT_NE(dqt, std::string::npos);
    Bytes tables = segmentAt(moved, dqt);
    moved.erase(moved.begin() + long(dqt), moved.begin() + long(dqt + tables.size()));
    size_t sof = findSegment(moved, 0xC0);
    ASSERT_GT(sof, dqt);
    size_t afterSof = sof + segmentAt(moved, sof).size();
    moved.insert(moved.begin() + long(afterSof), tables.begin(), tables.end());
    ImagePtr after = decode(moved);
    ASSERT_TRUE(after);
    EXPECT_EQ(imageBytes(after.get()), imageBytes(before.get()));
}

TEST(JpegLayouts, ScanCutShortStillReturnsTheDecodedPart) {
    const int w = 64, h = 64;
    Bytes file = encode(photo(w, h), w, h, Encoding{});
    ImagePtr whole = decode(file);
    ASSERT_TRUE(whole);
    size_t scan = findSegment(file, 0xDA);
    Bytes cut(file.begin(), file.begin() + long(scan + (file.size() - scan) / 2));
    ImagePtr part = decode(cut);
    ASSERT_TRUE(part);
    ASSERT_EQ(part->width, w);
    ASSERT_EQ(part->height, h);
    // The first MCU row lies well inside the first half of the data.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < w; x++)
            ASSERT_EQ(memcmp(pixelAt(part.get(), x, y), pixelAt(whole.get(), x, y), 4), 0);
    EXPECT_NE(imageBytes(part.get()), imageBytes(whole.get()));
}

TEST(JpegLayouts, FirstApp0MustBeJfifButMayBeAbsent) {
    Bytes file = encode(photo(16, 16), 16, 16, Encoding{});
    ImagePtr original = decode(file);
    ASSERT_TRUE(original);
    size_t app0 = findSegment(file, 0xE0);
    ASSERT_NE(app0, std::string::npos);
    Bytes notJfif = file;
    notJfif[app0 + 5] = 'X';
    EXPECT_FALSE(decode(notJfif));
    Bytes withoutApp0 = file;
    withoutApp0.erase(withoutApp0.begin() + long(app0),
                      withoutApp0.begin() + long(app0 + segmentAt(file, app0).size()));
    const uint8_t comment[] = {0xFF, 0xFE, 0x00, 0x05, 'h', 'i', '!'};
    withoutApp0.insert(withoutApp0.begin() + 2, comment, comment + sizeof comment);
    ImagePtr image = decode(withoutApp0);
    ASSERT_TRUE(image);
    EXPECT_EQ(imageBytes(image.get()), imageBytes(original.get()));
}

// ---- hand-made streams ------------------------------------------------------------------

// Entropy-coded bits, most significant first, with FF stuffing.
struct ScanWriter {
    Bytes bytes;
    uint32_t current = 0;
    int count = 0;
    void put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; i--) {
            current = (current << 1) | ((value >> i) & 1u);
            if (++count == 8) flushByte();
        }
    }
    void flushByte() {
        bytes.push_back(uint8_t(current));
        if (current == 0xFF) bytes.push_back(0);
        current = 0, count = 0;
    }
    void align() {
        while (count) put(1, 1);
    }
    // DC difference with size category and EXTEND coding.
    void putValue(int value, int size) {
        put(uint32_t(value >= 0 ? value : value + (1 << size) - 1), size);
    }
};

int sizeOf(int value) {
    int s = 0;
    for (int m = std::abs(value); m; m >>= 1) s++;
    return s;
}

// Tables of the hand-made files: DC sizes 0..15 and four AC symbols, all 4-bit codes.
const uint8_t kAcSymbols[] = {0x00, 0xF0, 0xF1, 0x01};
int acCode(uint8_t symbol) {
    return int(std::find(std::begin(kAcSymbols), std::end(kAcSymbols), symbol) -
               std::begin(kAcSymbols));
}

// A greyscale file of width x 8 pixels (one block per 8 columns), quantisation all 1.
Bytes handMade(int width, int restartInterval, const std::function<void(ScanWriter&)>& scan) {
    Bytes f = {0xFF, 0xD8};
    f.insert(f.end(), {0xFF, 0xDB, 0, 67, 0x00});
    f.insert(f.end(), 64, 1);
    f.insert(f.end(),
             {0xFF, 0xC0, 0, 11, 8, 0, 8, uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0});
    f.insert(f.end(), {0xFF, 0xC4, 0, 3 + 16 + 16, 0x00});
    for (int l = 1; l <= 16; l++) f.push_back(l == 4 ? 16 : 0);
    for (int s = 0; s < 16; s++) f.push_back(uint8_t(s));
    f.insert(f.end(), {0xFF, 0xC4, 0, 3 + 16 + 4, 0x10});
    for (int l = 1; l <= 16; l++) f.push_back(l == 4 ? 4 : 0);
    f.insert(f.end(), std::begin(kAcSymbols), std::end(kAcSymbols));
    if (restartInterval) f.insert(f.end(), {0xFF, 0xDD, 0, 4, 0, uint8_t(restartInterval)});
    f.insert(f.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0});
    ScanWriter w;
    scan(w);
    w.align();
    f.insert(f.end(), w.bytes.begin(), w.bytes.end());
    f.insert(f.end(), {0xFF, 0xD9});
    return f;
}

void putDcOnlyBlock(ScanWriter& w, int difference) {
    int size = sizeOf(difference);
    w.put(uint32_t(size), 4);
    w.putValue(difference, size);
    w.put(uint32_t(acCode(0x00)), 4);
}

// DC-only blocks come out flat at DC * 0.35355338 * 0.35355338 + 128, truncated toward
// zero and then clamped: 100.625 gives 100 (not 101 as rounding would), 255.875 gives 255.
TEST(JpegHandMade, ValuesAreTruncatedThenClamped) {
    struct Case {
        int dc;
        uint8_t grey;
    };
    const Case cases[] = {{-219, 100}, {-218, 100}, {1023, 255}, {1100, 255},
                          {-1100, 0},  {0, 128},    {5, 128},    {-5, 127}};
    for (const Case& c : cases) {
        Bytes file = handMade(8, 0, [&](ScanWriter& w) { putDcOnlyBlock(w, c.dc); });
        ImagePtr image = decode(file);
        ASSERT_TRUE(image) << c.dc;
        EXPECT_EQ(pixelAt(image.get(), 3, 4)[0], c.grey) << c.dc;
        EXPECT_EQ(pixelAt(image.get(), 3, 4)[3], 0);
        expectSameAsScalar(file, image.get());
    }
}

TEST(JpegHandMade, RestartResetsThePredictorAndAMissingMarkerFails) {
    // Differences 76 and 2: the second block is 78 / 8 + 128 = 137.75 without a restart
    // and 2 / 8 + 128 = 128.25 after one.
    auto twoBlocks = [](bool marker) {
        return [marker](ScanWriter& w) {
            putDcOnlyBlock(w, 76);
            if (marker) {
                w.align();
                w.bytes.insert(w.bytes.end(), {0xFF, 0xD0});
            }
            putDcOnlyBlock(w, 2);
        };
    };
    ImagePtr plain = decode(handMade(16, 0, twoBlocks(false)));
    ASSERT_TRUE(plain);
    EXPECT_EQ(pixelAt(plain.get(), 2, 0)[0], 137);
    EXPECT_EQ(pixelAt(plain.get(), 12, 0)[0], 137);
    ImagePtr restarted = decode(handMade(16, 1, twoBlocks(true)));
    ASSERT_TRUE(restarted);
    EXPECT_EQ(pixelAt(restarted.get(), 2, 0)[0], 137);
    EXPECT_EQ(pixelAt(restarted.get(), 12, 0)[0], 128);
    EXPECT_FALSE(decode(handMade(16, 1, twoBlocks(false))));
}

TEST(JpegHandMade, AcRunPastTheBlockEndFails) {
    auto runs = [](int count) {
        return [count](ScanWriter& w) {
            w.put(0, 4);  // DC size 0
            for (int i = 0; i < count; i++) {
                w.put(uint32_t(acCode(0xF1)), 4);  // 15 zeros, then a value of size 1
                w.put(1, 1);
            }
            if (count < 4) w.put(uint32_t(acCode(0x00)), 4);
        };
    };
    EXPECT_TRUE(decode(handMade(8, 0, runs(3))));   // coefficients 16, 32, 48
    EXPECT_FALSE(decode(handMade(8, 0, runs(4))));  // the fourth would land at 64
}

// ---- hostile headers --------------------------------------------------------------------

TEST(JpegHeaders, OutOfRangeFieldsReturnNull) {
    const Bytes good = encode(photo(32, 32), 32, 32, Encoding{});
    ASSERT_TRUE(decode(good));
    const size_t sof = findSegment(good, 0xC0), dht = findSegment(good, 0xC4),
                 dqt = findSegment(good, 0xDB);
    const size_t sos = findSegment(good, 0xDA);
    // SOF0: FF C0 len(2) precision height(2) width(2) count, then id/sampling/quant per component.
    // Each fails with the decoder's reason, naming the segment it was met in.
    struct Patch {
        const char* name;
        std::vector<std::pair<size_t, uint8_t>> bytes;
        const char* reason;
    };
    const Patch patches[] = {
        {"precision 12", {{sof + 4, 12}}, "a sample precision other than 8 bits in SOF0"},
        {"zero height", {{sof + 5, 0}, {sof + 6, 0}}, "an image size of 0 or one too large"},
        {"two components", {{sof + 9, 2}}, "a component count other than 1 or 3 in SOF0"},
        {"four components", {{sof + 9, 4}}, "a component count other than 1 or 3 in SOF0"},
        {"component id 5", {{sof + 10, 5}}, "a frame component numbered out of order"},
        {"component id 0", {{sof + 10, 0}}, "a frame component numbered out of order"},
        {"duplicate component id", {{sof + 13, 1}}, "a frame component numbered out of order"},
        {"quant table 4", {{sof + 12, 4}}, "with a quantisation table above 3 in SOF0"},
        {"sampling 3x1", {{sof + 11, 0x31}}, "sampling factors the decoder cannot take"},
        {"sampling 0x0", {{sof + 11, 0x00}}, "sampling factors the decoder cannot take"},
        {"chroma 3x3", {{sof + 11, 0x33}, {sof + 14, 0x33}}, "sampling factors"},
        {"chroma finer than luma", {{sof + 11, 0x11}, {sof + 14, 0x22}}, "sampling factors"},
        {"SOF1 instead of SOF0: scan without frame",
         {{sof + 1, 0xC1}},
         "a scan before the frame header in the scan"},
        {"DQT table 4", {{dqt + 4, 0x04}}, "a quantisation table numbered above 3"},
        {"DQT precision 2", {{dqt + 4, 0x20}}, "more precise than 16 bits in DQT"},
        {"scan table selector 2", {{sos + 6, 0x20}}, "with a Huffman table above 1 in the scan"},
        {"scan component id 4", {{sos + 5, 4}}, "a scan component out of order"},
        {"spectral end 62", {{sos + 12, 62}}, "a progressive scan"},
        {"no SOI", {{1, 0xD9}}, "not a JPEG file (no start-of-image marker) at byte 2"},
    };
    for (const Patch& p : patches) {
        Bytes file = good;
        for (auto [at, value] : p.bytes) file[at] = value;
        DecodeFailure failure;
        EXPECT_FALSE(
            ImagePtr(decodeJpeg(file.data(), int32_t(file.size()), &failure), {freeJpegImage}))
            << p.name;
        EXPECT_NE(std::string(failure.reason).find(p.reason), std::string::npos)
            << p.name << ": " << failure.reason;
    }
    // Where: the precision byte is read at sof + 4, so the fault is met just after it.
    {
        Bytes file = good;
        file[sof + 4] = 12;
        DecodeFailure failure;
        EXPECT_FALSE(
            ImagePtr(decodeJpeg(file.data(), int32_t(file.size()), &failure), {freeJpegImage}));
        EXPECT_EQ(failure.byte, int64_t(sof + 5));
        EXPECT_EQ(
            std::string(failure.reason),
            "a sample precision other than 8 bits in SOF0 at byte " + std::to_string(sof + 5));
    }
    // A DHT table that claims more than 256 symbols.
    Bytes big = good;
    for (int l = 0; l < 16; l++) big[dht + 5 + size_t(l)] = 20;
    EXPECT_FALSE(decode(big));
    EXPECT_FALSE(decode(Bytes{0xFF, 0xD8}));
    EXPECT_FALSE(decode(Bytes{}));
    DecodeFailure cut;
    EXPECT_FALSE(decodeJpeg(good.data(), int32_t(sof + 8), &cut));
    EXPECT_NE(std::string(cut.reason).find("the file ends before the scan"), std::string::npos)
        << cut.reason;
}

// One line per code: none empty, no two alike, "" for 0 and for codes beyond the table.
TEST(JpegHeaders, EveryFailureCodeHasItsOwnLine) { expectOneLinePerCode(jpegErrorText, 20); }

// 255 codes of length 9 need 128 subtables; two such tables overrun the 252 free pool
// slots. The decode must fail with null and the process live on.
TEST(JpegHeaders, ExhaustedTablePoolFailsTheDecodeOnly) {
    Bytes table = {0xFF, 0xC4, 0x01, 0x12, 0x00};  // length 2 + 1 + 16 + 255 = 274
    for (int l = 1; l <= 16; l++) table.push_back(l == 9 ? 255 : 0);
    for (int s = 0; s < 255; s++) table.push_back(uint8_t(s));
    ASSERT_EQ(table.size() - 2, size_t(274));
    Bytes file = encode(photo(16, 16), 16, 16, Encoding{});
    Bytes one = file, two = file;
    one.insert(one.begin() + 2, table.begin(), table.end());
    two.insert(two.begin() + 2, table.begin(), table.end());
    two.insert(two.begin() + 2, table.begin(), table.end());
    EXPECT_TRUE(decode(one));  // the real tables that follow replace slot 0's content
    EXPECT_EXIT(
        {
            DecodedImage* image = decodeJpeg(two.data(), int32_t(two.size()));
            std::exit(image ? 2 : 3);
        },
        ::testing::ExitedWithCode(3), "");
}

// The largest picture the show takes is maxPictureSide a side: one pixel wider is refused
// at the frame header; the header reader tells the size without decoding.
TEST(JpegSize, PicturesPastTheCapAreRefusedAndTheHeaderTellsTheirSize) {
    Encoding grey;
    grey.components = 1;
    grey.h = grey.v = 1;
    for (const int width : {int(maxPictureSide), int(maxPictureSide) + 8}) {
        SCOPED_TRACE(width);
        const Bytes file = encode(Bytes(size_t(width) * 8 * 3, 40), width, 8, grey);
        int32_t w = 0, h = 0;
        ASSERT_TRUE(jpegPictureSize(file.data(), int32_t(file.size()), &w, &h));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, 8);
        DecodedImage* image = decodeJpeg(file.data(), int32_t(file.size()));
        EXPECT_EQ(image != nullptr, width <= maxPictureSide);
        freeJpegImage(image);
        // Cut before the frame header: no size.
        EXPECT_FALSE(jpegPictureSize(file.data(), 20, &w, &h));
    }
}

}  // namespace
