// Metaballs: the derived tables, the field and its boxes, the stamps, the edge cache and the
// surface the show's six balls make. Triangles are collected through the vertex sink, so no
// GL context is needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "gl/gl.h"
#include "scenes/metaballs.h"
#include "support/gl_context.h"

namespace {

struct Vertex {
    float normal[3];
    float position[3];
    const float* slot;  // where the position came from: an edge-cache entry
};
std::vector<Vertex> collected;
void collect(const float normal[3], const float position[3]) {
    collected.push_back(
        {{normal[0], normal[1], normal[2]}, {position[0], position[1], position[2]}, position});
}

// The show's grid, made once for the binary.
MetaballGrid* showGrid() {
    static MetaballGrid* grid = createShowBlobs();
    return grid;
}

// A grid that sends its vertices to the collector.
MetaballGrid* collecting(MetaballGrid* grid) {
    if (grid) grid->vertexSink = collect;
    return grid;
}

// Installs the collector on the show's grid for one test and restores GL emission
// afterwards; the grids a test makes get it through collecting().
class Collecting : public testing::Test {
protected:
    void SetUp() override {
        collected.clear();
        collecting(showGrid());
    }
    void TearDown() override {
        if (showGrid()) showGrid()->vertexSink = nullptr;
    }
};

std::vector<int> row(const uint8_t* entries) {
    std::vector<int> out;
    for (; *entries != 255; ++entries) out.push_back(*entries);
    return out;
}

// ---- Tables -----------------------------------------------------------------------------

TEST(Tables, RowsDerivedFromThePublishedTable) {
    EXPECT_EQ(row(triangleTable[1]), (std::vector<int>{0, 3, 8}));
    EXPECT_EQ(row(triangleTable[254]), (std::vector<int>{0, 8, 3}));
    EXPECT_EQ(row(triangleTable[4]), (std::vector<int>{1, 11, 2}));
    // Published rows 2 and 3 (0 1 9; 1 8 3 9 8 1) with the second and third edges exchanged.
    EXPECT_EQ(row(triangleTable[2]), (std::vector<int>{0, 9, 1}));
    EXPECT_EQ(row(triangleTable[3]), (std::vector<int>{1, 3, 8, 9, 1, 8}));
    EXPECT_TRUE(row(triangleTable[0]).empty());
    EXPECT_TRUE(row(triangleTable[255]).empty());
    EXPECT_EQ(row(crossedEdges[1]), (std::vector<int>{0, 3, 8}));
    EXPECT_EQ(edgeStart[10], 3);
    EXPECT_EQ(edgeEnd[10], 7);
    EXPECT_EQ(edgeStart[11], 2);
    EXPECT_EQ(edgeEnd[11], 6);
}

// Every row, checked against the cube itself: a triangle uses only crossed edges, every
// crossed edge is used, the triangles of a row close up inside the cell (their open edges
// lie on cube faces), and each triangle faces from its inside corners to its outside ones.
TEST(Tables, EveryConfigurationIsConsistentWithTheCube) {
    auto corner = [](int c) {
        return std::array<float, 3>{float(cornerOffset[c][0]), float(cornerOffset[c][1]),
                                    float(cornerOffset[c][2])};
    };
    for (int config = 1; config < 255; ++config) {
        std::set<int> crossed;
        for (int e = 0; e < 12; ++e)
            if (((config >> edgeStart[e]) & 1) != ((config >> edgeEnd[e]) & 1)) crossed.insert(e);
        std::vector<int> listed = row(crossedEdges[config]);
        EXPECT_EQ(std::set<int>(listed.begin(), listed.end()), crossed) << config;
        EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end())) << config;

        std::vector<int> tri = row(triangleTable[config]);
        ASSERT_EQ(tri.size() % 3, 0u) << config;
        ASSERT_LE(tri.size(), 15u) << config;
        std::set<int> used(tri.begin(), tri.end());
        EXPECT_EQ(used, crossed) << config;

