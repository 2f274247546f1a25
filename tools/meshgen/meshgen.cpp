// meshgen - writes the constant tables of the two embedded meshes (the flag plate and the
// star) as one C++ source file, compiled into the scenes library.
//
//   meshgen OUT.cpp
//
// Both meshes are built here from a few numbers, so the tables are reproducible and never
// edited by hand. Every triangle is wound counter-clockwise seen from outside the solid and
// its stored face normal is that winding's unit normal; the generator checks each one
// against the direction the surface must face and refuses to write anything otherwise.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Vec3 = std::array<double, 3>;
using Tri = std::array<uint32_t, 3>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<Tri> triangles;
    std::vector<Vec3> faceNormals;
    std::vector<Vec3> texCoords;
};

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Adds a triangle wound so that its normal has a positive component along `outward`.
void addTriangle(Mesh& mesh, Tri t, const Vec3& outward) {
    const auto& p = mesh.positions;
    Vec3 n = cross(sub(p[t[1]], p[t[0]]), sub(p[t[2]], p[t[0]]));
    double len = length(n);
    if (len < 1e-12) fail("degenerate triangle");
    if (dot(n, outward) < 0) {
        std::swap(t[1], t[2]);
        n = {-n[0], -n[1], -n[2]};
    }
    if (dot(n, outward) <= 0) fail("triangle lies edge-on to its outward direction");
    mesh.triangles.push_back(t);
    mesh.faceNormals.push_back({n[0] / len, n[1] / len, n[2] / len});
}

// Positions are stored as floats: round them now so that normals, texture coordinates and
// bounds are derived from exactly what the program will hold.
double f32(double v) { return static_cast<double>(static_cast<float>(v)); }

// ---------------------------------------------------------------------------------------
// Flag: a plate of two 41 x 25 grids (front face z = 0 first, then the back face), joined
// round the edge by a rim of 128 quads.

Mesh makeFlag() {
    const int nx = 41, ny = 25;
    const double x0 = -52.98932, x1 = 53.962547, y0 = -32.06399, y1 = 32.107132;
    const double thickness = 5.347593;
    Mesh m;
    for (int face = 0; face < 2; ++face)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                // The last column and row take the end value itself, so the extents are exact.
                double x = i == nx - 1 ? x1 : x0 + i * (x1 - x0) / (nx - 1);
                double y = j == ny - 1 ? y1 : y0 + j * (y1 - y0) / (ny - 1);
                double z = face == 0 ? 0.0 : thickness;
                m.positions.push_back({f32(x), f32(y), f32(z)});
                m.texCoords.push_back(
                    {f32(double(i) / (nx - 1)), f32(double(j) / (ny - 1)), f32(double(face))});
            }
    const uint32_t back = nx * ny;
    auto at = [&](int face, int i, int j) { return uint32_t(face * back + j * nx + i); };
    for (int face = 0; face < 2; ++face) {
        Vec3 outward = {0, 0, face == 0 ? -1.0 : 1.0};
        for (int j = 0; j + 1 < ny; ++j)
            for (int i = 0; i + 1 < nx; ++i) {
                // Both faces split every square along the same diagonal.
                uint32_t a = at(face, i, j), b = at(face, i + 1, j);
                uint32_t c = at(face, i + 1, j + 1), d = at(face, i, j + 1);
                addTriangle(m, {a, b, c}, outward);
                addTriangle(m, {a, c, d}, outward);
            }
    }
    // The rim follows the edge counter-clockwise seen from +z.
    std::vector<std::array<int, 2>> loop;
    for (int i = 0; i < nx - 1; ++i) loop.push_back({i, 0});
    for (int j = 0; j < ny - 1; ++j) loop.push_back({nx - 1, j});
    for (int i = nx - 1; i > 0; --i) loop.push_back({i, ny - 1});
    for (int j = ny - 1; j > 0; --j) loop.push_back({0, j});
    for (size_t s = 0; s < loop.size(); ++s) {
        auto p = loop[s], q = loop[(s + 1) % loop.size()];
        Vec3 along = {double(q[0] - p[0]), double(q[1] - p[1]), 0};
        Vec3 outward = {along[1], -along[0], 0};
        uint32_t p0 = at(0, p[0], p[1]), q0 = at(0, q[0], q[1]);
        uint32_t p1 = at(1, p[0], p[1]), q1 = at(1, q[0], q[1]);
        addTriangle(m, {p0, q0, q1}, outward);
        addTriangle(m, {p0, q1, p1}, outward);
    }
    return m;
}

