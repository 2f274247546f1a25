// Texture loading, colour keys, the upload order's end state and the textured quad.
#include <zlib.h>

#include <algorithm>

#include "assets/archive.h"
#include "assets/damage.h"
#include "assets/texture.h"
#include "assets/texture_registry.h"
#include "image/picture_size.h"
#include "image/png.h"
#include "image/png_format.h"
#include "gl_context.h"
#include "test_archive.h"
#include "console_capture.h"

namespace {

// An 8-bit RGBA PNG; rgba holds the rows top row first, as a PNG stores them.
Bytes pngOf(int width, int height, const Bytes& rgba) {
    Bytes raw;
    for (int y = 0; y < height; y++) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + (size_t)y * width * 4,
                   rgba.begin() + (size_t)(y + 1) * width * 4);
    }
    return pngFile(
        {pngHeaderData(uint32_t(width), uint32_t(height), 8, 6), {}, {}, zlibCompress(raw), {}});
}

// A black RGBA PNG of side x side pixels, every row filter 0, deflated small without ever
// holding its raw rows (a gigabyte at 16384 a side): after a full flush deflate forgets what
// came before, so one flushed run of 16 zero rows compresses to the same bytes each time and
// is repeated. The Adler-32 of n zero bytes is (n mod 65521) << 16 | 1.
Bytes blackPngOf(uint32_t side) {
    const size_t rowBytes = size_t(side) * 4 + 1, rowsPerRun = 16;
    Bytes run(rowBytes * rowsPerRun, 0), packed, piece(rowBytes * rowsPerRun + 1024);
    z_stream z = {};
    deflateInit(&z, 9);
    auto deflateRun = [&](const Bytes& in, int flush) {
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = (uInt)in.size();
        z.next_out = piece.data();
        z.avail_out = (uInt)piece.size();
        deflate(&z, flush);
        return Bytes(piece.data(), z.next_out);
    };
    packed = deflateRun(run, Z_FULL_FLUSH);  // the zlib header and the first run
    const Bytes again = deflateRun(run, Z_FULL_FLUSH);
    packed.insert(packed.end(), again.begin(), again.end());
    for (size_t rows = 2 * rowsPerRun; rows < side; rows += rowsPerRun)
        packed.insert(packed.end(), again.begin(), again.end());
    const Bytes end = deflateRun({}, Z_FINISH);  // the last block, then zlib's own Adler-32
    deflateEnd(&z);
    packed.insert(packed.end(), end.begin(), end.end() - 4);
    appendPngBigEndian32(&packed, uint32_t((uint64_t(rowBytes) * side) % 65521) << 16 | 1);
    return pngFile({pngHeaderData(side, side, 8, 6), {}, {}, packed, {}});
}

