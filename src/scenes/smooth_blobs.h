// smooth_blobs.h - the blobs as smooth as the picture is large. The classic grid of 22
// points a side was sized for a 1024-pixel picture, where its cells span 25 to 30 pixels;
// at 2160p they would span over a hundred, and the silhouettes show as polygons. Here
// the grid grows with the picture (22 points a side per 1024 pixels, up to four times),
// the surface's corners are moved onto the true isosurface of the six balls with the
// field's own gradient as their normals, and the triangles are cut finer where the
// surface turns away from the viewer: there, along the silhouette, no straight piece is
// longer than a few pixels; elsewhere a coarser mesh with exact normals shades the same.
// The cut is longest-edge bisection, each edge cut or not by itself alone: the mesh stays
// closed.
// Main thread only (drawing: GL context current, or a vertexSink installed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scenes/metaballs.h"

// Where one pass sees the blobs from, in the grid's own coordinates.
struct BlobView {
    // Seen in perspective from this point, looking along -z (the pass's modelview, a
    // translation, undone) ...
    float eye[3] = {0.0f, 0.0f, 0.0f};
    // ... or squashed flat along z and seen along it (the shadow).
    bool flattened = false;
    // Pixels one grid unit spans: at distance 1 in perspective, everywhere when flattened.
    float pixelsPerUnit = 0.0f;
    // Near the silhouette: 0 (renders) cuts every piece to a few pixels; above 0 (the
    // live show) a piece is cut only where the surface strays from it by more than this
    // many pixels, or it is long: a gently curved outline keeps longer pieces, where they
    // show the same curve; away from it only what is shaded is cut (not the shadow's
    // inside, nor the far side of the lit blobs, which is culled).
    float strayPixels = 0.0f;
};

// The view of a pass drawn with the modelview moved by `offset` (and, flattened, squashed
// along z and scaled by `flatScale` in x and y: the shadow) through a lens of
// `lensDegrees` over a square scene texture of `sceneSide` texels.
BlobView blobPassView(const float offset[3], bool flattened, float flatScale, int sceneSide,
                      double lensDegrees);

// A point of the refined surface.
struct SurfacePoint {
    float position[3];
    float normal[3];  // unit length, away from the blobs
};

// A triangle of the surface waiting to be cut or drawn: its corners in SmoothBlobs::points.
struct BlobPiece {
    uint32_t corner[3];  // counter-clockwise from outside
    int depth;           // cuts since the grid's triangle
};

struct SmoothBlobs {
    MetaballGrid* grid = nullptr;  // 22 x detail points a side
    int detail = 0;
    float polygonisedClock = -1.0f;  // the blobClock `points` and `triangles` are for
    // The surface's points: first the grid's corners, each moved onto the surface once
    // for both passes of a frame, then the middles of the edges cut, each made once
    // whichever triangle or pass cuts it first.
    std::vector<SurfacePoint> points;
    std::vector<uint32_t> triangles;  // the grid's triangles: three points each
    // Scratch: the grid's vertices and their edge-cache slots as polygonised, each slot's
    // point (stamped with slotStamp when set), and one triangle's refinement.
    std::vector<float> gridCorners;
    std::vector<uint32_t> gridSlots, slotPoint, slotStamps;
    uint32_t slotStamp = 0;
    std::vector<BlobPiece> pieces;
    // The middle of each edge cut since the polygonisation: an open-addressed table from
    // the edge's two points to the middle's, its entries stamped with middleStamp.
    std::vector<uint64_t> middleKeys;
    std::vector<uint32_t> middleValues, middleStamps;
    uint32_t middleStamp = 0;
    size_t middlesKept = 0;
    long trianglesDrawn = 0;  // by the last pass (tests, benchmarks)
    // Where each corner goes; null (the default) draws with GL (see BlobVertexSink).
    BlobVertexSink vertexSink = nullptr;
};

// The live show's bound on how far the silhouette may stray from the true surface: half a
// pixel, where the classic grid's strays by several at 1024 pixels.
static const float liveBlobStrayPixels = 0.5f;

// The grid's detail for a scene texture of `sceneSide` texels: 1 up to 1535, then one
// more per 1024, at most 4.
int blobDetailFor(int sceneSide);
// The show's six balls at blobClock, polygonised on a grid of blobDetailFor(sceneSide)
// (made or remade here; the triangles kept for the next pass at the same clock), refined
// for `view` and drawn as GL triangles with a normal a corner (or sent to vertexSink).
// Nothing when memory runs out.
void drawSmoothBlobs(SmoothBlobs* blobs, float blobClock, int sceneSide, const BlobView& view);
void releaseSmoothBlobs(SmoothBlobs* blobs);
// How many times longer on screen the surface edge from a to b is than a straight piece
// may be there, for `view` (above 1: it is cut); the same whichever end comes first.
float blobEdgeNeed(const SurfacePoint& a, const SurfacePoint& b, const BlobView& view);
// `point` moved onto the isosurface of the grid's balls (threshold), its normal the
// field's gradient there, turned outwards. false where the field has no slope to follow.
bool projectOntoBlobs(const MetaballGrid* grid, SurfacePoint* point);