// ---------------------------------------------------------------------------------------
// Star: a regular five-pointed outline in the x-z plane. Each flat face is the outline's
// centre plus ten scaled copies of it (every copy keeps the ten corners, the outer ones get
// more points along the edges), zipped band by band. The rim rounds the edge with three
// rings slightly outside the face outline. Five small triangular holes, one in each arm,
// give the star its five tunnels (and so the triangle count for its vertex count).

struct RingPoint {
    double u;  // position along the outline: corner index + fraction of the edge
    double x, z;
};

std::vector<RingPoint> starRing(int points, double scale) {
    const double outer = 1.0, inner = outer * std::sin(M_PI / 10) / std::sin(7 * M_PI / 10);
    auto corner = [&](int k) {
        double phi = (k % 10) * M_PI / 5, rho = (k % 2 == 0 ? outer : inner) * scale;
        return std::array<double, 2>{rho * std::sin(phi), rho * std::cos(phi)};
    };
    const int extra = points - 10;
    std::vector<RingPoint> ring;
    for (int e = 0; e < 10; ++e) {
        auto a = corner(e), b = corner(e + 1);
        ring.push_back({double(e), a[0], a[1]});
        int onEdge = (e + 1) * extra / 10 - e * extra / 10;
        for (int t = 0; t < onEdge; ++t) {
            double f = double(t + 1) / (onEdge + 1);
            ring.push_back({e + f, a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])});
        }
    }
    return ring;
}

// The star's shape: the face layout in outline units, and how it maps to model units.
struct StarLayout {
    static constexpr double yTop = 0.066614, yBottom = -0.071436;
    static constexpr double xExtent = 1.179499, zExtent = 1.174467;
    static constexpr int ringPoints[10] = {10, 10, 12, 15, 18, 21, 24, 27, 31, 34};
    static constexpr int faceVertices = 203, rimRing = 34;
    // The rim rings: the edge pushed outwards (a rounded profile), top, middle, bottom.
    static constexpr double rimScale[3] = {1.012, 1.018, 1.012};
    static constexpr double rimHeight[3] = {0.75, 0.5, 0.25};  // of the thickness, from the bottom

    std::vector<RingPoint> face;  // centre, then rings 1..10 (ring 10 is the edge)
    std::vector<size_t> ringStart;
    size_t edgeStart = 0;
    double minX = 1e9, maxX = -1e9, minZ = 1e9, maxZ = -1e9;  // the outermost rim ring

    uint32_t ringIndex(int r, size_t k) const {
        return uint32_t(ringStart[r] + k % size_t(ringPoints[r]));
    }
    double mapX(double x) const { return -xExtent + (x - minX) / (maxX - minX) * 2 * xExtent; }
    double mapZ(double z) const { return -zExtent + (z - minZ) / (maxZ - minZ) * 2 * zExtent; }
};