        std::map<std::pair<int, int>, int> directed;
        for (size_t t = 0; t < tri.size(); t += 3) {
            std::array<float, 3> mid[3], in{}, out{};
            for (int k = 0; k < 3; ++k) {
                int e = tri[t + k];
                auto a = corner(edgeStart[e]), b = corner(edgeEnd[e]);
                bool aInside = (config >> edgeStart[e]) & 1;
                for (int c = 0; c < 3; ++c) {
                    mid[k][c] = (a[c] + b[c]) / 2;
                    in[c] += (aInside ? a[c] : b[c]) / 3;
                    out[c] += (aInside ? b[c] : a[c]) / 3;
                }
                directed[{tri[t + k], tri[t + (k + 1) % 3]}]++;
            }
            float u[3], w[3];
            for (int c = 0; c < 3; ++c) u[c] = mid[1][c] - mid[0][c], w[c] = mid[2][c] - mid[0][c];
            float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                          u[0] * w[1] - u[1] * w[0]};
            float facing =
                n[0] * (out[0] - in[0]) + n[1] * (out[1] - in[1]) + n[2] * (out[2] - in[2]);
            EXPECT_GT(facing, 0.0f) << "configuration " << config << " triangle " << t / 3;
        }
        // Inside the cell an edge between two vertices is shared by two triangles in opposite
        // directions; an edge met once must run along a face of the cube (its two grid edges
        // share a face).
        for (const auto& [edge, count] : directed) {
            EXPECT_EQ(count, 1) << config;
            if (directed.count({edge.second, edge.first})) continue;
            std::set<int> cornersA = {edgeStart[edge.first], edgeEnd[edge.first]};
            std::set<int> cornersB = {edgeStart[edge.second], edgeEnd[edge.second]};
            bool sameFace = false;
            for (int axis = 0; axis < 3 && !sameFace; ++axis)
                for (int side = 0; side < 2 && !sameFace; ++side) {
                    bool all = true;
                    for (int c : cornersA) all &= cornerOffset[c][axis] == side;
                    for (int c : cornersB) all &= cornerOffset[c][axis] == side;
                    sameFace = all;
                }
            EXPECT_TRUE(sameFace) << "configuration " << config << " open edge " << edge.first
                                  << "-" << edge.second << " cuts through the cell";
        }
    }
}

// ---- Grid and field ---------------------------------------------------------------------

TEST(Grid, CreationLayout) {
    MetaballGrid* g = createMetaballGrid(22, 22, 22, 20.0f, 20.0f, 20.0f, 6);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->sizeX, 20);
    EXPECT_EQ(g->frameStamp, 0);
    EXPECT_EQ(g->ballCount, 6);
    const GridPoint& first = g->points[0];
    const GridPoint& last = g->points[22 * 22 * 22 - 1];
    EXPECT_EQ(first.position[0], -10.0f);
    EXPECT_NEAR(last.position[2], 9.090909f, 1e-5f);
    const GridPoint& p = g->points[(3 * 22 + 2) * 22 + 1];  // (1, 2, 3)
    EXPECT_NEAR(p.position[0], 1 * 20.0f / 22 - 10, 1e-6f);
    EXPECT_NEAR(p.position[1], 2 * 20.0f / 22 - 10, 1e-6f);
    EXPECT_NEAR(p.position[2], 3 * 20.0f / 22 - 10, 1e-6f);
    EXPECT_EQ(p.valueStamp, -1);
    EXPECT_EQ(g->edgeVertices[3 * 22 * 22 * 22 - 1].stamp, -1);
    EXPECT_EQ(g->balls[5].radius, 0.0f);
}

TEST(Grid, RefusesArgumentsThatMakeNoGrid) {
    EXPECT_EQ(createMetaballGrid(1, 22, 22, 20, 20, 20, 6), nullptr);
    EXPECT_EQ(createMetaballGrid(22, 22, 22, 0.5f, 20, 20, 6), nullptr);
    EXPECT_EQ(createMetaballGrid(22, 22, 22, NAN, 20, 20, 6), nullptr);
    EXPECT_EQ(createMetaballGrid(22, 22, 22, 20, 20, 20, -1), nullptr);
    EXPECT_EQ(createMetaballGrid(1 << 20, 1 << 20, 22, 20, 20, 20, 6), nullptr);
}

TEST(Field, StrengthAtCentreZeroAtRadiusAndBeyond) {
    Metaball b{{1, 2, 3}, 16.0f, 4.0f, 1.0f / 16.0f};
    EXPECT_EQ(ballField(&b, 1, 2, 3), 16.0f);
    EXPECT_EQ(ballField(&b, 5, 2, 3), 0.0f);  // exactly at the radius: q2 = 1 is not < 1
    EXPECT_EQ(ballField(&b, 1, 2, 7.5f), 0.0f);
    EXPECT_NEAR(ballField(&b, 3, 2, 3), 16.0f * 0.125f, 1e-5f);  // q = 1/2
}

