// picture_layout.h - where the picture sits in an output of any size: the one definition of
// the classic 1024x768 picture, and the band between its letterbox bars fitted whole into
// any other size, centred, never stretched. Plain arithmetic, no GL: any thread.
#pragma once

// The classic picture, which every other size is measured against: the scene drawn into a
// 1024x1024 square, composed on a 1024x768 screen whose bars leave a band between rows
// 174.25 and 612.82, bottom-up (where the bars' edges fall under the 80 degree lens).
static const int classicPictureWidth = 1024, classicPictureHeight = 768;
static const int classicSceneSize = 1024;  // texels a side of the classic scene texture
static const double classicBandBottom = 174.25, classicBandTop = 612.82;  // rows of 768
// Width over height of the band: about 2.335.
static const double bandAspect = classicPictureWidth / (classicBandTop - classicBandBottom);

struct PictureLayout {
    int outputWidth = 0, outputHeight = 0;  // pixels
    // The classic picture's frame scaled so that its band fits the output whole: the
    // viewport of the compose pass, the film look and the bars. It may reach past the
    // output's top and bottom, where only bars would be.
    int x = 0, y = 0, width = 0, height = 0;
    // The output rows whose centres lie in the band, bottom-up: [bandFrom, bandTo).
    int bandFrom = 0, bandTo = 0;
    // The scene texture's side, at least one texel per band pixel across, and the texel
    // rows of it that the compose pass reads: [sceneFrom, sceneTo).
    int sceneSize = 0;
    int sceneFrom = 0, sceneTo = 0;
};

// How the picture sits in an output.
enum PictureFit {
    fitBand,   // the band fitted whole into the output, centred, never stretched
    fitFixed,  // the 1024x768 picture as it always was, at the origin of an output of its
               // size or centred in a larger one
};

PictureLayout layoutPicture(int width, int height, PictureFit fit);
// The band's lower and upper edges in output pixels from the bottom, which bandFrom and
// bandTo round to whole rows.
void bandEdges(const PictureLayout& layout, double* low, double* high);
// Whether the pictures a large screen magnifies should be loaded as their sharp twins
// (twice the pixels a side): when the band is more than half as wide again as the classic
// one. Narrower, a twin would be minified by more than the linear filter averages whole;
// the classic picture always keeps its own pictures.
bool wantsSharpPictures(const PictureLayout& layout);
// --crop band: the output size that holds the band fitted into width x height and nothing
// else, both sides even (video encoders need that).
void bandCropSize(int width, int height, int* cropWidth, int* cropHeight);
