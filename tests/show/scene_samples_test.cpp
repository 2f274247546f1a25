// The scene pass with more samples a pixel: how the samples are made up from what the
// driver offers, and, drawn on the real data, a small frame much nearer the same instant
// drawn four times as large and averaged down than the frame with one sample is, whether
// the samples come from multisampling or from drawing larger.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/offline.h"
#include "os/files.h"
#include "show/resources.h"
#include "show/scene_samples.h"
#include "show/surface_detail.h"

static const std::string dataDir =
    getenv("KV_DATA_DIR") && *getenv("KV_DATA_DIR") ? getenv("KV_DATA_DIR") : KV_DATA_DIR;

TEST(SceneSampling, MultisamplesFirstThenALargerSideForTheRest) {
    const struct {
        int wanted, driverMax;
        bool supersampling;
        int multisample, supersample, perPixel;
    } cases[] = {
        {1, 8, true, 0, 1, 1},    // one sample: as first drawn
        {4, 4, true, 4, 1, 4},    // llvmpipe
        {4, 8, false, 4, 1, 4},   // a GPU
        {16, 4, true, 4, 2, 16},  // a render on llvmpipe
        {16, 4, false, 4, 1, 4},  // the live show on llvmpipe: no larger side
        {8, 6, true, 4, 2, 16},   // a limit that is no power of two
        {4, 0, true, 0, 2, 4},    // softpipe: no multisampling at all
        {4, 1, true, 0, 2, 4},
        {16, 0, true, 0, 4, 16},
        {2, 0, true, 0, 2, 4},    // a larger side gives four
        {2, 0, false, 0, 1, 1},   // the live show on softpipe: as first drawn
        {16, 32, true, 16, 1, 16},
    };
    for (const auto& c : cases) {
        const SceneSampling s = planSceneSampling(c.wanted, c.driverMax, c.supersampling);
        EXPECT_EQ(s.multisample, c.multisample) << c.wanted << " of " << c.driverMax;
        EXPECT_EQ(s.supersample, c.supersample) << c.wanted << " of " << c.driverMax;
        EXPECT_EQ(samplesPerPixel(s), c.perPixel) << c.wanted << " of " << c.driverMax;
    }
}

namespace {

// A frame of the offline show at `seconds`, `width` x `height`, with `samples` samples a
// pixel; `driverSamples` >= 0 stands in for the driver's limit. `sharpSurfaces` false draws
// the repeating surfaces at the trilinear filter's own level. `smoothEdges` asks the
// compose pass to smooth the edges of a scene drawn with one sample, as the live show
// does (`smoothed`: whether it did). Empty when no show opens.
std::vector<unsigned char> frameAt(double seconds, int width, int height, int samples,
                                   int driverSamples = -1, int* drawnSamples = nullptr,
                                   bool sharpSurfaces = true, bool smoothEdges = false,
                                   bool* smoothed = nullptr) {
    std::unique_ptr<OfflineShow> show(new OfflineShow);
    setDataDirectory(dataDir.c_str());
    if (!openOffline(*show, offlineSettings(width, height, samples, ShowBehaviour()))) return {};
    if (driverSamples >= 0) show->setup.resources.compose.driverSamples = driverSamples;
    show->compose.sharpSurfaces = sharpSurfaces;
    show->compose.edgeSmoothing = smoothEdges;
    // The dust speck is placed by rand(): in the same place in every frame compared.
    srand(1);
    std::vector<unsigned char> rgb((size_t)width * height * 3);
    const bool drawn = drawShowFrameAt(*show, framesAt(seconds), rgb.data());
    if (drawnSamples) *drawnSamples = samplesPerPixel(show->setup.resources.sceneSamples.sampling);
    if (smoothed) *smoothed = show->setup.resources.compose.edgesSmoothed;
    closeOffline(*show);
    if (!drawn) return {};
    return rgb;
}

// `large` averaged down by `factor` each way.
std::vector<unsigned char> averagedDown(const std::vector<unsigned char>& large, int width,
                                        int height, int factor) {
    std::vector<unsigned char> small((size_t)width * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int j = 0; j < factor; ++j)
                    for (int i = 0; i < factor; ++i)
                        sum += large[((size_t)(y * factor + j) * width * factor + x * factor + i) * 3 + c];
                small[((size_t)y * width + x) * 3 + c] =
                    (unsigned char)((sum + factor * factor / 2) / (factor * factor));
            }
    return small;
}

double psnr(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = (double)a[i] - (double)b[i];
        squares += d * d;
    }
    return squares == 0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / (squares / a.size()));
}

}  // namespace

