// The PNG writer: what it writes reads back pixel for pixel through the show's decoder and
// through libpng, for pictures that make every row filter win somewhere.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/png_write.h"
#include "image/png.h"
#include "support/files.h"

namespace {

// rgb holds width * height * 3 bytes, top row first and without padding between rows. The decoding
// helpers below must return this same layout, because their results are compared with it directly.
struct Picture {
    const char* name;
    int width, height;
    std::vector<unsigned char> rgb;
};

// Flat areas (filter none), horizontal ramps (sub), vertical ramps (up), smooth slopes
// (average, Paeth) and noise, in pictures of awkward sizes.
std::vector<Picture> pictures() {
    std::vector<Picture> all;
    // Pixels are asked for row by row, channel innermost. noise ignores its arguments and steps
    // its seed on each call, so this order decides its bytes.
    auto make = [&](const char* name, int w, int h, auto pixel) {
        Picture p{name, w, h, std::vector<unsigned char>((size_t)w * h * 3)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) p.rgb[((size_t)y * w + x) * 3 + c] = pixel(x, y, c);
        all.push_back(p);
    };
    uint32_t seed = 12345;
    auto noise = [&seed](int, int, int) {
        seed = seed * 1103515245u + 12345u;
        // The shift leaves nine bits and the cast keeps the lower eight, bits 23 to 30. The lowest
        // bits of such a generator repeat after a few steps and would make poor noise.
        return (unsigned char)(seed >> 23);
    };
    make("one pixel", 1, 1, [](int, int, int c) { return (unsigned char)(60 * c + 7); });
    make("flat", 17, 5, [](int, int, int c) { return (unsigned char)(c == 1 ? 200 : 3); });
    make("horizontal ramp", 33, 9, [](int x, int, int c) { return (unsigned char)(x * 7 + c); });
    make("vertical ramp", 9, 33, [](int, int y, int c) { return (unsigned char)(y * 7 + c); });
    // The largest value is 30 * 3 + 28 * 5 + 2 * 11 = 252, so the slope never wraps past 255. The
    // filtering test takes this picture by its index, 4: keep its place in the list.
    make("slope", 31, 29,
         [](int x, int y, int c) { return (unsigned char)(x * 3 + y * 5 + c * 11); });
    make("noise", 13, 11, noise);
    make("frame sized", 1024, 768, [](int x, int y, int c) {
        return (unsigned char)((x / 64 + y / 48) % 2 ? (x ^ y) + c : 40 * c);
    });
    return all;
}

// The show's decoder gives RGBA, bottom row first.
std::vector<unsigned char> decodeWithShowDecoder(const std::vector<unsigned char>& png, int* w,
                                                 int* h) {
    std::vector<unsigned char> rgb;
    DecodedImage* image = decodePng(png.data(), (int32_t)png.size());
    // An empty result means failure. It cannot pass for a match, since each picture has at least
    // one pixel.
    if (!image) return rgb;
    *w = image->width;
    *h = image->height;
    const unsigned char* pixels = decodedPixels(image);
    // Walking from the last stored row upwards puts the top row first again, and copying three
    // bytes of every four drops the alpha.
    for (int y = *h - 1; y >= 0; --y)
        for (int x = 0; x < *w; ++x)
            rgb.insert(rgb.end(), pixels + ((size_t)y * *w + x) * 4,
                       pixels + ((size_t)y * *w + x) * 4 + 3);
    freePngImage(image);
    return rgb;
}

std::vector<unsigned char> decodeWithLibpng(const std::vector<unsigned char>& bytes, int* w,
                                            int* h) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> rgb;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return rgb;
    // The format must be set before PNG_IMAGE_SIZE, which works out the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) rgb.clear();
    *w = (int)image.width;
    *h = (int)image.height;
    return rgb;
}

}  // namespace

// Two independent decoders are used so that a mistake shared by the show's own writer and reader
// still shows up.
TEST(PngWrite, ReadsBackExactlyThroughBothDecoders) {
    for (const Picture& p : pictures()) {
        SCOPED_TRACE(p.name);
        for (int level : {0, 1, 9}) {
            std::vector<unsigned char> png;
            std::string reason;
            ASSERT_TRUE(encodePng(p.rgb.data(), p.width, p.height, level, &png, &reason)) << reason;
            int w = 0, h = 0;
            EXPECT_EQ(decodeWithShowDecoder(png, &w, &h), p.rgb) << "level " << level;
            EXPECT_EQ(w, p.width);
            EXPECT_EQ(h, p.height);
            // Cleared so that sizes left by the first decoder cannot pass for libpng's.
            w = h = 0;
            EXPECT_EQ(decodeWithLibpng(png, &w, &h), p.rgb) << "level " << level;
            EXPECT_EQ(w, p.width);
            EXPECT_EQ(h, p.height);
        }
    }
}

TEST(PngWrite, FilteringMakesSmoothPicturesSmaller) {
    // A slope compresses far better once filtered than as raw bytes; "store" shows the raw.
    Picture slope = pictures()[4];
    std::vector<unsigned char> stored, deflated;
    std::string reason;
    ASSERT_TRUE(encodePng(slope.rgb.data(), slope.width, slope.height, 0, &stored, &reason));
    ASSERT_TRUE(encodePng(slope.rgb.data(), slope.width, slope.height, 1, &deflated, &reason));
    // The slope has 31 * 29 * 3 = 2697 bytes of pixels; the deflated file must be under a quarter
    // of the stored one.
    EXPECT_LT(deflated.size() * 4, stored.size());
}

TEST(PngWrite, RefusesSizesItCannotWriteAndPathsItCannotOpen) {
    unsigned char pixel[3] = {1, 2, 3};
    std::vector<unsigned char> png;
    std::string reason;
    // The buffer holds a single pixel, so a size such as 70000x1 has to be refused before any
    // pixels are read.
    for (auto [w, h] : {std::pair<int, int>{0, 1}, {1, 0}, {-3, 4}, {70000, 1}}) {
        EXPECT_FALSE(encodePng(pixel, w, h, 1, &png, &reason)) << w << "x" << h;
        EXPECT_NE(reason.find("cannot be written"), std::string::npos) << reason;
    }
    // writePng has no reason argument; its message goes to stderr and has to be captured to be
    // checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writePng("/nonexistent-dir/frame.png", pixel, 1, 1));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("/nonexistent-dir/frame.png"), std::string::npos) << err;

    TempDir dir("kv-png-write");
    ASSERT_TRUE(writePng((dir / "frame.png").c_str(), pixel, 1, 1));
    ASSERT_TRUE(encodePng(pixel, 1, 1, 1, &png, &reason));
    // The file must hold exactly what encodePng gives at level 1, so a change to the level
    // writePng uses can fail here.
    EXPECT_EQ(readBytes(dir / "frame.png"), std::vector<uint8_t>(png.begin(), png.end()));
}
