// The embedded flag and star: layout, bounds, normals and what drawEmbeddedMesh sends to GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "gl/gl.h"
#include "scenes/embedded_mesh.h"
#include "support/gl_context.h"

namespace {

struct Expected {
    const char* name;
    EmbeddedMesh* mesh;
    uint32_t vertices, triangles;
    float bounds[6];
    float smallestSum;  // the smallest summed face normal at a vertex
};

// The meshes as the loading sequence makes them.
EmbeddedMesh flagMesh, starMesh;

const Expected meshes[] = {
    {"flag",
     &flagMesh,
     2050,
     4096,
     {-52.98932f, 53.962547f, -32.06399f, 32.107132f, 0.0f, 5.347593f},
     2.4f},
    {"star",
     &starMesh,
     508,
     1032,
     {-1.179499f, 1.179499f, -0.071436f, 0.066614f, -1.174467f, 1.174467f},
     1.4f},
};

// The start-up steps, once for the whole binary, in the loading sequence's order.
class StartUp : public testing::Environment {
    void SetUp() override {
        setupEmbeddedMeshes(&flagMesh, &starMesh);
        buildVertexNormals(&flagMesh);
        buildVertexNormals(&starMesh);
    }
};
const testing::Environment* const startUp = testing::AddGlobalTestEnvironment(new StartUp);

class Meshes : public testing::TestWithParam<Expected> {
protected:
    const EmbeddedMesh& mesh() const { return *GetParam().mesh; }
};

float len(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

std::vector<float> summedLengths(const EmbeddedMesh& m) {
    std::vector<double> sum(3 * m.vertexCount, 0.0);
    for (uint32_t t = 0; t < m.triangleCount; ++t)
        for (uint32_t v : m.triangles[t])
            for (int c = 0; c < 3; ++c) sum[3 * v + c] += m.faceNormals[t][c];
    std::vector<float> out;
    for (uint32_t v = 0; v < m.vertexCount; ++v)
        out.push_back(float(std::sqrt(sum[3 * v] * sum[3 * v] + sum[3 * v + 1] * sum[3 * v + 1] +
                                      sum[3 * v + 2] * sum[3 * v + 2])));
    return out;
}

TEST_P(Meshes, CountsAndBoundsAreTheExactExtents) {
    const Expected& e = GetParam();
    ASSERT_TRUE(mesh().loaded);
    ASSERT_EQ(mesh().vertexCount, e.vertices);
    ASSERT_EQ(mesh().triangleCount, e.triangles);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (uint32_t v = 0; v < mesh().vertexCount; ++v)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], mesh().positions[v][c]);
            hi[c] = std::max(hi[c], mesh().positions[v][c]);
        }
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(mesh().bounds[2 * c], e.bounds[2 * c]) << "axis " << c;
        EXPECT_EQ(mesh().bounds[2 * c + 1], e.bounds[2 * c + 1]) << "axis " << c;
        EXPECT_EQ(lo[c], mesh().bounds[2 * c]) << "axis " << c;
        EXPECT_EQ(hi[c], mesh().bounds[2 * c + 1]) << "axis " << c;
    }
}

TEST_P(Meshes, EveryVertexUsedAndEveryIndexInRange) {
    std::vector<int> uses(mesh().vertexCount, 0);
    for (uint32_t t = 0; t < mesh().triangleCount; ++t)
        for (uint32_t v : mesh().triangles[t]) {
            ASSERT_LT(v, mesh().vertexCount) << "triangle " << t;
            uses[v]++;
        }
    for (uint32_t v = 0; v < mesh().vertexCount; ++v) EXPECT_GT(uses[v], 0) << "vertex " << v;
}

// Face normals are unit length and, in our tables, the counter-clockwise normal of their
// triangle; together with a closed surface (every edge met once in each direction) this is
// what lets scene 4 cull back faces.
TEST_P(Meshes, ClosedSurfaceWoundOutwardsWithUnitFaceNormals) {
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (uint32_t t = 0; t < mesh().triangleCount; ++t) {
        const uint32_t* tri = mesh().triangles[t];
        const float* a = mesh().positions[tri[0]];
        const float* b = mesh().positions[tri[1]];
        const float* c = mesh().positions[tri[2]];
        double u[3], w[3];
        for (int k = 0; k < 3; ++k) u[k] = b[k] - a[k], w[k] = c[k] - a[k];
        double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                       u[0] * w[1] - u[1] * w[0]};
        double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        ASSERT_GT(nl, 0.0) << "degenerate triangle " << t;
        const float* stored = mesh().faceNormals[t];
        EXPECT_NEAR(len(stored), 1.0f, 1e-5f) << "triangle " << t;
        EXPECT_GT((n[0] * stored[0] + n[1] * stored[1] + n[2] * stored[2]) / nl, 0.999)
            << "triangle " << t;
        for (int k = 0; k < 3; ++k) directed[{tri[k], tri[(k + 1) % 3]}]++;
    }
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second;
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u)
            << "open edge " << edge.first << "-" << edge.second;
    }
}