// Scene 4 at 41 s: the blobs, the flag's folds, the character card, the credits; no dust
// speck (it is placed by rand() every frame), so every draw of the instant is the same.
TEST(SharperFrames, MoreSamplesComeNearerTheLargeFrameAveragedDown) {
    const int width = 536, height = 270, factor = 4;
    const double at = 41.0;
    std::vector<unsigned char> large = frameAt(at, width * factor, height * factor, 1);
    if (large.empty()) GTEST_SKIP() << "no hidden GL window or no data.avfs in " << dataDir;
    const std::vector<unsigned char> reference = averagedDown(large, width, height, factor);

    int drawn = 0;
    const double one = psnr(frameAt(at, width, height, 1, -1, &drawn), reference);
    EXPECT_EQ(drawn, 1);
    const double multisampled = psnr(frameAt(at, width, height, 4, -1, &drawn), reference);
    EXPECT_EQ(drawn, 4) << "the driver offers no 4x multisampling";
    // Where the driver has none (softpipe), a render draws the scene twice as large.
    const double supersampled = psnr(frameAt(at, width, height, 4, 0, &drawn), reference);
    EXPECT_EQ(drawn, 4);
    const double both = psnr(frameAt(at, width, height, 16, -1, &drawn), reference);
    EXPECT_EQ(drawn, 16);
    printf("PSNR against the %dx%d frame averaged down: 1 sample %.2f dB, 4 multisampled "
           "%.2f, 4 supersampled %.2f, 16 %.2f\n",
           width * factor, height * factor, one, multisampled, supersampled, both);
    EXPECT_GT(multisampled, one + 2.0);
    EXPECT_GT(supersampled, one + 2.0);
    EXPECT_GT(both, multisampled + 1.0);
}

TEST(SurfaceDetail, FinerLevelsOnlyInMultisampledRenders) {
    SceneSampling one, multisampled, larger, supersampled;
    multisampled.multisample = 4;
    larger.multisample = 4;
    larger.supersample = 2;
    supersampled.supersample = 2;
    const struct {
        SceneSampling sampling;
        bool render;
        float bias;
    } cases[] = {
        {one, true, 0.0f},            // one sample: as first drawn
        {multisampled, true, -1.0f},  // a render on llvmpipe with 4
        {multisampled, false, 0.0f},  // the live show keeps its look
        {larger, true, -1.0f},        // the 16 of a render on llvmpipe
        {supersampled, true, -1.0f},  // softpipe
        {larger, false, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(surfaceBiasFor(c.sampling, c.render), c.bias)
            << c.sampling.multisample << "x at " << c.sampling.supersample << "x the side, "
            << (c.render ? "render" : "live");
}

// The temple at 6 s, multisampled: the frame whose surfaces are read a level finer comes
// nearer the same instant drawn four times as large and averaged down (16 samples a pixel,
// every texture read at its own finer level) than the frame read at the filter's level.
TEST(SharperFrames, MultisampledSurfacesAtAFinerLevelComeNearerTheLargeFrame) {
    const int width = 536, height = 270, factor = 4;
    const double at = 6.0;
    std::vector<unsigned char> large = frameAt(at, width * factor, height * factor, 1);
    if (large.empty()) GTEST_SKIP() << "no hidden GL window or no data.avfs in " << dataDir;
    const std::vector<unsigned char> reference = averagedDown(large, width, height, factor);
    int drawn = 0;
    const double plain = psnr(frameAt(at, width, height, 4, -1, &drawn, false), reference);
    EXPECT_EQ(drawn, 4) << "the driver offers no 4x multisampling";
    const double sharp = psnr(frameAt(at, width, height, 4, -1, &drawn, true), reference);
    printf("PSNR against the %dx%d temple averaged down: 4 samples at the filter's level "
           "%.2f dB, a level finer %.2f\n",
           width * factor, height * factor, plain, sharp);
    EXPECT_GT(sharp, plain + 1.0);
}

// With one sample a pixel, the live show's edge smoothing brings the frame nearer the same
// instant drawn four times as large and averaged down; with more samples it is left out.
TEST(SharperFrames, SmoothedEdgesComeNearerTheLargeFrameAveragedDown) {
    const int width = 536, height = 270, factor = 4;
    const double at = 41.0;
    std::vector<unsigned char> large = frameAt(at, width * factor, height * factor, 1);
    if (large.empty()) GTEST_SKIP() << "no hidden GL window or no data.avfs in " << dataDir;
    const std::vector<unsigned char> reference = averagedDown(large, width, height, factor);

    bool smoothed = true;
    const double one =
        psnr(frameAt(at, width, height, 1, -1, nullptr, true, false, &smoothed), reference);
    EXPECT_FALSE(smoothed);
    const double edges =
        psnr(frameAt(at, width, height, 1, -1, nullptr, true, true, &smoothed), reference);
    EXPECT_TRUE(smoothed);
    int drawn = 0;
    frameAt(at, width, height, 4, -1, &drawn, true, true, &smoothed);
    EXPECT_EQ(drawn, 4);
    EXPECT_FALSE(smoothed);
    printf(
        "PSNR against the %dx%d frame averaged down: 1 sample %.2f dB, with its edges "
        "smoothed %.2f\n",
        width * factor, height * factor, one, edges);
    // Smoothing along the edges gains a tenth of a dB here (30.27 to 30.37 on Mesa 22.3,
    // every part of the frame alike); smoothing across them, a blur, loses a quarter.
    EXPECT_GT(edges, one + 0.05);
}