StarLayout starLayout() {
    StarLayout s;
    s.face = {{0, 0, 0}};
    for (int r = 0; r < 10; ++r) {
        s.ringStart.push_back(s.face.size());
        auto ring = starRing(StarLayout::ringPoints[r], (r + 1) / 10.0);
        s.face.insert(s.face.end(), ring.begin(), ring.end());
    }
    if (int(s.face.size()) != StarLayout::faceVertices) fail("star face vertex count");
    s.edgeStart = s.ringStart[9];
    // Outline units to model units: the outermost ring spans exactly the given extents.
    for (size_t v = s.edgeStart; v < s.face.size(); ++v) {
        double x = s.face[v].x * StarLayout::rimScale[1], z = s.face[v].z * StarLayout::rimScale[1];
        s.minX = std::min(s.minX, x), s.maxX = std::max(s.maxX, x);
        s.minZ = std::min(s.minZ, z), s.maxZ = std::max(s.maxZ, z);
    }
    return s;
}

// Top face, bottom face, then the three rim rings.
void placeStarVertices(const StarLayout& s, Mesh& m) {
    auto addVertex = [&](double x, double y, double z) {
        m.positions.push_back({f32(s.mapX(x)), f32(y), f32(s.mapZ(z))});
    };
    for (double y : {StarLayout::yTop, StarLayout::yBottom})
        for (const auto& p : s.face) addVertex(p.x, y, p.z);
    for (int r = 0; r < 3; ++r) {
        double y = StarLayout::yBottom +
                   StarLayout::rimHeight[r] * (StarLayout::yTop - StarLayout::yBottom);
        for (size_t v = s.edgeStart; v < s.face.size(); ++v)
            addVertex(s.face[v].x * StarLayout::rimScale[r], y,
                      s.face[v].z * StarLayout::rimScale[r]);
    }
    if (m.positions.size() != 508) fail("star vertex count");
}

// A fan round the centre, then each band zipped edge by edge so that every triangle stays
// within the sector of one outline edge (the outline is not convex).
std::vector<Tri> zipStarFace(const StarLayout& s) {
    const int* ringPoints = StarLayout::ringPoints;
    std::vector<Tri> faceTriangles;
    for (int k = 0; k < ringPoints[0]; ++k)
        faceTriangles.push_back({0, s.ringIndex(0, k + 1), s.ringIndex(0, k)});
    for (int r = 0; r + 1 < 10; ++r) {
        // Points of ring r and r + 1 on edge e, both corners included.
        auto onEdge = [&](int ring, int e) {
            std::vector<std::pair<double, uint32_t>> pts;
            for (int k = 0; k <= ringPoints[ring]; ++k) {
                uint32_t v = s.ringIndex(ring, k);
                double u = k == ringPoints[ring] ? 10.0 : s.face[v].u;
                if (u >= e && u <= e + 1) pts.push_back({u, v});
            }
            return pts;
        };
        for (int e = 0; e < 10; ++e) {
            auto a = onEdge(r, e), b = onEdge(r + 1, e);
            size_t i = 0, j = 0;
            while (i + 1 < a.size() || j + 1 < b.size()) {
                bool advanceInner =
                    j + 1 == b.size() || (i + 1 < a.size() && a[i + 1].first <= b[j + 1].first);
                if (advanceInner) {
                    faceTriangles.push_back({a[i].second, a[i + 1].second, b[j].second});
                    ++i;
                } else {
                    faceTriangles.push_back({a[i].second, b[j + 1].second, b[j].second});
                    ++j;
                }
            }
        }
    }
    if (faceTriangles.size() != 370) fail("star face triangle count");
    return faceTriangles;
}

