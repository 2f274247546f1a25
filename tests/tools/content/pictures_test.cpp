// The pictures as the show will see them: keyed pictures black exactly where the generator
// meant them to be transparent, text inside the part of each quad that reaches the screen,
// repeating textures without seams, and the card text file read strictly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/texture_registry.h"
#include "content_fixture.h"
#include "pictures.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

CardTexts cardTexts() {
    CardTexts texts;
    std::string error;
    EXPECT_TRUE(readCardTexts(KV_CARDS_FILE, texts, error)) << error;
    return texts;
}

bool isBlack(const unsigned char* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

// Every keyed picture, decoded from the archive by the show's decoders: a pixel is pure
// black if and only if the generator left it transparent. A palette or encoder that rounds
// a dark shade to black, or an edge that fades into the key, fails here.
TEST(KeyedPictures, BlackExactlyWhereTransparent) {
    ShowArchive archive;
    ASSERT_TRUE(archive.ok());
    CardTexts texts = cardTexts();
    int keyedCount = 0;
    for (const PictureInfo& info : pictureList()) {
        if (!info.keyed) continue;
        ++keyedCount;
        SCOPED_TRACE(info.name);
        Picture drawn;
        std::string error;
        ASSERT_TRUE(drawPicture(info.name, texts, drawn, error)) << error;
        DecodedPicture decoded = archive.decode(info.name.c_str());
        ASSERT_TRUE(decoded.image);
        ASSERT_EQ(decoded.image->width, drawn.width);
        ASSERT_EQ(decoded.image->height, drawn.height);
        int wrong = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < drawn.height; ++y)
            for (int x = 0; x < drawn.width; ++x) {
                bool transparent = drawn.rgba[(size_t(y) * drawn.width + x) * 4 + 3] == 0;
                if (isBlack(decoded.at(x, y)) != transparent && wrong++ == 0)
                    firstX = x, firstY = y;
            }
        EXPECT_EQ(wrong, 0) << "first at (" << firstX << ", " << firstY << ")";
    }
    EXPECT_GT(keyedCount, 0);
}

// The generator keys exactly the pictures the loading sequence keys.
TEST(KeyedPictures, KeyFlagsMatchTheRegistry) {
    for (const RegistryEntry& row : textureRegistry) {
        SCOPED_TRACE(row.assetName);
        const PictureInfo* info = nullptr;
        for (const PictureInfo& p : pictureList())
            if (p.name == row.assetName) info = &p;
        ASSERT_TRUE(info) << "the generator does not draw it";
        EXPECT_EQ(info->keyed, row.colourKey);
    }
}

// Pictures that the show keys but that must have no transparent pixel at all: the masks
// (multiplied), the film frame (multiplied) and the star's skin (drawn opaque on a mesh).
TEST(KeyedPictures, MultipliedAndMeshPicturesHaveNoBlack) {
    ShowArchive archive;
    ASSERT_TRUE(archive.ok());
    for (const char* name : {"kordal1_b.png", "kordal2_b.png", "ramka.png", "gwiazda.png"}) {
        SCOPED_TRACE(name);
        DecodedPicture decoded = archive.decode(name);
        ASSERT_TRUE(decoded.image);
        int black = 0;
        for (int y = 0; y < decoded.image->height; ++y)
            for (int x = 0; x < decoded.image->width; ++x) black += isBlack(decoded.at(x, y));
        EXPECT_EQ(black, 0);
    }
}

// Where the viewer can see each keyed card: fractions of its width and height from the
// top left, worked out from the quad's size and place and the letterbox bars.
struct VisibleArea {
    const char* name;
    float x0, y0, x1, y1;
};

void PrintTo(const VisibleArea& a, std::ostream* os) { *os << a.name; }

const VisibleArea visibleAreas[] = {
    // intro cards: 5x5 at distance 3, 2.5 right (1, 3) or left (2) of the axis
    {"intro1.png", 0.f, 0.13f, 0.873f, 0.87f},
    {"intro2.png", 0.127f, 0.13f, 1.f, 0.87f},
    {"intro3.png", 0.f, 0.13f, 0.873f, 0.87f},
    // credits: 5x5 at distance 4.5, 3.5 below; the lower bar hides all below 0.547
    {"credits1.png", 0.f, 0.f, 1.f, 0.547f},
    {"credits2.png", 0.f, 0.f, 1.f, 0.547f},
    {"credits3.png", 0.f, 0.f, 1.f, 0.547f},
    {"credits4.png", 0.f, 0.f, 1.f, 0.547f},
    {"credits5.png", 0.f, 0.f, 1.f, 0.547f},
    {"credits6.png", 0.f, 0.f, 1.f, 0.547f},
    {"credits7.png", 0.f, 0.f, 1.f, 0.547f},
    // greetings heading: 5x5 at distance 8, its top third under the upper bar, and it
    // must end above the first name (card 1 is 0.8 lower and 3.5 high)
    {"greet0.png", 0.f, 0.333f, 1.f, 0.58f},
    // names: 3.5x3.5 cards 0.8 apart, so each name keeps to its own 0.8-high strip
    {"greet1.png", 0.f, 0.386f, 1.f, 0.614f},
    {"greet5.png", 0.f, 0.386f, 1.f, 0.614f},
    {"greet10.png", 0.f, 0.386f, 1.f, 0.614f},
    // the stance: 5x5 at distance 3.5, 0.95 below the axis
    {"kordal1.png", 0.f, 0.018f, 1.f, 0.891f},
};