// A single ball alone: the surface is a sphere of radius 4 (1 - (1/s)^(1/3)) round the centre.
struct SphereCase {
    float strength, radius;
};
class Sphere : public Collecting, public testing::WithParamInterface<SphereCase> {};

TEST_P(Sphere, RadiusFollowsTheStrength) {
    MetaballGrid* g = collecting(createMetaballGrid(22, 22, 22, 20.0f, 20.0f, 20.0f, 1));
    ASSERT_NE(g, nullptr);
    g->threshold = 1.0f;
    g->balls[0] = Metaball{{0.3f, -0.2f, 0.1f}, GetParam().strength, 4.0f, 0.0f};
    polygoniseGrid(g);
    ASSERT_FALSE(collected.empty());
    // Straight lines between grid points cut the field's curve short, so single vertices
    // stray by up to about an eighth of the 0.91 grid step; on average they sit on the sphere.
    double sum = 0;
    for (const Vertex& v : collected) {
        float r = std::sqrt((v.position[0] - 0.3f) * (v.position[0] - 0.3f) +
                            (v.position[1] + 0.2f) * (v.position[1] + 0.2f) +
                            (v.position[2] - 0.1f) * (v.position[2] - 0.1f));
        EXPECT_NEAR(r, GetParam().radius, 0.15f);
        sum += r;
    }
    std::printf("[ info ] strength %.0f: mean radius %.4f\n", GetParam().strength,
                sum / collected.size());
    EXPECT_NEAR(sum / collected.size(), GetParam().radius, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Strengths, Sphere,
                         testing::Values(SphereCase{16.0f, 2.41f}, SphereCase{7.0f, 1.91f}));

// The box stops one point short on the high side when the floor drops most of a step: that
// point lies inside the radius but gets nothing, and keeps its stale stamp.
TEST(Accumulation, BoxKeepsTheOffByOne) {
    MetaballGrid* g = createMetaballGrid(22, 22, 22, 20.0f, 20.0f, 20.0f, 1);
    ASSERT_NE(g, nullptr);
    g->balls[0] = Metaball{{0.9f, 0.9f, 0.9f}, 16.0f, 4.0f, 0.0f};
    accumulateBalls(g);
    // start = trunc(floor(10 + 0.9 - 4) * 22 / 20 - 1) = 5, count 11: points 5..15.
    auto at = [&](int i, int j, int k) -> GridPoint& { return g->points[(k * 22 + j) * 22 + i]; };
    EXPECT_EQ(at(5, 11, 11).valueStamp, 0);
    EXPECT_EQ(at(15, 11, 11).valueStamp, 0);
    EXPECT_EQ(at(4, 11, 11).valueStamp, -1);
    const GridPoint& missed = at(16, 11, 11);  // x = 4.545, 3.65 from the centre
    EXPECT_EQ(missed.valueStamp, -1);
    Metaball ball = g->balls[0];
    EXPECT_GT(ballField(&ball, missed.position[0], missed.position[1], missed.position[2]), 0.0f);
    // Inside the box the value is the field itself.
    const GridPoint& p = at(12, 10, 11);
    EXPECT_EQ(p.value, ballField(&ball, p.position[0], p.position[1], p.position[2]));
}

TEST(Accumulation, FarOrBrokenBallsTouchNothing) {
    MetaballGrid* g = createMetaballGrid(22, 22, 22, 20.0f, 20.0f, 20.0f, 1);
    ASSERT_NE(g, nullptr);
    for (float c : {1e30f, -1e30f, NAN, INFINITY, 60.0f}) {
        g->balls[0] = Metaball{{c, 0, 0}, 16.0f, 4.0f, 0.0f};
        accumulateBalls(g);
        for (int n = 0; n < 22 * 22 * 22; ++n) ASSERT_EQ(g->points[n].valueStamp, -1) << c;
    }
}

// ---- Rebuilds ---------------------------------------------------------------------------

struct Triangle {
    Vertex v[3];
};
std::vector<Triangle> triangles() {
    std::vector<Triangle> out;
    for (size_t k = 0; k + 2 < collected.size(); k += 3)
        out.push_back({{collected[k], collected[k + 1], collected[k + 2]}});
    return out;
}

using Rebuilds = Collecting;

// A point that an earlier rebuild gave a value, but that no box reaches now, reads as 0.
TEST_F(Rebuilds, StalePointsReadAsZero) {
    MetaballGrid* g = collecting(createMetaballGrid(22, 22, 22, 20.0f, 20.0f, 20.0f, 1));
    ASSERT_NE(g, nullptr);
    g->threshold = 1.0f;
    g->balls[0] = Metaball{{-5.0f, -5.0f, -5.0f}, 16.0f, 4.0f, 0.0f};
    polygoniseGrid(g);
    ASSERT_GT(collected.size(), 0u);
    const GridPoint& old = g->points[(5 * 22 + 5) * 22 + 5];  // (-5.45, -5.45, -5.45)
    ASSERT_GT(old.value, 5.0f);
    collected.clear();
    g->balls[0].centre[0] = g->balls[0].centre[1] = g->balls[0].centre[2] = 5.0f;
    polygoniseGrid(g);
    // Only the new sphere: the old values, never cleared, make no surface.
    ASSERT_GT(collected.size(), 0u);
    for (const Vertex& v : collected) EXPECT_GT(v.position[0], 0.0f);
    EXPECT_EQ(old.value, 0.0f);  // a cell read it this rebuild and found it stale
}

// The show's blobs at a few clock values.
class ShowBlobs : public Collecting, public testing::WithParamInterface<float> {
protected:
    void rebuild() {
        MetaballGrid* g = showGrid();
        ASSERT_NE(g, nullptr);
        drawBlobs(showGrid(), GetParam());
        ASSERT_GT(collected.size(), 0u);
        ASSERT_EQ(collected.size() % 3, 0u);
    }
};

// The two grid points of the edge whose cache slot holds `position`, inside one first.
void edgeEnds(const MetaballGrid* g, const float* position, const GridPoint** inside,
              const GridPoint** outside) {
    auto* slot = reinterpret_cast<const EdgeVertex*>(reinterpret_cast<const char*>(position) -
                                                     offsetof(EdgeVertex, position));
    size_t index = size_t(slot - g->edgeVertices), point = index / 3;
    const size_t step[3] = {1, size_t(g->pointsX), size_t(g->pointsX) * g->pointsY};
    const GridPoint* high = &g->points[point];
    const GridPoint* low = &g->points[point - step[index % 3]];
    const int32_t stamp = g->frameStamp - 1;  // the rebuild just made
    bool highInside = high->valueStamp == stamp && high->value >= g->threshold;
    *inside = highInside ? high : low;
    *outside = highInside ? low : high;
}

// Seen from outside, every triangle turns counter-clockwise: its winding normal points along
// the field's fall, from the inside ends of its three grid edges towards their outside ends.
TEST_P(ShowBlobs, EveryTriangleIsCounterClockwiseSeenFromOutside) {
    rebuild();
    const MetaballGrid* g = showGrid();
    size_t checked = 0;
    for (const Triangle& t : triangles()) {
        float u[3], w[3];
        for (int c = 0; c < 3; ++c) {
            u[c] = t.v[1].position[c] - t.v[0].position[c];
            w[c] = t.v[2].position[c] - t.v[0].position[c];
        }
        double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                       u[0] * w[1] - u[1] * w[0]};
        double fall[3] = {0, 0, 0};
        for (const Vertex& v : t.v) {
            const GridPoint *in, *out;
            edgeEnds(g, v.slot, &in, &out);
            ASSERT_GE(in->value, g->threshold);
            ASSERT_LT(out->valueStamp == g->frameStamp - 1 ? out->value : 0.0f, g->threshold);
            for (int c = 0; c < 3; ++c) fall[c] += out->position[c] - in->position[c];
        }
        double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (area == 0.0) continue;
        ++checked;
        EXPECT_GT(n[0] * fall[0] + n[1] * fall[1] + n[2] * fall[2], 0.0)
            << "triangle at " << t.v[0].position[0] << " " << t.v[0].position[1] << " "
            << t.v[0].position[2] << " area " << area;
    }
    EXPECT_GT(checked, 100u);
}