// In each arm the smallest face triangle (by its longest side) that touches neither the
// centre, the outline nor another hole, so that they stay specks; taken out of the face.
std::vector<Tri> cutStarHoles(const StarLayout& s, std::vector<Tri>& faceTriangles) {
    const std::vector<RingPoint>& face = s.face;
    std::vector<Tri> holes;
    std::vector<bool> inHole(face.size(), false);
    for (int arm = 0; arm < 5; ++arm) {
        const double tipAngle = arm * 2 * M_PI / 5;
        size_t chosen = faceTriangles.size();
        double smallest = 1e9;
        for (size_t t = 0; t < faceTriangles.size(); ++t) {
            const Tri& tri = faceTriangles[t];
            double cx = 0, cz = 0, longest = 0;
            bool usable = true;
            for (int k = 0; k < 3; ++k) {
                uint32_t v = tri[k], w = tri[(k + 1) % 3];
                usable &= v != 0 && v < s.edgeStart && !inHole[v];
                cx += face[v].x / 3, cz += face[v].z / 3;
                longest =
                    std::max(longest, std::hypot(face[v].x - face[w].x, face[v].z - face[w].z));
            }
            double off = std::remainder(std::atan2(cx, cz) - tipAngle, 2 * M_PI);
            if (usable && std::fabs(off) < M_PI / 5 && longest < smallest) {
                smallest = longest;
                chosen = t;
            }
        }
        if (chosen == faceTriangles.size()) fail("no hole triangle");
        for (uint32_t v : faceTriangles[chosen]) inHole[v] = true;
        holes.push_back(faceTriangles[chosen]);
        faceTriangles.erase(faceTriangles.begin() + long(chosen));
    }
    return holes;
}

// The top face up, the bottom face (the same triangles on the bottom vertices) down.
void addStarFaces(const std::vector<Tri>& faceTriangles, Mesh& m) {
    // The zipper must not fold: every face triangle turns the same way before orienting.
    int turns[2] = {0, 0};
    for (const Tri& t : faceTriangles) {
        const auto& p = m.positions;
        turns[cross(sub(p[t[1]], p[t[0]]), sub(p[t[2]], p[t[0]]))[1] > 0]++;
    }
    if (turns[0] != 0 && turns[1] != 0) fail("folded star face");
    const uint32_t bottom = StarLayout::faceVertices;
    for (const Tri& t : faceTriangles) addTriangle(m, t, {0, 1, 0});
    for (const Tri& t : faceTriangles)
        addTriangle(m, {t[0] + bottom, t[1] + bottom, t[2] + bottom}, {0, -1, 0});
}

// Rim bands from the top edge down to the bottom edge; each quad faces away from the
// centre (every edge line of a regular star has the centre on its inner side).
void addStarRim(const StarLayout& s, Mesh& m) {
    const int rimRing = StarLayout::rimRing;
    const uint32_t bottom = StarLayout::faceVertices, rim = 2 * StarLayout::faceVertices;
    std::vector<uint32_t> loops[5];
    for (int k = 0; k < rimRing; ++k) {
        loops[0].push_back(uint32_t(s.edgeStart + k));
        for (int r = 0; r < 3; ++r) loops[r + 1].push_back(uint32_t(rim + r * rimRing + k));
        loops[4].push_back(uint32_t(s.edgeStart + k + bottom));
    }
    for (int band = 0; band < 4; ++band)
        for (int k = 0; k < rimRing; ++k) {
            uint32_t u0 = loops[band][k], u1 = loops[band][(k + 1) % rimRing];
            uint32_t l0 = loops[band + 1][k], l1 = loops[band + 1][(k + 1) % rimRing];
            const Vec3& a = m.positions[u0];
            const Vec3& b = m.positions[u1];
            Vec3 outward = {(a[0] + b[0]) / 2, 0, (a[2] + b[2]) / 2};
            addTriangle(m, {l0, l1, u1}, outward);
            addTriangle(m, {l0, u1, u0}, outward);
        }
}

// Hole walls face into the hole.
void addStarHoleWalls(const std::vector<Tri>& holes, Mesh& m) {
    const uint32_t bottom = StarLayout::faceVertices;
    for (const Tri& h : holes) {
        Vec3 centre{};
        for (uint32_t v : h)
            for (int c = 0; c < 3; ++c) centre[c] += m.positions[v][c] / 3;
        for (int s = 0; s < 3; ++s) {
            uint32_t p = h[s], q = h[(s + 1) % 3];
            const Vec3& a = m.positions[p];
            const Vec3& b = m.positions[q];
            Vec3 inward = {centre[0] - (a[0] + b[0]) / 2, 0, centre[2] - (a[2] + b[2]) / 2};
            addTriangle(m, {p, q, q + bottom}, inward);
            addTriangle(m, {p, q + bottom, p + bottom}, inward);
        }
    }
}

