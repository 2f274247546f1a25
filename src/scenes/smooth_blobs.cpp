// smooth_blobs.cpp - see smooth_blobs.h.
#include "scenes/smooth_blobs.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "gl/gl.h"

static const int classicPoints = 22;  // a side, for a 1024-pixel picture
static const int detailMax = 4;
// How long a straight piece of the surface may be on screen: at the silhouette, and
// elsewhere, where exact normals shade a coarser mesh the same. Near the silhouette means
// within grazingMargin (as a cosine) beyond what the edge itself turns through.
static const float finePixels = 3.0f, coarsePixels = 24.0f, grazingMargin = 0.05f;
// With a bound on the stray (BlobView::strayPixels), the longest a piece of the silhouette
// may be all the same: where the normals at its ends agree, the surface between them may
// still bend (a saddle between two blobs).
static const float silhouettePixelsMax = 16.0f;

int blobDetailFor(int sceneSide) {
    return std::max(1, std::min(detailMax, (sceneSide + 512) / 1024));
}

BlobView blobPassView(const float offset[3], bool flattened, float flatScale, int sceneSide,
                      double lensDegrees) {
    const double pi = 3.14159265358979323846;
    // Pixels one unit spans at distance 1 through the lens.
    const float lens = (float)(0.5 * sceneSide / std::tan(lensDegrees / 2.0 * pi / 180.0));
    BlobView view;
    view.flattened = flattened;
    view.pixelsPerUnit = flattened ? lens * flatScale / -offset[2] : lens;
    for (int c = 0; c < 3; ++c) view.eye[c] = -offset[c];
    return view;
}

static float dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The field of the grid's balls at p, and its gradient.
static float fieldAndSlope(const MetaballGrid* grid, const float p[3], float slope[3]) {
    float field = 0.0f;
    slope[0] = slope[1] = slope[2] = 0.0f;
    for (int32_t b = 0; b < grid->ballCount; ++b) {
        const Metaball& ball = grid->balls[b];
        const float d[3] = {p[0] - ball.centre[0], p[1] - ball.centre[1], p[2] - ball.centre[2]};
        const float q2 = dot3(d, d) * ball.invRadiusSquared;
        if (!(q2 < 1.0f)) continue;
        const float q = std::sqrt(q2), w = 1.0f - q;
        field += ball.strength * w * w * w;
        // d/dp of strength (1 - q)^3, with q = |d| / radius.
        if (q > 1e-6f) {
            const float k = -3.0f * ball.strength * w * w * ball.invRadiusSquared / q;
            for (int c = 0; c < 3; ++c) slope[c] += k * d[c];
        }
    }
    return field;
}

bool projectOntoBlobs(const MetaballGrid* grid, SurfacePoint* point) {
    float* p = point->position;
    float slope[3];
    // Newton's steps along the gradient, none longer than half a cell: the corners start
    // within a cell of the surface, and a weak slope between two blobs must not fling one.
    const float stepMax = 0.5f * (float)grid->sizeX / (float)grid->pointsX;
    for (int k = 0; k < 8; ++k) {
        const float f = fieldAndSlope(grid, p, slope);
        const float s2 = dot3(slope, slope);
        if (!(s2 > 1e-12f)) return false;
        float t = (f - grid->threshold) / s2;
        const float length = std::fabs(t) * std::sqrt(s2);
        if (length > stepMax) t *= stepMax / length;
        for (int c = 0; c < 3; ++c) p[c] -= t * slope[c];
        if (length < 1e-5f) break;
    }
    fieldAndSlope(grid, p, slope);
    const float s = std::sqrt(dot3(slope, slope));
    if (!(s > 0.0f)) return false;
    for (int c = 0; c < 3; ++c) point->normal[c] = -slope[c] / s;
    return true;
}