TEST_P(Meshes, VertexNormalsAreTheNormalisedSumWithNoZeroSum) {
    std::vector<float> sums = summedLengths(mesh());
    float smallest = *std::min_element(sums.begin(), sums.end());
    std::printf("[ info ] %s: smallest summed face normal %.4f\n", GetParam().name, smallest);
    EXPECT_GT(smallest, GetParam().smallestSum);
    ASSERT_NE(mesh().vertexNormals, nullptr);
    for (uint32_t v = 0; v < mesh().vertexCount; ++v)
        EXPECT_NEAR(len(mesh().vertexNormals[v]), 1.0f, 1e-5f) << "vertex " << v;
}

INSTANTIATE_TEST_SUITE_P(Embedded, Meshes, testing::ValuesIn(meshes),
                         [](const testing::TestParamInfo<Expected>& p) { return p.param.name; });

// ---- vertex normals ---------------------------------------------------------------------
// buildVertexNormals on a fixture small enough to work out by hand.

TEST(BuildVertexNormals, EqualWeightsAndStoredNormalsAsTheyAre) {
    // A fan of three triangles round vertex 0. Two stored normals point along +z, one
    // along +x, whatever their winding says; the third triangle's winding is clockwise.
    static const float positions[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
    static const uint32_t triangles[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 4, 3}};
    static const float faceNormals[3][3] = {{0, 0, 1}, {0, 0, 1}, {1, 0, 0}};
    static const float texCoords[5][3] = {};
    EmbeddedMesh m{true, 5, 3, positions, triangles, faceNormals, nullptr, texCoords, {}};
    buildVertexNormals(&m);
    ASSERT_NE(m.vertexNormals, nullptr);
    // Vertex 0: (1, 0, 2) normalised; a shared direction counts once per triangle.
    const float s5 = 1.0f / std::sqrt(5.0f), h = std::sqrt(0.5f);
    const float expected[5][3] = {{s5, 0, 2 * s5}, {0, 0, 1}, {0, 0, 1}, {h, 0, h}, {1, 0, 0}};
    for (int v = 0; v < 5; ++v)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.vertexNormals[v][c], expected[v][c], 1e-6f) << v << "," << c;
    std::free(m.vertexNormals);
}

// ---- the flag ---------------------------------------------------------------------------
// The flag's layout: two 41 x 25 grids, then the rim.

TEST(Flag, FacesAreTwoGridsInIndexOrder) {
    const float x0 = -52.98932f, x1 = 53.962547f, y0 = -32.06399f, y1 = 32.107132f;
    for (uint32_t v = 0; v < 2050; ++v) {
        uint32_t onFace = v % 1025, i = onFace % 41, j = onFace / 41;
        const float* p = flagMesh.positions[v];
        EXPECT_NEAR(p[0], x0 + i * (x1 - x0) / 40, 1e-4f) << v;
        EXPECT_NEAR(p[1], y0 + j * (y1 - y0) / 24, 1e-4f) << v;
        EXPECT_EQ(p[2], v < 1025 ? 0.0f : 5.347593f) << v;
    }
    EXPECT_NEAR(flagMesh.positions[1][0] - flagMesh.positions[0][0], 2.674f, 1e-3f);
    EXPECT_NEAR(flagMesh.positions[41][1] - flagMesh.positions[0][1], 2.674f, 1e-3f);
}

TEST(Flag, TrianglesAreFrontFaceBackFaceThenRim) {
    for (uint32_t t = 0; t < 4096; ++t) {
        const uint32_t* tri = flagMesh.triangles[t];
        const float* n = flagMesh.faceNormals[t];
        int back = (tri[0] >= 1025) + (tri[1] >= 1025) + (tri[2] >= 1025);
        if (t < 1920) {
            EXPECT_EQ(back, 0) << t;
            EXPECT_EQ(n[2], -1.0f) << t;
        } else if (t < 3840) {
            EXPECT_EQ(back, 3) << t;
            EXPECT_EQ(n[2], 1.0f) << t;
        } else {
            // A rim triangle joins both faces at the edge and faces sideways.
            EXPECT_TRUE(back == 1 || back == 2) << t;
            EXPECT_EQ(n[2], 0.0f) << t;
            for (uint32_t v : {tri[0], tri[1], tri[2]}) {
                uint32_t i = v % 1025 % 41, j = v % 1025 / 41;
                EXPECT_TRUE(i == 0 || i == 40 || j == 0 || j == 24)
                    << t << " uses inner vertex " << v;
            }
        }
    }
}

// ---- the star ---------------------------------------------------------------------------
// The star's layout and texture coordinates.

