// The blobs as smooth as the picture is large: every corner on the true surface with its
// normal, and at 2160p no straight piece of the silhouette longer than a few pixels, where
// the classic grid's are tens of pixels long. Corners are collected through the vertex
// sink: no GL context.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "scenes/metaballs.h"
#include "scenes/smooth_blobs.h"

namespace {

struct Corner {
    float normal[3];
    float position[3];
};
std::vector<Corner> corners;
void collect(const float normal[3], const float position[3]) {
    corners.push_back({{normal[0], normal[1], normal[2]}, {position[0], position[1], position[2]}});
}

const double pi = 3.14159265358979323846;
// The lit pass's place in the scene (scene 4 moves the blobs there) and the scene lens.
const float litOffset[3] = {8.0f, -3.0f, -15.0f};
const double lensScale = 1.0 / std::tan(95.0 / 2.0 * pi / 180.0);

BlobView litView(int side) {
    BlobView view;
    for (int c = 0; c < 3; ++c) view.eye[c] = -litOffset[c];
    view.pixelsPerUnit = (float)(0.5 * side * lensScale);
    return view;
}

float fieldAt(const MetaballGrid* grid, const float p[3]) {
    float f = 0.0f;
    for (int b = 0; b < grid->ballCount; ++b) f += ballField(&grid->balls[b], p[0], p[1], p[2]);
    return f;
}

// Where a corner lands in a scene texture `side` texels a side, in pixels.
void onScreen(const float p[3], int side, double* x, double* y) {
    const double ex = p[0] + litOffset[0], ey = p[1] + litOffset[1], ez = p[2] + litOffset[2];
    *x = lensScale / (4.0 / 3.0) * ex / -ez * side / 2.0;
    *y = lensScale * ey / -ez * side / 2.0;
}

// Whether a corner's normal faces the eye.
bool facesEye(const Corner& c) {
    double d = 0;
    for (int k = 0; k < 3; ++k) d += c.normal[k] * (c.position[k] + litOffset[k]);
    return d < 0;
}

// The longest triangle edge on screen whose two ends face different ways: a straight piece
// of the silhouette. `count`: how many such edges.
double longestSilhouettePiece(int side, int* count) {
    double longest = 0;
    *count = 0;
    for (size_t t = 0; t + 3 <= corners.size(); t += 3)
        for (int e = 0; e < 3; ++e) {
            const Corner& a = corners[t + e];
            const Corner& b = corners[t + (e + 1) % 3];
            if (facesEye(a) == facesEye(b)) continue;
            double ax, ay, bx, by;
            onScreen(a.position, side, &ax, &ay);
            onScreen(b.position, side, &bx, &by);
            longest = std::max(longest, std::hypot(bx - ax, by - ay));
            ++*count;
        }
    return longest;
}

class SmoothBlobsTest : public testing::TestWithParam<float> {
protected:
    SmoothBlobs blobs;
    void SetUp() override {
        corners.clear();
        blobs.vertexSink = collect;
    }
    void TearDown() override { releaseSmoothBlobs(&blobs); }
};

TEST(SmoothBlobDetail, GrowsWithThePictureUpToFourTimes) {
    const struct {
        int side, detail;
    } cases[] = {{16, 1}, {480, 1}, {1024, 1}, {1535, 1}, {1536, 2}, {1920, 2}, {2560, 3},
                 {3840, 4}, {7680, 4}};
    for (const auto& c : cases) EXPECT_EQ(blobDetailFor(c.side), c.detail) << c.side;
}

TEST_P(SmoothBlobsTest, CornersLieOnTheSurfaceWithOutwardNormals) {
    drawSmoothBlobs(&blobs, GetParam(), 1920, litView(1920));
    ASSERT_NE(blobs.grid, nullptr);
    EXPECT_EQ(blobs.grid->pointsX, 44);
    ASSERT_GT(corners.size(), 3000u);
    EXPECT_EQ((long)corners.size(), 3 * blobs.trianglesDrawn);
    for (const Corner& c : corners) {
        ASSERT_NEAR(fieldAt(blobs.grid, c.position), 1.0f, 1e-3f);
        const float n = std::sqrt(c.normal[0] * c.normal[0] + c.normal[1] * c.normal[1] +
                                  c.normal[2] * c.normal[2]);
        ASSERT_NEAR(n, 1.0f, 1e-4f);
        float out[3];
        for (int k = 0; k < 3; ++k) out[k] = c.position[k] + 0.05f * c.normal[k];
        ASSERT_LT(fieldAt(blobs.grid, out), 1.0f);
    }
}

TEST_P(SmoothBlobsTest, SilhouettePiecesAreAFewPixelsLongAt2160p) {
    const int side = 3840;  // the scene texture of a 3840x2160 picture
    drawSmoothBlobs(&blobs, GetParam(), side, litView(side));
    int pieces = 0;
    const double longest = longestSilhouettePiece(side, &pieces);
    EXPECT_GT(pieces, 500);
    printf("clock %g: %ld triangles, %d silhouette pieces, the longest %.2f pixels\n",
           GetParam(), blobs.trianglesDrawn, pieces, longest);
    EXPECT_LE(longest, 4.0);

    // The classic grid, seen the same way, shows polygons.
    MetaballGrid* classic = createShowBlobs();
    ASSERT_NE(classic, nullptr);
    corners.clear();
    classic->vertexSink = collect;
    drawBlobs(classic, GetParam());
    EXPECT_GT(longestSilhouettePiece(side, &pieces), 40.0);
    destroyMetaballGrid(classic);
}

// Both passes of a frame share one polygonisation; a new clock makes a new one.
TEST_P(SmoothBlobsTest, TheSecondPassAtTheSameClockDrawsTheSameSurface) {
    drawSmoothBlobs(&blobs, GetParam(), 1024, litView(1024));
    const std::vector<Corner> first = corners;
    corners.clear();
    drawSmoothBlobs(&blobs, GetParam(), 1024, litView(1024));
    ASSERT_EQ(corners.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(0, memcmp(&corners[i], &first[i], sizeof(Corner))) << i;
    corners.clear();
    drawSmoothBlobs(&blobs, GetParam() + 40.0f, 1024, litView(1024));
    EXPECT_FALSE(corners.size() == first.size() &&
                 !memcmp(corners.data(), first.data(), first.size() * sizeof(Corner)));
}

// How far, in pixels of a scene texture `side` texels a side, the straight pieces across
// the silhouette of the triangles collected stray from the surface at their middles.
double widestSilhouetteStray(const MetaballGrid* grid, int side) {
    double widest = 0;
    for (size_t t = 0; t + 3 <= corners.size(); t += 3)
        for (int e = 0; e < 3; ++e) {
            const Corner& a = corners[t + e];
            const Corner& b = corners[t + (e + 1) % 3];
            if (facesEye(a) == facesEye(b)) continue;
            SurfacePoint m;
            for (int k = 0; k < 3; ++k) {
                m.position[k] = 0.5f * (a.position[k] + b.position[k]);
                m.normal[k] = 0.5f * (a.normal[k] + b.normal[k]);
            }
            const SurfacePoint chord = m;
            if (!projectOntoBlobs(grid, &m)) continue;
            double cx, cy, sx, sy;
            onScreen(chord.position, side, &cx, &cy);
            onScreen(m.position, side, &sx, &sy);
            widest = std::max(widest, std::hypot(sx - cx, sy - cy));
        }
    return widest;
}

// The live show's blobs in a 1024-pixel window: the silhouette cut only where it would
// stray from the surface by more than half a pixel, a fraction of the triangles of the
// render's cut, and still far closer to the surface than the classic grid.
TEST_P(SmoothBlobsTest, TheLiveSilhouetteStraysUnderAPixelWithFarFewerTriangles) {
    const int side = 1024;
    drawSmoothBlobs(&blobs, GetParam(), side, litView(side));
    const long exact = blobs.trianglesDrawn;
    corners.clear();
    BlobView live = litView(side);
    live.strayPixels = liveBlobStrayPixels;
    drawSmoothBlobs(&blobs, GetParam(), side, live);
    const long cut = blobs.trianglesDrawn;
    ASSERT_GT(cut, 0);
    const double stray = widestSilhouetteStray(blobs.grid, side);
    printf(
        "clock %g: %ld triangles where the render's cut draws %ld; the silhouette strays "
        "%.2f pixels at most\n",
        GetParam(), cut, exact, stray);
    EXPECT_LT(cut * 2, exact);
    EXPECT_LT(stray, 1.0);

    // The classic grid, seen the same way, strays by pixels.
    MetaballGrid* classic = createShowBlobs();
    ASSERT_NE(classic, nullptr);
    corners.clear();
    classic->vertexSink = collect;
    drawBlobs(classic, GetParam());
    EXPECT_GT(widestSilhouetteStray(classic, side), 2.0);
    destroyMetaballGrid(classic);
}

INSTANTIATE_TEST_SUITE_P(Clocks, SmoothBlobsTest, testing::Values(0.0f, 321.0f, 1250.0f));

// The two triangles on an edge must cut it alike, or cracks open between them.
TEST(SmoothBlobEdges, TheNeedIsTheSameFromEitherEndAndGreaterAtTheSilhouette) {
    const BlobView view = litView(3840);
    // A short edge facing the eye, and one across the silhouette.
    SurfacePoint a = {{0.0f, 0.0f, 2.0f}, {0.0f, 0.0f, 1.0f}};
    SurfacePoint b = {{0.15f, 0.0f, 2.0f}, {0.0f, 0.0f, 1.0f}};
    SurfacePoint c = {{1.0f, 0.0f, 0.0f}, {0.6f, 0.0f, -0.8f}};
    SurfacePoint d = {{1.0f, 0.2f, 0.0f}, {0.6f, 0.0f, 0.8f}};
    EXPECT_EQ(blobEdgeNeed(a, b, view), blobEdgeNeed(b, a, view));
    EXPECT_EQ(blobEdgeNeed(c, d, view), blobEdgeNeed(d, c, view));
    EXPECT_LT(blobEdgeNeed(a, b, view), 1.0f);  // 20 pixels, 24 allowed facing the eye
    EXPECT_GT(blobEdgeNeed(c, d, view), 5.0f);  // 23 pixels, 3 allowed
    BlobView flat = view;
    flat.flattened = true;
    flat.pixelsPerUnit = 100.0f;
    EXPECT_EQ(blobEdgeNeed(c, d, flat), blobEdgeNeed(d, c, flat));
    EXPECT_NEAR(blobEdgeNeed(c, d, flat), 20.0f / 3.0f, 1e-4f);  // 20 pixels across the outline
}

// Every edge of the refined mesh is shared by exactly two of its triangles, once each way:
// no crack, no T-junction; for the render's cut (stray 0) and the live show's, in
// perspective and flattened.
class SmoothBlobClosure : public testing::TestWithParam<std::tuple<float, bool>> {};

TEST_P(SmoothBlobClosure, TheRefinedSurfaceIsClosed) {
    SmoothBlobs blobs;
    corners.clear();
    blobs.vertexSink = collect;
    // The render's cut at 2160p, the live show's in a window.
    const int side = std::get<0>(GetParam()) > 0.0f ? 1024 : 3840;
    BlobView view = litView(side);
    view.strayPixels = std::get<0>(GetParam());
    if (std::get<1>(GetParam())) {
        view.flattened = true;
        view.pixelsPerUnit *= 0.09f;
    }
    drawSmoothBlobs(&blobs, 321.0f, side, view);
    typedef std::array<float, 3> Point;
    std::map<std::pair<Point, Point>, int> edges;
    auto at = [](const Corner& c) { return Point{c.position[0], c.position[1], c.position[2]}; };
    for (size_t t = 0; t + 3 <= corners.size(); t += 3)
        for (int e = 0; e < 3; ++e) ++edges[{at(corners[t + e]), at(corners[t + (e + 1) % 3])}];
    size_t open = 0;
    for (const auto& edge : edges)
        if (edge.first.first != edge.first.second &&
            edges.count({edge.first.second, edge.first.first}) != 1)
            ++open;
    EXPECT_EQ(open, 0u) << "of " << edges.size() << " edges";
    releaseSmoothBlobs(&blobs);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Cuts, SmoothBlobClosure,
                         testing::Combine(testing::Values(0.0f, liveBlobStrayPixels),
                                          testing::Bool()));