float blobEdgeNeed(const SurfacePoint& a, const SurfacePoint& b, const BlobView& view) {
    const float* p = a.position;
    const float* q = b.position;
    float length, scale, facingA, facingB;
    if (view.flattened) {
        length = std::hypot(q[0] - p[0], q[1] - p[1]);
        scale = view.pixelsPerUnit;
        facingA = a.normal[2];
        facingB = b.normal[2];
    } else {
        // On screen: what runs towards the eye looks short, and a silhouette is drawn
        // across such pieces; the viewer looks along -z of the grid.
        const float depthA = std::max(view.eye[2] - p[2], 1e-3f);
        const float depthB = std::max(view.eye[2] - q[2], 1e-3f);
        length = std::hypot((q[0] - view.eye[0]) / depthB - (p[0] - view.eye[0]) / depthA,
                            (q[1] - view.eye[1]) / depthB - (p[1] - view.eye[1]) / depthA);
        scale = view.pixelsPerUnit;
        const float toA[3] = {p[0] - view.eye[0], p[1] - view.eye[1], p[2] - view.eye[2]};
        const float toB[3] = {q[0] - view.eye[0], q[1] - view.eye[1], q[2] - view.eye[2]};
        facingA = dot3(a.normal, toA) / std::max(std::sqrt(dot3(toA, toA)), 1e-6f);
        facingB = dot3(b.normal, toB) / std::max(std::sqrt(dot3(toB, toB)), 1e-6f);
    }
    // An edge whose ends face different ways crosses the silhouette; one whose facing
    // changes along it by nearly as much as it is away from grazing may touch it between
    // its ends, where the surface curves further than the straight edge shows.
    const float nearest = std::min(std::fabs(facingA), std::fabs(facingB));
    const float margin = std::fabs(facingA - facingB) + grazingMargin;
    const bool silhouette = facingA * facingB <= 0.0f || nearest < margin;
    const float pixels = length * scale;
    const bool exact = !(view.strayPixels > 0.0f);
    if (!silhouette) {
        // Cut by need, what is not near the silhouette is cut only where it is shaded: the
        // shadow is one flat colour inside its outline, and the far side of the lit
        // blobs is culled.
        if (!exact && (view.flattened || (facingA > 0.0f && facingB > 0.0f))) return 0.0f;
        return pixels / coarsePixels;
    }
    if (exact) return pixels / finePixels;
    // A chord of an arc that turns through `turn` radians strays from it by about
    // turn / 8 of its length, along the normal; the normals at the ends turn as the
    // surface does. Seen from the eye, only the part of that across the line of sight
    // shows, and a chord that runs towards the eye is short on screen but not in space.
    const float cosine = std::max(-1.0f, std::min(1.0f, dot3(a.normal, b.normal)));
    const float turn = std::acos(cosine);
    const float d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    const float depth = view.flattened ? 1.0f : std::max(view.eye[2] - 0.5f * (p[2] + q[2]), 1e-3f);
    const float facing = 0.5f * (facingA + facingB);
    const float across = std::sqrt(std::max(0.0f, 1.0f - facing * facing));
    const float stray = std::sqrt(dot3(d, d)) * scale / depth * turn / 8.0f * across;
    return std::max(pixels / silhouettePixelsMax, stray / view.strayPixels);
}

// ---- One triangle, cut finer ------------------------------------------------------------
// Longest-edge bisection: a triangle with an edge longer on screen than it may be is cut
// in two at that edge's middle, moved onto the surface, and each half is looked at again.
// Whether an edge is cut depends on the edge alone, so the triangle on its other side cuts
// it too, at the same point: the mesh stays closed, with every corner on the surface.

static void emit(const SmoothBlobs* blobs, const SurfacePoint& p) {
    if (blobs->vertexSink) {
        blobs->vertexSink(p.normal, p.position);
        return;
    }
    glNormal3fv(p.normal);
    glVertex3fv(p.position);
}