// The triangles share their vertices through the edge cache (the emitted position is the
// cache slot itself), so a closed surface shows as every edge met once in each direction.
TEST_P(ShowBlobs, SurfaceIsClosed) {
    rebuild();
    std::map<std::pair<const float*, const float*>, int> directed;
    std::vector<const float*> ids;
    collected.clear();
    // Rebuild again, keeping the slot addresses this time.
    static std::vector<const float*>* sink = nullptr;
    sink = &ids;
    showGrid()->vertexSink = [](const float*, const float* position) { sink->push_back(position); };
    drawBlobs(showGrid(), GetParam());
    ASSERT_GT(ids.size(), 0u);
    for (size_t k = 0; k + 2 < ids.size(); k += 3)
        for (int e = 0; e < 3; ++e) directed[{ids[k + e], ids[k + (e + 1) % 3]}]++;
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1);
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << "open edge";
    }
}

// Each crossed grid edge gets one vertex per rebuild: the first cell that reaches it makes
// it, later cells reuse the slot unchanged. The sink marks every slot it sees; a slot made a
// second time would lose the mark.
TEST_P(ShowBlobs, EachGridEdgeVertexIsComputedOncePerRebuild) {
    MetaballGrid* g = showGrid();
    ASSERT_NE(g, nullptr);
    static std::map<const float*, int>* seen = nullptr;
    static int* remade = nullptr;
    static int* outsideCache = nullptr;
    static MetaballGrid* grid = nullptr;
    std::map<const float*, int> slots;
    int remadeCount = 0, outsideCount = 0;
    seen = &slots, remade = &remadeCount, outsideCache = &outsideCount, grid = g;
    g->vertexSink = [](const float*, const float* position) {
        const float* begin = grid->edgeVertices[0].position;
        const float* end = grid->edgeVertices[3 * 22 * 22 * 22 - 1].position;
        if (position < begin || position > end) {
            ++*outsideCache;
            return;
        }
        float* slot = const_cast<float*>(position);
        auto found = seen->find(position);
        if (found == seen->end()) {
            (*seen)[position] = 1;
            slot[0] += 1000.0f;  // the mark
        } else if (slot[0] < 500.0f) {
            ++*remade;
        }
    };
    drawBlobs(showGrid(), GetParam());
    EXPECT_EQ(outsideCount, 0);
    EXPECT_EQ(remadeCount, 0);

    // As many slots as grid edges whose ends are on opposite sides, counted from the values.
    const int32_t stamp = g->frameStamp - 1;
    auto inside = [&](int i, int j, int k) {
        const GridPoint& p = g->points[(k * 22 + j) * 22 + i];
        return p.valueStamp == stamp && p.value >= g->threshold;
    };
    size_t crossings = 0;
    for (int k = 0; k < 22; ++k)
        for (int j = 0; j < 22; ++j)
            for (int i = 0; i < 22; ++i) {
                if (i + 1 < 22 && inside(i, j, k) != inside(i + 1, j, k)) ++crossings;
                if (j + 1 < 22 && inside(i, j, k) != inside(i, j + 1, k)) ++crossings;
                if (k + 1 < 22 && inside(i, j, k) != inside(i, j, k + 1)) ++crossings;
            }
    EXPECT_EQ(slots.size(), crossings);
}