GLint levelParameter(int level, GLenum name) {
    GLint value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

GLint boundTexture() {
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    return bound;
}

// Every level from 0 down to 1x1: its internal format and that it exists.
void expectCompleteRgb8(const char* what) {
    int width = levelParameter(0, GL_TEXTURE_WIDTH), height = levelParameter(0, GL_TEXTURE_HEIGHT);
    ASSERT_GT(width, 0) << what;
    EXPECT_EQ(width & (width - 1), 0) << what << ": level 0 scaled to a power of two";
    EXPECT_EQ(height & (height - 1), 0) << what;
    for (int level = 0;; level++) {
        EXPECT_EQ(levelParameter(level, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB8)
            << what << " level " << level;
        EXPECT_GT(levelParameter(level, GL_TEXTURE_WIDTH), 0) << what << " level " << level;
        if (levelParameter(level, GL_TEXTURE_WIDTH) <= 1 &&
            levelParameter(level, GL_TEXTURE_HEIGHT) <= 1)
            break;
        ASSERT_LT(level, 16);
    }
}

}  // namespace

TEST(ColourKey, ExactKeyOnlyAndOwnAlphaReplaced) {
    struct Case {
        unsigned char r, g, b, a;
        int key[3];
        unsigned char expected;
    };
    const Case cases[] = {
        {0, 0, 0, 200, {0, 0, 0}, 0},  // the key itself
        {1, 0, 0, 0, {0, 0, 0}, 255},  // one step off in each channel
        {0, 1, 0, 0, {0, 0, 0}, 255},
        {0, 0, 1, 0, {0, 0, 0}, 255},
        {10, 20, 30, 7, {10, 20, 30}, 0},  // any key colour
        {255, 255, 255, 0, {255, 255, 255}, 0},
        {255, 0, 0, 9, {255 + 256, 0, 0}, 255},  // out-of-range key never matches
        {0, 0, 0, 9, {-256, 0, 0}, 255},
    };
    for (const Case& c : cases) {
        unsigned char pixel[4] = {c.r, c.g, c.b, c.a};
        applyColourKey(pixel, 1, 1, c.key[0], c.key[1], c.key[2]);
        EXPECT_EQ(pixel[3], c.expected) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(pixel[0], c.r);
        EXPECT_EQ(pixel[1], c.g);
        EXPECT_EQ(pixel[2], c.b);
    }
}

TEST(ColourKey, CoversEveryRowOfANonSquarePicture) {
    const int width = 3, height = 5;
    Bytes pixels((size_t)width * height * 4, 0);  // all black: every alpha must become 0
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 123;
    Bytes guard(pixels.size() + 8, 77);
    std::copy(pixels.begin(), pixels.end(), guard.begin());
    applyColourKey(guard.data(), width, height, 0, 0, 0);
    for (size_t i = 3; i < pixels.size(); i += 4) EXPECT_EQ(guard[i], 0) << "pixel " << i / 4;
    for (size_t i = pixels.size(); i < guard.size(); i++) EXPECT_EQ(guard[i], 77) << "past the end";
}

TEST(UploadTexture, Rgb8AtEveryLevelKeyedOrPlainAndPowerOfTwoComplete) {
    REQUIRE_GL();
    // Repeating surfaces sample their levels; clamped cards keep the linear filter.
    struct Case {
        int width, height;
        GLint internalFormat;
        GLenum wrap;
        GLint minFilter;
        const char* what;
    };
    const Case cases[] = {
        {8, 8, GL_RGB, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR, "plain square"},
        {8, 4, GL_RGBA, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR, "keyed"},
        {5, 3, GL_RGB, GL_CLAMP_TO_EDGE, GL_LINEAR, "plain 5x3 card"},
        {7, 11, GL_RGBA, GL_CLAMP_TO_EDGE, GL_LINEAR, "keyed 7x11 card"},
    };
    for (const Case& c : cases) {
        Bytes pixels((size_t)c.width * c.height * 4, 90);
        GLuint id;
        glGenTextures(1, &id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        uploadTexture(pixels.data(), c.width, c.height, id, c.internalFormat, c.wrap);
        EXPECT_EQ(boundTexture(), (GLint)id) << c.what;
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 1) << c.what;
        GLint wrapS = 0, wrapT = 0, minFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        EXPECT_EQ(wrapS, (GLint)c.wrap) << c.what;
        EXPECT_EQ(wrapT, (GLint)c.wrap) << c.what;
        EXPECT_EQ(minFilter, c.minFilter) << c.what;
        expectCompleteRgb8(c.what);
        glDeleteTextures(1, &id);
    }
}

// Level 0 alone, with the texels uploadTexture leaves there (its alpha dropped with the
// rest), the linear filter and the wrap mode: a picture sampled with that filter shows the
// same either way.
TEST(UploadLevelZero, LeavesWhatUploadTextureLeavesInLevelZero) {
    REQUIRE_GL();
    const int width = 4, height = 2;
    Bytes pixels;
    for (int i = 0; i < width * height; i++)
        pixels.insert(pixels.end(), {(unsigned char)(30 * i), 200, (unsigned char)(255 - 9 * i),
                                     (unsigned char)(i % 2 ? 0 : 255)});
    GLuint ids[2];
    glGenTextures(2, ids);
    uploadTexture(pixels.data(), width, height, ids[0], GL_RGBA, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    uploadLevelZero(pixels.data(), width, height, ids[1], GL_CLAMP_TO_EDGE);
    EXPECT_EQ(boundTexture(), (GLint)ids[1]);
    GLint alignment = 0, wrapS = 0, wrapT = 0, minFilter = 0, format = 0, nextLevel = -1;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &nextLevel);
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(format, GL_RGB8);
    EXPECT_EQ(nextLevel, 0) << "no level but the first";
    Bytes levels[2];
    for (int k = 0; k < 2; k++) {
        levels[k].assign((size_t)width * height * 4, 7);
        glBindTexture(GL_TEXTURE_2D, ids[k]);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, levels[k].data());
    }
    EXPECT_EQ(levels[0], levels[1]);
    EXPECT_EQ(levels[1][7], 255) << "alpha 0 uploaded, none kept";
    EXPECT_EQ(levels[1][4], 30);
    glDeleteTextures(2, ids);
}

class TextureLoaderTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        // 2x1 picture: left pixel pure black (the key), right pixel grey.
        Bytes picture = pngOf(2, 1, {0, 0, 0, 255, 128, 128, 128, 255});
        std::string path =
            writeTestArchive("textures.avfs", {{"pic.png", picture},
                                               {"UPPER.PNG", picture},
                                               {"pic.jpeg", picture},
                                               {"broken.png", bytesOf("not a png at all")},
                                               {"broken.jpg", bytesOf("not a jpeg either")}});
        ASSERT_TRUE(archive.open(path.c_str()));
        glGenTextures(1, &id);
    }
    void TearDown() override {
        if (archive.file) std::fclose(archive.file);
        glDeleteTextures(1, &id);
    }
    bool hasImage() {
        glBindTexture(GL_TEXTURE_2D, id);
        return levelParameter(0, GL_TEXTURE_WIDTH) > 0;
    }
    Archive archive;
    TextureLoader loader;
    GLuint id = 0;
};

TEST_F(TextureLoaderTest, LoadsByTheLastFourCharactersInAnyCase) {
    for (const char* name : {"pic.png", "UPPER.PNG", "Pic.Png"}) {
        GLuint fresh;
        glGenTextures(1, &fresh);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        loader.load(name, &archive, fresh, GL_CLAMP_TO_EDGE, true, 0, 0, 0);
        EXPECT_EQ(boundTexture(), (GLint)fresh) << name;
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 1) << name;
        expectCompleteRgb8(name);
        EXPECT_EQ(loader.buffer, nullptr) << "the entry is released";
        glDeleteTextures(1, &fresh);
    }
}

