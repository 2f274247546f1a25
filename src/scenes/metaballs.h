// metaballs.h - six soft balls polygonised by marching cubes on a 22^3 grid.
//
// Nothing is cleared between rebuilds: values, normals and cached edge vertices carry the
// frame stamp at which they were written, and anything stamped otherwise is stale.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct GridPoint {
    float position[3];
    float normal[3];
    float value;
    int32_t valueStamp;
    int32_t normalStamp;
};

struct EdgeVertex {
    float position[3];
    float normal[3];
    int32_t stamp;
};

struct Metaball {
    float centre[3];
    float strength;
    float radius;
    float invRadiusSquared;
};

struct MetaballGrid {
    int32_t pointsX, pointsY, pointsZ;
    int32_t sizeX, sizeY, sizeZ;
    GridPoint* points;
    EdgeVertex* edgeVertices;  // three per grid point
    Metaball* balls;
    int32_t ballCount;
    float threshold;
    int32_t frameStamp;
    // Where polygoniseCell sends each vertex; null (the default) draws with GL.
    void (*vertexSink)(const float normal[3], const float position[3]);
    // When not null, polygoniseCell appends each vertex's position here instead (three
    // floats), and polygoniseGrid makes no GL call: the smooth surface refines them.
    std::vector<float>* collected;
    // With `collected`, when not null: the edge-cache slot (3 x point index + axis) of each
    // vertex collected, so that the corners the cells share can be told apart from the
    // rest.
    std::vector<uint32_t>* collectedSlots;
};

// Cell corners 0..7 as (i, j, k) offsets; edge e joins corner edgeStart[e] to edgeEnd[e].
extern const int8_t (&cornerOffset)[8][3];
extern const uint8_t (&edgeStart)[12];
extern const uint8_t (&edgeEnd)[12];
// Per corner configuration (bit m set when corner m is inside), ended by 255: the crossed
// edges in ascending order, and the triangles as edge triples, counter-clockwise seen from
// outside (the side of lower values).
extern const uint8_t (&crossedEdges)[256][13];
extern const uint8_t (&triangleTable)[256][16];

// A grid's vertexSink. Null: glNormal3fv then glVertex3fv inside the glBegin/glEnd of
// polygoniseGrid; with a sink installed no GL call is made at all (tests collect the
// triangles this way).
typedef void (*BlobVertexSink)(const float normal[3], const float position[3]);

// The show's grid: 22 points a side over 20 units, six balls, threshold 1. Null when memory
// runs out (scene 4 then draws no blobs).
MetaballGrid* createShowBlobs();
// The six balls of `grid` (from createShowBlobs) placed for blobClock (the timeline's
// clock) and drawn. Nothing without a grid.
void drawBlobs(MetaballGrid* grid, float blobClock);
// The same six balls placed for blobClock, in any grid of at least six balls.
void placeShowBalls(MetaballGrid* grid, float blobClock);
// Null when the arguments make no grid (fewer than 2 points or an extent under 1 on an
// axis, a negative ball count) or memory runs out.
MetaballGrid* createMetaballGrid(int32_t pointsX, int32_t pointsY, int32_t pointsZ, float sizeX,
                                 float sizeY, float sizeZ, int32_t ballCount);
float ballField(const Metaball* ball, float x, float y, float z);
void addBall(MetaballGrid* grid, const Metaball* ball);
void accumulateBalls(MetaballGrid* grid);
void polygoniseCell(MetaballGrid* grid, int32_t i, int32_t j, int32_t k);
void polygoniseGrid(MetaballGrid* grid);
// Frees the grid and its tables; null is fine.
void destroyMetaballGrid(MetaballGrid* grid);