// Texture coordinates follow the position with one scale on all axes, centred on
// (0.5, 0.5, 0.5); r falls as y rises.
void addStarTexCoords(Mesh& m) {
    const double k = 0.4094 / StarLayout::xExtent;
    for (const Vec3& p : m.positions)
        m.texCoords.push_back({f32(0.5 + k * p[0]), f32(0.5 + k * p[2]), f32(0.5 - k * p[1])});
}

Mesh makeStar() {
    const StarLayout layout = starLayout();
    Mesh m;
    placeStarVertices(layout, m);
    std::vector<Tri> faceTriangles = zipStarFace(layout);
    const std::vector<Tri> holes = cutStarHoles(layout, faceTriangles);
    addStarFaces(faceTriangles, m);
    addStarRim(layout, m);
    addStarHoleWalls(holes, m);
    if (m.triangles.size() != 1032) fail("star triangle count");
    addStarTexCoords(m);
    return m;
}

// ---------------------------------------------------------------------------------------

void check(const Mesh& m, const char* name) {
    std::vector<int> used(m.positions.size(), 0);
    for (const Tri& t : m.triangles)
        for (uint32_t v : t) {
            if (v >= m.positions.size()) fail(std::string(name) + ": index out of range");
            used[v]++;
        }
    for (int u : used)
        if (u == 0) fail(std::string(name) + ": unused vertex");
}

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    std::string s = buf;
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s + "f";
}

void writeFloats(FILE* f, const char* name, const std::vector<Vec3>& rows) {
    std::fprintf(f, "extern const float %s[%zu][3];\nconst float %s[%zu][3] = {\n", name,
                 rows.size(), name, rows.size());
    for (const Vec3& r : rows)
        std::fprintf(f, "    {%s, %s, %s},\n", number(r[0]).c_str(), number(r[1]).c_str(),
                     number(r[2]).c_str());
    std::fprintf(f, "};\n\n");
}

void writeMesh(FILE* f, const char* prefix, const Mesh& m) {
    std::string p = prefix;
    writeFloats(f, (p + "Positions").c_str(), m.positions);
    std::fprintf(f,
                 "extern const uint32_t %sIndices[%zu][3];\nconst uint32_t %sIndices[%zu][3] = {\n",
                 prefix, m.triangles.size(), prefix, m.triangles.size());
    for (const Tri& t : m.triangles) std::fprintf(f, "    {%u, %u, %u},\n", t[0], t[1], t[2]);
    std::fprintf(f, "};\n\n");
    writeFloats(f, (p + "FaceNormals").c_str(), m.faceNormals);
    writeFloats(f, (p + "TexCoords").c_str(), m.texCoords);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: meshgen OUT.cpp\n");
        return 2;
    }
    try {
        Mesh flag = makeFlag(), star = makeStar();
        check(flag, "flag");
        check(star, "star");
        std::string tmp = std::string(argv[1]) + ".tmp";
        FILE* f = std::fopen(tmp.c_str(), "w");
        if (!f) fail("cannot write " + tmp);
        std::fprintf(
            f,
            "// Generated by tools/meshgen: the tables of the embedded meshes. Do not edit.\n"
            "#include <cstdint>\n\n");
        writeMesh(f, "flag", flag);
        writeMesh(f, "star", star);
        // std::filesystem::rename replaces an older table on every system; C's rename does
        // not on Windows, where the Windows build runs this under Wine.
        std::error_code error;
        if (std::fclose(f) != 0) fail("cannot write " + tmp);
        std::filesystem::rename(tmp, argv[1], error);
        if (error) fail("cannot write " + std::string(argv[1]) + ": " + error.message());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "meshgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
