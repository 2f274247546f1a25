// picture_layout.cpp - the picture's place in an output of any size.
#include "show/picture_layout.h"

#include <algorithm>
#include <cmath>

// The texel rows of the classic scene texture that the compose pass reads: the centres of
// the band's rows fall on texel heights 122.69 .. 707.76, and the linear filter reads the
// rows around them.
static const int classicSceneFrom = 122, classicSceneTo = 709;

// Output rows whose centres lie between two heights measured from the output's bottom.
static void rowsBetween(double low, double high, int* from, int* to) {
    *from = (int)std::ceil(low - 0.5);
    *to = (int)std::floor(high - 0.5) + 1;
}

PictureLayout layoutPicture(int width, int height, PictureFit fit) {
    PictureLayout l;
    l.outputWidth = width;
    l.outputHeight = height;
    if (fit == fitFixed) {
        l.width = classicPictureWidth;
        l.height = classicPictureHeight;
        l.x = width > l.width ? (width - l.width) / 2 : 0;
        l.y = height > l.height ? (height - l.height) / 2 : 0;
    } else {
        // As wide as the output, unless the band would then be taller than it.
        const double bandHeight = classicBandTop - classicBandBottom;
        const int byHeight =
            (int)std::floor(height * (double)classicPictureWidth / bandHeight + 1e-9);
        l.width = std::max(1, std::min(width, byHeight));
        l.height = (int)std::lround(l.width * (double)classicPictureHeight / classicPictureWidth);
        l.x = (width - l.width) / 2;
        // The band's middle on the output's middle.
        const double middle = (classicBandBottom + classicBandTop) / 2 / classicPictureHeight;
        l.y = (int)std::lround(height / 2.0 - middle * l.height);
    }
    double bandLow, bandHigh;
    bandEdges(l, &bandLow, &bandHigh);
    rowsBetween(bandLow, bandHigh, &l.bandFrom, &l.bandTo);
    l.bandFrom = std::max(l.bandFrom, 0);
    l.bandTo = std::min(l.bandTo, height);
    // The compose quad spans the picture's width with the scene texture's: one texel a
    // pixel at the classic size, and so at every size.
    l.sceneSize = fit == fitFixed ? classicSceneSize : std::max(l.width, 1);
    if (l.sceneSize == classicSceneSize) {
        l.sceneFrom = classicSceneFrom;
        l.sceneTo = classicSceneTo;
    } else {
        // The same texel heights at this size, one more row each way for the filter.
        const double low = 122.69 / classicSceneSize, high = 707.76 / classicSceneSize;
        l.sceneFrom = std::max(0, (int)std::floor(low * l.sceneSize - 0.5) - 1);
        l.sceneTo = std::min(l.sceneSize, (int)std::floor(high * l.sceneSize + 0.5) + 2);
    }
    return l;
}

void bandEdges(const PictureLayout& l, double* low, double* high) {
    const double scale = (double)l.height / classicPictureHeight;
    *low = l.y + classicBandBottom * scale;
    *high = l.y + classicBandTop * scale;
}

void bandCropSize(int width, int height, int* cropWidth, int* cropHeight) {
    const PictureLayout l = layoutPicture(width, height, fitBand);
    *cropWidth = std::max(2, l.width & ~1);
    const int band = (int)std::ceil(*cropWidth / bandAspect - 1e-9);
    *cropHeight = std::max(2, (band + 1) & ~1);
}

bool wantsSharpPictures(const PictureLayout& layout) {
    return layout.width * 2 > classicPictureWidth * 3;
}
