// Where the picture sits in outputs of every shape: the classic picture untouched, the band
// fitted whole, centred, its aspect kept, and the crop that holds the band alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "show/picture_layout.h"

TEST(PictureLayout, ClassicIsThePictureAsItAlwaysWas) {
    const PictureLayout l = layoutPicture(1024, 768, fitFixed);
    EXPECT_EQ(l.x, 0);
    EXPECT_EQ(l.y, 0);
    EXPECT_EQ(l.width, 1024);
    EXPECT_EQ(l.height, 768);
    EXPECT_EQ(l.bandFrom, 174);
    EXPECT_EQ(l.bandTo, 613);
    EXPECT_EQ(l.sceneSize, 1024);
    EXPECT_EQ(l.sceneFrom, 122);
    EXPECT_EQ(l.sceneTo, 709);
    // On a larger screen it is centred, at its own size.
    const PictureLayout big = layoutPicture(1440, 1080, fitFixed);
    EXPECT_EQ(big.x, 208);
    EXPECT_EQ(big.y, 156);
    EXPECT_EQ(big.width, 1024);
    EXPECT_EQ(big.bandFrom, 156 + 174);
}

TEST(PictureLayout, TheBandIsFittedWholeCentredAndNeverStretched) {
    const struct {
        int width, height;
    } outputs[] = {
        {1024, 768}, {1920, 1080}, {3840, 2160}, {1280, 1024}, {2560, 1080},
        {3000, 500}, {500, 3000},  {1920, 823},  {16, 16},     {7680, 4320},
    };
    for (const auto& o : outputs) {
        SCOPED_TRACE(std::to_string(o.width) + "x" + std::to_string(o.height));
        const PictureLayout l = layoutPicture(o.width, o.height, fitBand);
        const int band = l.bandTo - l.bandFrom;
        // Whole: inside the output, as wide as it or as high as it.
        EXPECT_GE(l.bandFrom, 0);
        EXPECT_LE(l.bandTo, o.height);
        EXPECT_GE(l.x, 0);
        EXPECT_LE(l.x + l.width, o.width);
        EXPECT_TRUE(l.width == o.width || band >= o.height - 1);
        // The classic picture's proportions, so the band keeps its aspect (within a row).
        EXPECT_NEAR(l.height, l.width * 0.75, 0.5);
        EXPECT_NEAR(band, l.width / bandAspect, 1.0);
        // Centred both ways, to within a pixel.
        EXPECT_LE(std::abs(l.x * 2 + l.width - o.width), 1);
        EXPECT_LE(std::abs(l.bandFrom + l.bandTo - o.height), 2);
        // At least one scene texel per band pixel across, and the rows the band reads.
        EXPECT_GE(l.sceneSize, l.width);
        EXPECT_LE(l.sceneFrom, (int)std::floor(0.1198 * l.sceneSize - 0.5));
        EXPECT_GE(l.sceneTo, (int)std::floor(0.6912 * l.sceneSize + 0.5) + 1);
        EXPECT_LE(l.sceneTo, l.sceneSize);
    }
    // 1920x1080: the band is 1920 wide and 822 rows high.
    const PictureLayout hd = layoutPicture(1920, 1080, fitBand);
    EXPECT_EQ(hd.width, 1920);
    EXPECT_EQ(hd.bandTo - hd.bandFrom, 822);
}

TEST(PictureLayout, TheCropHoldsTheBandAloneWithEvenSides) {
    const struct {
        int width, height, cropWidth, cropHeight;
    } cases[] = {
        {1920, 1080, 1920, 824}, {3840, 2160, 3840, 1646}, {1024, 768, 1024, 440},
        {3000, 500, 1166, 500},  {1001, 1000, 1000, 430},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        int w = 0, h = 0;
        bandCropSize(c.width, c.height, &w, &h);
        EXPECT_EQ(w, c.cropWidth);
        EXPECT_EQ(h, c.cropHeight);
        // The band fitted into the crop fills its width and all but a row of its height.
        const PictureLayout l = layoutPicture(w, h, fitBand);
        EXPECT_EQ(l.width, w);
        EXPECT_GE(l.bandTo - l.bandFrom, h - 2);
    }
}

// The sharp twins have twice the pixels a side: they are loaded where the band is more
// than half as wide again as the classic one, and never for the classic picture.
TEST(PictureLayout, SharpPicturesForBandsHalfAsWideAgainAsTheClassic) {
    const struct {
        int width, height;
        PictureFit fit;
        bool sharp;
    } cases[] = {
        {1024, 768, fitFixed, false}, {3840, 2160, fitFixed, false}, {1024, 768, fitBand, false},
        {1536, 1080, fitBand, false}, {1538, 1080, fitBand, true},   {1920, 1080, fitBand, true},
        {3840, 2160, fitBand, true},  {1920, 400, fitBand, false},  // the height limits the band
    };
    for (const auto& c : cases)
        EXPECT_EQ(wantsSharpPictures(layoutPicture(c.width, c.height, c.fit)), c.sharp)
            << c.width << "x" << c.height << (c.fit == fitFixed ? " fixed" : "");
}