// The middle of an edge, on the surface: the same point whichever end comes first.
static SurfacePoint middleOf(const MetaballGrid* grid, const SurfacePoint& a,
                             const SurfacePoint& b) {
    bool aFirst = true;
    for (int c = 0; c < 3; ++c)
        if (a.position[c] != b.position[c]) {
            aFirst = a.position[c] < b.position[c];
            break;
        }
    const SurfacePoint& first = aFirst ? a : b;
    const SurfacePoint& last = aFirst ? b : a;
    SurfacePoint m;
    for (int c = 0; c < 3; ++c) {
        m.position[c] = (first.position[c] + last.position[c]) * 0.5f;
        m.normal[c] = (first.normal[c] + last.normal[c]) * 0.5f;
    }
    projectOntoBlobs(grid, &m);
    return m;
}

// The table of middles, at least twice as large as what it holds.
static void growMiddles(SmoothBlobs* blobs) {
    const size_t size = blobs->middleKeys.size();
    if (size && blobs->middlesKept * 2 < size) return;
    std::vector<uint64_t> keys = std::move(blobs->middleKeys);
    std::vector<uint32_t> values = std::move(blobs->middleValues);
    std::vector<uint32_t> stamps = std::move(blobs->middleStamps);
    const size_t grown = size ? size * 2 : 4096;
    blobs->middleKeys.assign(grown, 0);
    blobs->middleValues.assign(grown, 0);
    blobs->middleStamps.assign(grown, 0);
    const uint32_t stamp = blobs->middleStamp;
    for (size_t k = 0; k < size; ++k) {
        if (stamps[k] != stamp) continue;
        size_t at = (size_t)(keys[k] * 0x9E3779B97F4A7C15ull >> 20) & (grown - 1);
        while (blobs->middleStamps[at] == stamp) at = (at + 1) & (grown - 1);
        blobs->middleKeys[at] = keys[k];
        blobs->middleValues[at] = values[k];
        blobs->middleStamps[at] = stamp;
    }
}

// The point in the middle of the edge from point a to point b, made the first time any
// triangle asks for it.
static uint32_t middlePoint(SmoothBlobs* blobs, uint32_t a, uint32_t b) {
    growMiddles(blobs);
    const uint64_t key = a < b ? (uint64_t)a << 32 | b : (uint64_t)b << 32 | a;
    const size_t mask = blobs->middleKeys.size() - 1;
    size_t at = (size_t)(key * 0x9E3779B97F4A7C15ull >> 20) & mask;
    for (; blobs->middleStamps[at] == blobs->middleStamp; at = (at + 1) & mask)
        if (blobs->middleKeys[at] == key) return blobs->middleValues[at];
    const uint32_t made = (uint32_t)blobs->points.size();
    const SurfacePoint m = middleOf(blobs->grid, blobs->points[a], blobs->points[b]);
    blobs->points.push_back(m);
    blobs->middleKeys[at] = key;
    blobs->middleValues[at] = made;
    blobs->middleStamps[at] = blobs->middleStamp;
    ++blobs->middlesKept;
    return made;
}

// Deep enough for a corner of 2^10 pieces; past it a triangle is drawn as it is.
static const int bisectionDepthMax = 20;

// The triangle, cut until no edge is too long, drawn. Returns how many triangles.
static long drawRefinedTriangle(SmoothBlobs* blobs, const uint32_t corner[3],
                                const BlobView& view) {
    std::vector<BlobPiece>& stack = blobs->pieces;
    stack.clear();
    stack.push_back({{corner[0], corner[1], corner[2]}, 0});
    long count = 0;
    while (!stack.empty()) {
        const BlobPiece piece = stack.back();
        stack.pop_back();
        const uint32_t* c = piece.corner;
        float worst = 1.0f;
        int cut = -1;
        for (int e = 0; e < 3 && piece.depth < bisectionDepthMax; ++e) {
            const float need =
                blobEdgeNeed(blobs->points[c[e]], blobs->points[c[(e + 1) % 3]], view);
            if (need > worst) {
                worst = need;
                cut = e;
            }
        }
        if (cut < 0) {
            for (int k = 0; k < 3; ++k) emit(blobs, blobs->points[c[k]]);
            ++count;
            continue;
        }
        // Edge cut runs from corner a to corner b; o is the third.
        const uint32_t a = c[cut], b = c[(cut + 1) % 3], o = c[(cut + 2) % 3];
        const uint32_t m = middlePoint(blobs, a, b);
        stack.push_back({{a, m, o}, piece.depth + 1});
        stack.push_back({{m, b, o}, piece.depth + 1});
    }
    return count;
}