class CardLayout : public ::testing::TestWithParam<VisibleArea> {};

// The card and its sharp twin alike.
TEST_P(CardLayout, InkStaysOnScreen) {
    const VisibleArea& area = GetParam();
    ShowArchive archive;
    ASSERT_TRUE(archive.ok());
    for (const std::string& name : {std::string(area.name), sharpName(area.name)}) {
        SCOPED_TRACE(name);
        DecodedPicture decoded = archive.decode(name.c_str());
        ASSERT_TRUE(decoded.image);
        int w = decoded.image->width, h = decoded.image->height;
        int inside = 0, outside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (isBlack(decoded.at(x, y))) continue;
                float fx = (x + 0.5f) / w, fy = (y + 0.5f) / h;
                bool in = fx >= area.x0 && fx <= area.x1 && fy >= area.y0 && fy <= area.y1;
                (in ? inside : outside)++;
            }
        EXPECT_GT(inside, 0) << "nothing drawn";
        EXPECT_EQ(outside, 0) << "pixels fall where the viewer cannot see them";
    }
}

// A sharp twin is its picture drawn anew with twice the pixels a side: each 2x2 block of
// it averages to about the picture's pixel there. Text set afresh at the new size lands a
// fraction of a pixel off here and there, so both are compared softened over 5x5 pixels:
// a length left unscaled (a text box, a ring, an outline, the grain, the vignette) moves
// or resizes what it draws by many pixels and still fails.
TEST(SharpTwins, AreTheirPicturesAtTwiceThePixels) {
    ShowArchive archive;
    ASSERT_TRUE(archive.ok());
    int twins = 0;
    for (const RegistryEntry& row : textureRegistry) {
        if (!row.sharpAssetName) continue;
        SCOPED_TRACE(row.sharpAssetName);
        ++twins;
        DecodedPicture first = archive.decode(row.assetName);
        DecodedPicture twin = archive.decode(row.sharpAssetName);
        ASSERT_TRUE(first.image && twin.image);
        const int w = first.image->width, h = first.image->height;
        ASSERT_EQ(twin.image->width, 2 * w);
        ASSERT_EQ(twin.image->height, 2 * h);
        // Channel c of both at the first picture's pixels, the twin's 2x2 blocks averaged.
        std::vector<double> a((size_t)w * h), b((size_t)w * h);
        auto soft = [w, h](const std::vector<double>& v, int x, int y) {
            double sum = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    sum +=
                        v[(size_t)std::clamp(y + dy, 0, h - 1) * w + std::clamp(x + dx, 0, w - 1)];
            return sum / 25;
        };
        double error2 = 0;
        for (int c = 0; c < 3; ++c) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    a[(size_t)y * w + x] = first.at(x, y)[c];
                    b[(size_t)y * w + x] =
                        (twin.at(2 * x, 2 * y)[c] + twin.at(2 * x + 1, 2 * y)[c] +
                         twin.at(2 * x, 2 * y + 1)[c] + twin.at(2 * x + 1, 2 * y + 1)[c]) /
                        4.0;
                }
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    double d = soft(a, x, y) - soft(b, x, y);
                    error2 += d * d;
                }
        }
        const double mse = std::max(error2 / (3.0 * w * h), 1e-9);
        EXPECT_GT(10 * std::log10(255.0 * 255.0 / mse), 22.0);
    }
    EXPECT_GT(twins, 0);
}

INSTANTIATE_TEST_SUITE_P(Content, CardLayout, ::testing::ValuesIn(visibleAreas),
                         [](const auto& param) {
                             std::string n = param.param.name;
                             return n.substr(0, n.find('.'));
                         });