// The show's motion keeps every blob well inside the grid.
TEST_P(ShowBlobs, StaysInsideTheGrid) {
    rebuild();
    for (const Vertex& v : collected)
        for (int c = 0; c < 3; ++c) {
            EXPECT_GT(v.position[c], -10.0f + 20.0f / 22);
            EXPECT_LT(v.position[c], 9.090909f - 20.0f / 22);
        }
}

INSTANTIATE_TEST_SUITE_P(Clock, ShowBlobs,
                         testing::Values(0.0f, 137.0f, 1000.0f, 4321.0f, 12345.0f));

// A surface reaching the last layer: the points there have no next point, so their normal
// takes the backward difference; every normal still points away from the ball.
TEST_F(Rebuilds, LastLayerNormalsStayInsideTheGridAndPointOutwards) {
    MetaballGrid* g = collecting(createMetaballGrid(22, 22, 22, 20.0f, 20.0f, 20.0f, 1));
    ASSERT_NE(g, nullptr);
    g->threshold = 1.0f;
    g->balls[0] = Metaball{{8.0f, 8.0f, 8.0f}, 16.0f, 4.0f, 0.0f};
    polygoniseGrid(g);
    ASSERT_GT(collected.size(), 0u);
    const GridPoint& corner = g->points[22 * 22 * 22 - 1];
    EXPECT_EQ(corner.valueStamp, 0);
    bool lastLayer = false;
    for (const Vertex& v : collected) {
        float d[3] = {v.position[0] - 8.0f, v.position[1] - 8.0f, v.position[2] - 8.0f};
        EXPECT_TRUE(std::isfinite(v.normal[0]) && std::isfinite(v.normal[1]) &&
                    std::isfinite(v.normal[2]));
        EXPECT_GT(v.normal[0] * d[0] + v.normal[1] * d[1] + v.normal[2] * d[2], 0.0f);
        lastLayer |= v.position[0] > 8.5f && v.position[0] > 20.0f * 20 / 22 - 10;
    }
    EXPECT_TRUE(lastLayer) << "no vertex beyond the second-to-last layer";
}