// ---- The passes -------------------------------------------------------------------------

// The grid for this detail, made when the detail changes; false when memory runs out.
static bool gridFor(SmoothBlobs* blobs, int detail) {
    if (blobs->grid && blobs->detail == detail) return true;
    destroyMetaballGrid(blobs->grid);
    const int points = classicPoints * detail;
    blobs->grid = createMetaballGrid(points, points, points, 20.0f, 20.0f, 20.0f, 6);
    blobs->detail = blobs->grid ? detail : 0;
    blobs->polygonisedClock = -1.0f;
    if (!blobs->grid) return false;
    blobs->grid->threshold = 1.0f;
    blobs->slotPoint.assign(3 * (size_t)points * points * points, 0);
    blobs->slotStamps.assign(blobs->slotPoint.size(), 0);
    return true;
}

// The six balls at blobClock polygonised on the grid, each corner the cells share moved
// onto the surface once: the points and triangles both passes of a frame refine.
static void polygonise(SmoothBlobs* blobs, float blobClock) {
    MetaballGrid* grid = blobs->grid;
    placeShowBalls(grid, blobClock);
    blobs->gridCorners.clear();
    blobs->gridSlots.clear();
    grid->collected = &blobs->gridCorners;
    grid->collectedSlots = &blobs->gridSlots;
    polygoniseGrid(grid);
    grid->collected = nullptr;
    grid->collectedSlots = nullptr;
    blobs->polygonisedClock = blobClock;
    // A new stamp forgets every slot's point and every middle without clearing them.
    if (++blobs->slotStamp == 0) {
        std::fill(blobs->slotStamps.begin(), blobs->slotStamps.end(), 0u);
        blobs->slotStamp = 1;
    }
    if (++blobs->middleStamp == 0) {
        std::fill(blobs->middleStamps.begin(), blobs->middleStamps.end(), 0u);
        blobs->middleStamp = 1;
    }
    blobs->middlesKept = 0;
    blobs->points.clear();
    blobs->triangles.clear();
    const std::vector<float>& corners = blobs->gridCorners;
    for (size_t v = 0; v < blobs->gridSlots.size(); ++v) {
        const uint32_t slot = blobs->gridSlots[v];
        if (blobs->slotStamps[slot] != blobs->slotStamp) {
            SurfacePoint p;
            std::copy(&corners[3 * v], &corners[3 * v] + 3, p.position);
            p.normal[0] = p.normal[1] = 0.0f;
            p.normal[2] = 1.0f;
            projectOntoBlobs(grid, &p);
            blobs->slotStamps[slot] = blobs->slotStamp;
            blobs->slotPoint[slot] = (uint32_t)blobs->points.size();
            blobs->points.push_back(p);
        }
        blobs->triangles.push_back(blobs->slotPoint[slot]);
    }
}

void drawSmoothBlobs(SmoothBlobs* blobs, float blobClock, int sceneSide, const BlobView& view) {
    blobs->trianglesDrawn = 0;
    if (!gridFor(blobs, blobDetailFor(sceneSide))) return;
    // Both passes of a frame draw the same blobs: polygonised once.
    if (blobs->polygonisedClock != blobClock) polygonise(blobs, blobClock);
    const bool toGL = !blobs->vertexSink;
    if (toGL) glBegin(GL_TRIANGLES);
    const std::vector<uint32_t>& triangles = blobs->triangles;
    for (size_t t = 0; t + 3 <= triangles.size(); t += 3)
        blobs->trianglesDrawn += drawRefinedTriangle(blobs, &triangles[t], view);
    if (toGL) glEnd();
}

void releaseSmoothBlobs(SmoothBlobs* blobs) {
    destroyMetaballGrid(blobs->grid);
    *blobs = SmoothBlobs();
}
