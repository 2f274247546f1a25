// One metaball rebuild, side by side: the show's marching cubes (field only inside the balls'
// boxes, stale stamps instead of clearing, one cached vertex per crossed grid edge, point
// normals on demand) against a straightforward one that evaluates all six balls at every
// grid point, differences every point and computes each cell's vertices afresh.
//
//   bench_metaballs [--benchmark_filter=...]
//
// Both run over the same 64 clock values of the show's motion and send their vertices to a
// counting sink (no GL), so the figures are the geometry work alone.
//
// Then what a frame of scene 4 spends on its blobs, both passes (the shadow and the lit
// blobs) as the scene draws them: the classic grid, and the smooth surface for a scene
// texture as wide as a 1024-pixel band (a window) and a 1920-pixel one (full screen, a
// 1080p render), each frame at a new clock value as in the show.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "scenes/metaballs.h"
#include "scenes/scenes.h"
#include "scenes/smooth_blobs.h"

namespace {

volatile float sinkTotal;
size_t sinkVertices;
void countingSink(const float normal[3], const float position[3]) {
    sinkTotal = sinkTotal + normal[0] + position[0];
    ++sinkVertices;
}

const int clockValues = 64;
float clockAt(int n) { return 97.0f * n; }

// The six balls as the show places them at each clock value.
// The show's grid, made once, counting rather than drawing.
MetaballGrid* showGrid() {
    static MetaballGrid* grid = createShowBlobs();
    if (grid) grid->vertexSink = countingSink;
    return grid;
}

std::vector<std::vector<Metaball>> showBalls() {
    MetaballGrid* grid = showGrid();
    std::vector<std::vector<Metaball>> out;
    for (int n = 0; n < clockValues; ++n) {
        drawBlobs(grid, clockAt(n));
        out.emplace_back(grid->balls, grid->balls + grid->ballCount);
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// The straightforward reference.

struct Reference {
    int n = 22;
    float size = 20.0f, threshold = 1.0f;
    std::vector<float> position, value, normal;

    Reference() {
        size_t count = size_t(n) * n * n;
        position.resize(3 * count);
        value.resize(count);
        normal.resize(3 * count);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    float* p = &position[3 * index(i, j, k)];
                    p[0] = float(i) * size / float(n) - size / 2;
                    p[1] = float(j) * size / float(n) - size / 2;
                    p[2] = float(k) * size / float(n) - size / 2;
                }
    }
    size_t index(int i, int j, int k) const { return (size_t(k) * n + j) * n + i; }

    void rebuild(std::vector<Metaball> balls) {
        for (Metaball& b : balls) b.invRadiusSquared = 1.0f / (b.radius * b.radius);
        const size_t count = value.size();
        for (size_t p = 0; p < count; ++p) {
            float v = 0;
            for (const Metaball& b : balls)
                v += ballField(&b, position[3 * p], position[3 * p + 1], position[3 * p + 2]);
            value[p] = v;
        }
        const size_t step[3] = {1, size_t(n), size_t(n) * n};
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    size_t p = index(i, j, k);
                    const int at[3] = {i, j, k};
                    float d[3];
                    for (int a = 0; a < 3; ++a)
                        d[a] = at[a] + 1 < n ? value[p] - value[p + step[a]]
                                             : value[p - step[a]] - value[p];
                    float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                    float s = len > 0 ? 1.0f / len : 0.0f;
                    for (int a = 0; a < 3; ++a) normal[3 * p + a] = d[a] * s;
                }
        for (int k = 0; k + 1 < n; ++k)
            for (int j = 0; j + 1 < n; ++j)
                for (int i = 0; i + 1 < n; ++i) cell(i, j, k);
    }

    void cell(int i, int j, int k) {
        size_t corner[8];
        int config = 0;
        for (int c = 0; c < 8; ++c) {
            corner[c] =
                index(i + cornerOffset[c][0], j + cornerOffset[c][1], k + cornerOffset[c][2]);
            if (value[corner[c]] >= threshold) config |= 1 << c;
        }
        if (config == 0 || config == 255) return;
        float vertex[12][3], vnormal[12][3];
        for (const uint8_t* e = crossedEdges[config]; *e != 255; ++e) {
            size_t a = corner[edgeStart[*e]], b = corner[edgeEnd[*e]];
            float mu = (threshold - value[a]) / (value[b] - value[a]);
            for (int c = 0; c < 3; ++c) {
                vertex[*e][c] =
                    position[3 * a + c] + mu * (position[3 * b + c] - position[3 * a + c]);
                vnormal[*e][c] = normal[3 * a + c] + mu * (normal[3 * b + c] - normal[3 * a + c]);
            }
        }
        for (const uint8_t* t = triangleTable[config]; *t != 255; ++t)
            countingSink(vnormal[*t], vertex[*t]);
    }
};

const double cellsPerRebuild = 21.0 * 21.0 * 21.0;

void report(benchmark::State& state, size_t vertices) {
    state.counters["cells/s"] = benchmark::Counter(cellsPerRebuild * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    state.counters["triangles/rebuild"] = double(vertices) / 3.0 / double(state.iterations());
}

void BM_ShowRebuild(benchmark::State& state) {
    showBalls();
    MetaballGrid* grid = showGrid();
    sinkVertices = 0;
    int n = 0;
    for (auto _ : state) {
        const float clock = clockAt(n);
        n = (n + 1) % clockValues;
        drawBlobs(grid, clock);
    }
    report(state, sinkVertices);
}
BENCHMARK(BM_ShowRebuild);

void BM_WholeFieldRebuild(benchmark::State& state) {
    auto balls = showBalls();
    Reference reference;
    sinkVertices = 0;
    int n = 0;
    for (auto _ : state) {
        reference.rebuild(balls[n]);
        n = (n + 1) % clockValues;
    }
    report(state, sinkVertices);
}
BENCHMARK(BM_WholeFieldRebuild);

// Scene 4's two passes of the blobs at one clock value: the classic grid drawn twice.
void BM_ClassicFrame(benchmark::State& state) {
    MetaballGrid* grid = showGrid();
    sinkVertices = 0;
    int n = 0;
    for (auto _ : state) {
        const float clock = 2.0f + n * (5.0f / 6.0f);
        n = (n + 1) % clockValues;
        drawBlobs(grid, clock);
        drawBlobs(grid, clock);
    }
    state.counters["triangles/frame"] = double(sinkVertices) / 3.0 / double(state.iterations());
}
BENCHMARK(BM_ClassicFrame);

// The same two passes of the smooth surface, for a scene texture of `side` texels (the
// first argument), its silhouette cut to a few pixels (renders: the second argument 0) or
// where it strays from the surface by more than that many hundredths of a pixel (the live
// show).
void BM_SmoothFrame(benchmark::State& state) {
    const int side = (int)state.range(0);
    SmoothBlobs blobs;
    blobs.vertexSink = countingSink;
    BlobView shadow = blobPassView(blobShadowOffset, true, blobShadowScale, side, sceneLensDegrees);
    BlobView lit = blobPassView(blobLitOffset, false, 1.0f, side, sceneLensDegrees);
    shadow.strayPixels = lit.strayPixels = (float)state.range(1) / 100.0f;
    // The grid for this side made before the clock starts, as the show makes it once.
    drawSmoothBlobs(&blobs, 1.0f, side, lit);
    sinkVertices = 0;
    int n = 0;
    for (auto _ : state) {
        // 60 frames a second: the clock moves 5/6 of a 20 ms tick a frame.
        const float clock = 2.0f + n * (5.0f / 6.0f);
        n = (n + 1) % clockValues;
        drawSmoothBlobs(&blobs, clock, side, shadow);
        drawSmoothBlobs(&blobs, clock, side, lit);
    }
    state.counters["triangles/frame"] = double(sinkVertices) / 3.0 / double(state.iterations());
    releaseSmoothBlobs(&blobs);
}
BENCHMARK(BM_SmoothFrame)
    ->Args({1024, 0})
    ->Args({1920, 0})
    ->Args({1024, 50})
    ->Args({1920, 50})
    ->Args({1024, 25})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