// A point whose three forward differences are 0 has no direction: its normal is 0, not NaN,
// and the vertices interpolated from it stay finite.
TEST_F(Rebuilds, ZeroGradientGivesNoNaN) {
    MetaballGrid* g = collecting(createMetaballGrid(3, 3, 3, 3.0f, 3.0f, 3.0f, 0));
    ASSERT_NE(g, nullptr);
    g->threshold = 1.0f;
    auto set = [&](int i, int j, int k) {
        GridPoint& p = g->points[(k * 3 + j) * 3 + i];
        p.value = 2.0f;
        p.valueStamp = g->frameStamp;
    };
    set(1, 1, 1);
    set(2, 1, 1);
    set(1, 2, 1);
    set(1, 1, 2);
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) polygoniseCell(g, i, j, k);
    ASSERT_GT(collected.size(), 0u);
    const GridPoint& flat = g->points[(1 * 3 + 1) * 3 + 1];
    EXPECT_EQ(flat.normalStamp, g->frameStamp);
    EXPECT_EQ(flat.normal[0], 0.0f);
    EXPECT_EQ(flat.normal[1], 0.0f);
    EXPECT_EQ(flat.normal[2], 0.0f);
    for (const Vertex& v : collected)
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(std::isfinite(v.normal[c]));
            EXPECT_TRUE(std::isfinite(v.position[c]));
        }
}

// Configuration 1 in a real grid: one triangle on edges 0, 3, 8.
TEST_F(Rebuilds, SingleInsideCornerEmitsOneTriangle) {
    MetaballGrid* g = collecting(createMetaballGrid(2, 2, 2, 2.0f, 2.0f, 2.0f, 0));
    ASSERT_NE(g, nullptr);
    g->threshold = 1.0f;
    g->points[0].value = 3.0f;
    g->points[0].valueStamp = 0;
    polygoniseCell(g, 0, 0, 0);
    ASSERT_EQ(collected.size(), 3u);
    // Points are 1 apart; mu = (1 - 3) / (0 - 3) = 2/3 along each edge from corner 0.
    const float at[3][3] = {
        {-1 + 2.0f / 3, -1, -1}, {-1, -1 + 2.0f / 3, -1}, {-1, -1, -1 + 2.0f / 3}};
    const int order[3] = {0, 1, 2};  // edges 0 (x), 3 (y), 8 (z)
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(collected[k].position[c], at[order[k]][c], 1e-6f);
}

// Without a sink the same triangles go to GL, inside one glBegin/glEnd per rebuild (read
// back through feedback: one polygon of three vertices per triangle, with the same vertices).
TEST_F(Rebuilds, DefaultSinkDrawsTheSameTrianglesInGL) {
    REQUIRE_GL();
    MetaballGrid* g = showGrid();
    ASSERT_NE(g, nullptr);
    drawBlobs(g, 321.0f);
    ASSERT_GT(collected.size(), 0u);

    g->vertexSink = nullptr;
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-10, 10, -10, 10, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    std::vector<GLfloat> feedback(collected.size() / 3 * (2 + 3 * 3) + 16);
    glFeedbackBuffer(GLsizei(feedback.size()), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    drawBlobs(g, 321.0f);
    GLint used = glRenderMode(GL_RENDER);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_EQ(used, GLint(collected.size() / 3 * 11));
    for (size_t t = 0; t < collected.size() / 3; ++t) {
        const GLfloat* f = &feedback[t * 11];
        ASSERT_EQ(f[0], GLfloat(GL_POLYGON_TOKEN));
        ASSERT_EQ(f[1], 3.0f);
        for (int k = 0; k < 3; ++k) {
            const float* p = collected[3 * t + k].position;
            EXPECT_NEAR(f[2 + 3 * k], (p[0] + 10) / 20 * 64, 1e-3f);
            EXPECT_NEAR(f[3 + 3 * k], (p[1] + 10) / 20 * 64, 1e-3f);
        }
    }
}

}  // namespace
