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
};

// A point of the refined surface.
struct SurfacePoint {
    float position[3];
    float normal[3];  // unit length, away from the blobs
};

// A triangle of the surface waiting to be cut or drawn.
struct BlobPiece {
    SurfacePoint corner[3];  // counter-clockwise from outside
    int depth;               // cuts since the grid's triangle
};

struct SmoothBlobs {
    MetaballGrid* grid = nullptr;  // 22 x detail points a side
    int detail = 0;
    float polygonisedClock = -1.0f;  // the blobClock `corners` hold triangles for
    std::vector<float> corners;      // the grid's triangles: three corners of 3 floats each
    std::vector<BlobPiece> pieces;     // scratch for one triangle's refinement
    long trianglesDrawn = 0;           // by the last pass (tests, benchmarks)
    // Where each corner goes; null (the default) draws with GL (see BlobVertexSink).
    BlobVertexSink vertexSink = nullptr;
};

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