TEST(Star, FacesRingsAndFivePoints) {
    const float top = 0.066614f, bottom = -0.071436f;
    for (uint32_t v = 0; v < 508; ++v) {
        float y = starMesh.positions[v][1];
        if (v < 203) EXPECT_EQ(y, top) << v;
        else if (v < 406) EXPECT_EQ(y, bottom) << v;
        else EXPECT_TRUE(y > bottom && y < top) << v;
    }
    // Each rim ring is one level; walking round the outermost ring, the distance from the
    // centre peaks five times: a five-pointed star.
    for (int ring = 0; ring < 3; ++ring)
        for (int k = 1; k < 34; ++k)
            EXPECT_EQ(starMesh.positions[406 + ring * 34 + k][1],
                      starMesh.positions[406 + ring * 34][1]);
    std::vector<std::pair<float, float>> byAngle;  // (angle, radius)
    for (int k = 0; k < 34; ++k) {
        const float* p = starMesh.positions[406 + 34 + k];
        byAngle.push_back({std::atan2(p[0], p[2]), std::hypot(p[0], p[2])});
    }
    std::sort(byAngle.begin(), byAngle.end());
    std::vector<float> peaks, valleys;
    for (size_t k = 0; k < byAngle.size(); ++k) {
        float r = byAngle[k].second, next = byAngle[(k + 1) % 34].second,
              previous = byAngle[(k + 33) % 34].second;
        if (r > next && r > previous) peaks.push_back(r);
        if (r < next && r < previous) valleys.push_back(r);
    }
    ASSERT_EQ(peaks.size(), 5u);
    ASSERT_EQ(valleys.size(), 5u);
    // Pointed: every tip lies well beyond every notch between the tips.
    EXPECT_GT(*std::min_element(peaks.begin(), peaks.end()),
              1.5f * *std::max_element(valleys.begin(), valleys.end()));
}

TEST(Star, TextureCoordinatesAreLinearInPosition) {
    // One scale for the three axes, taken from the widest vertex.
    const float k = 0.4094f / 1.179499f;
    for (uint32_t v = 0; v < 508; ++v) {
        const float* p = starMesh.positions[v];
        const float* tc = starMesh.texCoords[v];
        EXPECT_NEAR(tc[0], 0.5f + k * p[0], 1e-5f) << v;
        EXPECT_NEAR(tc[1], 0.5f + k * p[2], 1e-5f) << v;
        EXPECT_NEAR(tc[2], 0.5f - k * p[1], 1e-5f) << v;  // r falls as y rises
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(tc[c], 0.0906f - 1e-6f) << v;
            EXPECT_LE(tc[c], 0.9094f + 1e-6f) << v;
        }
    }
}

// ---- drawing ----------------------------------------------------------------------------
// drawEmbeddedMesh in a real context, read back through GL feedback: one triangle per
// stored triangle, in order, with the position, the three texture components and (through
// a plain diffuse light) the vertex normal of each index.

TEST_P(Meshes, DrawSendsPositionTexCoordAndNormalOfEachIndex) {
    REQUIRE_GL();
    const EmbeddedMesh& m = mesh();
    const float* b = m.bounds;
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(b[0] - 1, b[1] + 1, b[2] - 1, b[3] + 1, -(b[5] + 1), -(b[4] - 1));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    const float light[4] = {0.48f, 0.6f, 0.64f, 0.0f};  // unit direction
    const float one[4] = {1, 1, 1, 1}, zero[4] = {0, 0, 0, 1};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
    glLightfv(GL_LIGHT0, GL_AMBIENT, zero);
    glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, one);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, zero);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, zero);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, zero);

    // GL_3D_COLOR_TEXTURE: per vertex x, y, z, RGBA, STRQ.
    std::vector<GLfloat> feedback(m.triangleCount * (2 + 3 * 11) + 64);
    glFeedbackBuffer(GLsizei(feedback.size()), GL_3D_COLOR_TEXTURE, feedback.data());
    glRenderMode(GL_FEEDBACK);
    drawEmbeddedMesh(&m);
    GLint used = glRenderMode(GL_RENDER);
    glDisable(GL_LIGHTING);
    ASSERT_EQ(used, GLint(m.triangleCount * (2 + 3 * 11)));

    const float* f = feedback.data();
    for (uint32_t t = 0; t < m.triangleCount; ++t) {
        ASSERT_EQ(f[0], float(GL_POLYGON_TOKEN)) << t;
        ASSERT_EQ(f[1], 3.0f) << t;
        f += 2;
        for (int k = 0; k < 3; ++k, f += 11) {
            uint32_t i = m.triangles[t][k];
            const float* p = m.positions[i];
            EXPECT_NEAR(f[0], (p[0] - (b[0] - 1)) / (b[1] - b[0] + 2) * 64, 1e-2f) << t;
            EXPECT_NEAR(f[1], (p[1] - (b[2] - 1)) / (b[3] - b[2] + 2) * 64, 1e-2f) << t;
            const float* n = m.vertexNormals[i];
            float lit = std::max(0.0f, n[0] * light[0] + n[1] * light[1] + n[2] * light[2]);
            EXPECT_NEAR(f[3], lit, 2e-3f) << t;
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(f[7 + c], m.texCoords[i][c], 1e-6f) << t;
        }
    }
}

}  // namespace