TEST_F(TextureLoaderTest, FailuresUploadNothingAndNameTheAsset) {
    // Each failure is also damage: named once on stderr, so that the run can end with 1.
    const struct {
        const char* name;
        const char* damage;
    } cases[] = {
        {"pic.jpeg", "picture pic.jpeg is neither PNG nor JPEG"},
        {"missing.png", "has no entry missing.png"},
        {"broken.png",
         "picture broken.png is damaged: not a PNG file (the signature is wrong) at byte 1"},
        {"broken.jpg",
         "picture broken.jpg is damaged: not a JPEG file (no start-of-image marker) at byte 1"},
        {"", "picture  is neither PNG nor JPEG"},
        {"png", "picture png is neither PNG nor JPEG"},
    };
    for (const auto& c : cases) {
        forgetDamage();
        testing::internal::CaptureStderr();
        std::string console =
            consoleOf([&] { loader.load(c.name, &archive, id, GL_REPEAT, false, 0, 0, 0); });
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(hasImage()) << c.name;
        if (c.name[0]) {
            EXPECT_NE(console.find(c.name), std::string::npos) << console;
        }
        EXPECT_NE(errors.find(c.damage), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_TRUE(damageSeen()) << c.name;
        EXPECT_EQ(loader.buffer, nullptr);
    }
    forgetDamage();
    testing::internal::CaptureStderr();
    consoleOf([&] { loader.load("pic.png", &archive, id, GL_REPEAT, false, 0, 0, 0); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(damageSeen()) << "a good picture is no damage";
}

// A row loads its sharp twin only where one is wanted and the archive holds it: an archive
// made before the twins gives its own pictures at every size, with nothing named as damage.
TEST(RegistryPicture, TheTwinWhereWantedAndPresentElseTheRowsOwn) {
    const RegistryEntry& frame = textureRegistry[texFrame];
    const RegistryEntry& flag = textureRegistry[texFlag];
    ASSERT_NE(frame.sharpAssetName, nullptr);
    ASSERT_EQ(flag.sharpAssetName, nullptr);
    const Bytes bytes = bytesOf("picture");
    Archive withTwins, withoutTwins;
    ASSERT_TRUE(withTwins.open(
        writeTestArchive("twins.avfs", {{frame.assetName, bytes}, {frame.sharpAssetName, bytes}})
            .c_str()));
    ASSERT_TRUE(
        withoutTwins.open(writeTestArchive("no-twins.avfs", {{frame.assetName, bytes}}).c_str()));
    forgetDamage();
    testing::internal::CaptureStderr();
    const std::string console = consoleOf([&] {
        EXPECT_STREQ(registryPictureName(frame, true, &withTwins), frame.sharpAssetName);
        EXPECT_STREQ(registryPictureName(frame, false, &withTwins), frame.assetName);
        EXPECT_STREQ(registryPictureName(frame, true, &withoutTwins), frame.assetName);
        EXPECT_STREQ(registryPictureName(flag, true, &withTwins), flag.assetName);
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(console, "");
    EXPECT_FALSE(damageSeen());
    withTwins.close();
    withoutTwins.close();
}

TEST(TexturedQuad, WidthFirstCornersAndUprightTexture) {
    REQUIRE_GL();
    OffscreenTarget target(64);
    ASSERT_TRUE(target.complete());
    // Bottom row first: red, green; top row: blue, white.
    Bytes pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GLuint id;
    glGenTextures(1, &id);
    uploadTexture(pixels.data(), 2, 2, id, GL_RGB, GL_CLAMP_TO_EDGE);
    plainView();
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);

    // Width 1, height 2: a tall strip in the middle half of the target.
    drawTexturedQuad(1.0f, 2.0f, id);
    EXPECT_EQ(target.pixel(2, 32)[3], 0) << "left quarter stays clear: width is the first argument";
    EXPECT_EQ(target.pixel(32, 62)[3], 255) << "the strip reaches the top";

    glClear(GL_COLOR_BUFFER_BIT);
    drawTexturedQuad(2.0f, 2.0f, id);
    struct Corner {
        int x, y, channel;
        const char* what;
    };
    for (const Corner& c :
         {Corner{1, 1, 0, "bottom left red"}, Corner{62, 1, 1, "bottom right green"},
          Corner{1, 62, 2, "top left blue"}}) {
        std::vector<unsigned char> p = target.pixel(c.x, c.y);
        for (int k = 0; k < 3; k++) {
            if (k == c.channel) EXPECT_GT(p[k], 200) << c.what;
            else EXPECT_LT(p[k], 60) << c.what;
        }
    }
    std::vector<unsigned char> white = target.pixel(62, 62);
    EXPECT_GT(white[0], 200);
    EXPECT_GT(white[1], 200);
    EXPECT_GT(white[2], 200);

    // Counter-clockwise from +z: culling back faces keeps it.
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    drawTexturedQuad(2.0f, 2.0f, id);
    EXPECT_EQ(target.pixel(32, 32)[3], 255);
    glDisable(GL_CULL_FACE);
    EXPECT_EQ(boundTexture(), (GLint)id);
    glDeleteTextures(1, &id);
}

// A valid picture far larger than the show takes (16384 x 16384, a gigabyte decoded, a
// megabyte packed) is refused by its header, with its size and the limit, before anything
// of it is decoded: the line that says so comes only from the header check. One a side of
// the cap is still loaded.
TEST_F(TextureLoaderTest, OversizedPictureIsRefusedByItsHeader) {
    const Bytes huge = blackPngOf(16384);
    EXPECT_LT(huge.size(), 2u << 20) << "the fixture is the small file the case is about";
    EXPECT_GT(huge.size(), 256u << 10);
    const std::string path = writeTestArchive("huge.avfs", {{"ramka.png", huge}});
    Archive big;
    ASSERT_TRUE(big.open(path.c_str()));
    forgetDamage();
    testing::internal::CaptureStderr();
    const std::string console =
        consoleOf([&] { loader.load("ramka.png", &big, id, GL_REPEAT, false, 0, 0, 0); });
    const std::string errors = testing::internal::GetCapturedStderr();
    std::fclose(big.file);
    big.file = nullptr;
    EXPECT_FALSE(hasImage());
    EXPECT_EQ(loader.buffer, nullptr) << "the entry is released";
    EXPECT_NE(console.find("ramka.png"), std::string::npos) << console;
    EXPECT_TRUE(damageSeen());
    EXPECT_NE(errors.find("kordalvimmer: picture ramka.png is 16384x16384 pixels, more than the "),
              std::string::npos)
        << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    // The decoder too refuses it at its header, and the picture is otherwise whole.
    EXPECT_EQ(decodePng(huge.data(), (int32_t)huge.size()), nullptr);
    int32_t width = 0, height = 0;
    ASSERT_TRUE(pngPictureSize(huge.data(), (int32_t)huge.size(), &width, &height));
    EXPECT_EQ(width, 16384);
    EXPECT_EQ(height, 16384);
}