// Textures the show repeats (GL_REPEAT: the clouds and every material) must meet
// themselves without a seam: the step across the wrap is no larger than a typical step
// between neighbouring pixels inside the picture.
TEST(RepeatedTextures, WrapWithoutSeams) {
    ShowArchive archive;
    ASSERT_TRUE(archive.ok());
    for (const char* name : {"cloud.jpg", "cloud2.jpg", "stone.jpg", "marble.png", "floor.jpg",
                             "wall.png", "metal.png", "wood.jpg", "glass.png", "lamp.png"}) {
        SCOPED_TRACE(name);
        DecodedPicture d = archive.decode(name);
        ASSERT_TRUE(d.image);
        int w = d.image->width, h = d.image->height;
        auto step = [&](int x0, int y0, int x1, int y1) {
            double s = 0;
            for (int c = 0; c < 3; ++c) s += std::abs(int(d.at(x0, y0)[c]) - int(d.at(x1, y1)[c]));
            return s;
        };
        double wrapX = 0, innerX = 0, wrapY = 0, innerY = 0;
        for (int y = 0; y < h; ++y) {
            wrapX += step(w - 1, y, 0, y);
            innerX += step(w / 2 - 1, y, w / 2, y) + step(w / 3 - 1, y, w / 3, y);
        }
        for (int x = 0; x < w; ++x) {
            wrapY += step(x, h - 1, x, 0);
            innerY += step(x, h / 2 - 1, x, h / 2) + step(x, h / 3 - 1, x, h / 3);
        }
        // innerX and innerY sum two columns (rows); the wrap sums one. A seam in the
        // middle of a pattern is several times the usual step; allow a generous margin.
        EXPECT_LE(wrapX, innerX * 1.5 + 2.0 * h) << "seam at the left/right edge";
        EXPECT_LE(wrapY, innerY * 1.5 + 2.0 * w) << "seam at the top/bottom edge";
    }
}

// ---- the card text file -------------------------------------------------------------------

struct TextFileCase {
    const char* label;
    const char* contents;
    bool ok;
    const char* errorPart;
};

void PrintTo(const TextFileCase& c, std::ostream* os) { *os << c.label; }

const TextFileCase textFiles[] = {
    {"good", "# comment\n\ngreet1: A | B\n  greet2 :  C  \n", true, ""},
    {"no_key", "just words\n", false, ":1:"},
    {"empty_key", "\n: words\n", false, ":2:"},
    {"twice", "greet1: A\ngreet1: B\n", false, "given twice"},
};

class CardTextFile : public ::testing::TestWithParam<TextFileCase> {};

TEST_P(CardTextFile, ReadsStrictly) {
    const TextFileCase& c = GetParam();
    fs::path path = fs::path(::testing::TempDir()) / (std::string("cards_") + c.label + ".txt");
    ASSERT_TRUE(writeFile(path.string(), std::string(c.contents)));
    CardTexts texts;
    std::string error;
    EXPECT_EQ(readCardTexts(path.string(), texts, error), c.ok) << error;
    if (c.ok) {
        EXPECT_EQ(texts.at("greet1"), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(texts.at("greet2"), (std::vector<std::string>{"C"}));
    } else {
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
    fs::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Content, CardTextFile, ::testing::ValuesIn(textFiles),
                         [](const auto& param) { return std::string(param.param.label); });

TEST(CardTextFile, MissingFileIsAnError) {
    CardTexts texts;
    std::string error;
    EXPECT_FALSE(readCardTexts("/nonexistent/cards.txt", texts, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(DrawPicture, RefusesWhatItCannotDraw) {
    CardTexts texts = cardTexts();
    Picture p;
    std::string error;
    EXPECT_FALSE(drawPicture("nothing.png", texts, p, error));
    CardTexts missing = texts;
    missing.erase("credits3");
    EXPECT_FALSE(drawPicture("credits3.png", missing, p, error));
    EXPECT_NE(error.find("credits3"), std::string::npos) << error;
    CardTexts short_ = texts;
    short_["intro2"] = {"only one line"};
    EXPECT_FALSE(drawPicture("intro2.png", short_, p, error));
    EXPECT_NE(error.find("intro2"), std::string::npos) << error;
}

// A name too long for its strip is made smaller, never cut off: the strip test above
// would catch a cut; here the ink must also reach neither side of the card.
TEST(DrawPicture, LongNamesShrinkInsteadOfClipping) {
    CardTexts texts = cardTexts();
    texts["greet4"] = {"An Exceedingly Long Name For A Group That Does Not Exist"};
    Picture p;
    std::string error;
    ASSERT_TRUE(drawPicture("greet4.png", texts, p, error)) << error;
    int minX = p.width, maxX = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.rgba[(size_t(y) * p.width + x) * 4 + 3])
                minX = std::min(minX, x), maxX = std::max(maxX, x);
    ASSERT_GE(maxX, 0);
    EXPECT_GT(minX, 0);
    EXPECT_LT(maxX, p.width - 1);
}

}  // namespace
