// metaballs.cpp - six soft balls summed on a 22^3 grid and polygonised by marching cubes
// every call, with stamps instead of clearing and one cached vertex per crossed grid edge.
#include "scenes/metaballs.h"

#include <cmath>
#include <cstdlib>

#include "gl/gl.h"

// ---- Tables -----------------------------------------------------------------------------

static constexpr int8_t corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                         {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Edge e runs from corner edgeFrom[e] to corner edgeTo[e]. Edges 0 to 3 go round the face at z =
// 0, 4 to 7 round the face at z = 1, and 8 to 11 join the two along z as 0-4, 1-5, 3-7 and 2-6.
// The order of the last two is what deriveTables has to reconcile with the published table.
static constexpr uint8_t edgeFrom[12] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 3, 2};
static constexpr uint8_t edgeTo[12] = {1, 2, 3, 0, 5, 6, 7, 4, 4, 5, 7, 6};

// The arrays above are static, so these references give them names that other source files can
// link to, without a second copy. The constexpr functions below read the arrays themselves.
const int8_t (&cornerOffset)[8][3] = corners;
const uint8_t (&edgeStart)[12] = edgeFrom;
const uint8_t (&edgeEnd)[12] = edgeTo;

// The widely published marching-cubes triangle table, row for row, -1 ending each row.
// Its edge numbering has edge 10 on corners 2-6 and edge 11 on corners 3-7, and its
// triangles face the other way round for our inside rule; deriveTables fixes both.
static constexpr int8_t publishedTriangles[256][16] = {
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 1, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 8, 3, 9, 8, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 3, 1, 2, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {9, 2, 10, 0, 2, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {2, 8, 3, 2, 10, 8, 10, 9, 8, -1, -1, -1, -1, -1, -1, -1},
    {3, 11, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 11, 2, 8, 11, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 9, 0, 2, 3, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 11, 2, 1, 9, 11, 9, 8, 11, -1, -1, -1, -1, -1, -1, -1},
    {3, 10, 1, 11, 10, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 10, 1, 0, 8, 10, 8, 11, 10, -1, -1, -1, -1, -1, -1, -1},
    {3, 9, 0, 3, 11, 9, 11, 10, 9, -1, -1, -1, -1, -1, -1, -1},
    {9, 8, 10, 10, 8, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 7, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 3, 0, 7, 3, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 1, 9, 8, 4, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 1, 9, 4, 7, 1, 7, 3, 1, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 10, 8, 4, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 4, 7, 3, 0, 4, 1, 2, 10, -1, -1, -1, -1, -1, -1, -1},
    {9, 2, 10, 9, 0, 2, 8, 4, 7, -1, -1, -1, -1, -1, -1, -1},
    {2, 10, 9, 2, 9, 7, 2, 7, 3, 7, 9, 4, -1, -1, -1, -1},
    {8, 4, 7, 3, 11, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {11, 4, 7, 11, 2, 4, 2, 0, 4, -1, -1, -1, -1, -1, -1, -1},
    {9, 0, 1, 8, 4, 7, 2, 3, 11, -1, -1, -1, -1, -1, -1, -1},
    {4, 7, 11, 9, 4, 11, 9, 11, 2, 9, 2, 1, -1, -1, -1, -1},
    {3, 10, 1, 3, 11, 10, 7, 8, 4, -1, -1, -1, -1, -1, -1, -1},
    {1, 11, 10, 1, 4, 11, 1, 0, 4, 7, 11, 4, -1, -1, -1, -1},
    {4, 7, 8, 9, 0, 11, 9, 11, 10, 11, 0, 3, -1, -1, -1, -1},
    {4, 7, 11, 4, 11, 9, 9, 11, 10, -1, -1, -1, -1, -1, -1, -1},
    {9, 5, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {9, 5, 4, 0, 8, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 5, 4, 1, 5, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {8, 5, 4, 8, 3, 5, 3, 1, 5, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 10, 9, 5, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 0, 8, 1, 2, 10, 4, 9, 5, -1, -1, -1, -1, -1, -1, -1},
    {5, 2, 10, 5, 4, 2, 4, 0, 2, -1, -1, -1, -1, -1, -1, -1},
    {2, 10, 5, 3, 2, 5, 3, 5, 4, 3, 4, 8, -1, -1, -1, -1},
    {9, 5, 4, 2, 3, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 11, 2, 0, 8, 11, 4, 9, 5, -1, -1, -1, -1, -1, -1, -1},
    {0, 5, 4, 0, 1, 5, 2, 3, 11, -1, -1, -1, -1, -1, -1, -1},
    {2, 1, 5, 2, 5, 8, 2, 8, 11, 4, 8, 5, -1, -1, -1, -1},
    {10, 3, 11, 10, 1, 3, 9, 5, 4, -1, -1, -1, -1, -1, -1, -1},
    {4, 9, 5, 0, 8, 1, 8, 10, 1, 8, 11, 10, -1, -1, -1, -1},
    {5, 4, 0, 5, 0, 11, 5, 11, 10, 11, 0, 3, -1, -1, -1, -1},
    {5, 4, 8, 5, 8, 10, 10, 8, 11, -1, -1, -1, -1, -1, -1, -1},
    {9, 7, 8, 5, 7, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {9, 3, 0, 9, 5, 3, 5, 7, 3, -1, -1, -1, -1, -1, -1, -1},
    {0, 7, 8, 0, 1, 7, 1, 5, 7, -1, -1, -1, -1, -1, -1, -1},
    {1, 5, 3, 3, 5, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {9, 7, 8, 9, 5, 7, 10, 1, 2, -1, -1, -1, -1, -1, -1, -1},
    {10, 1, 2, 9, 5, 0, 5, 3, 0, 5, 7, 3, -1, -1, -1, -1},
    {8, 0, 2, 8, 2, 5, 8, 5, 7, 10, 5, 2, -1, -1, -1, -1},
    {2, 10, 5, 2, 5, 3, 3, 5, 7, -1, -1, -1, -1, -1, -1, -1},
    {7, 9, 5, 7, 8, 9, 3, 11, 2, -1, -1, -1, -1, -1, -1, -1},
    {9, 5, 7, 9, 7, 2, 9, 2, 0, 2, 7, 11, -1, -1, -1, -1},
    {2, 3, 11, 0, 1, 8, 1, 7, 8, 1, 5, 7, -1, -1, -1, -1},
    {11, 2, 1, 11, 1, 7, 7, 1, 5, -1, -1, -1, -1, -1, -1, -1},
    {9, 5, 8, 8, 5, 7, 10, 1, 3, 10, 3, 11, -1, -1, -1, -1},
    {5, 7, 0, 5, 0, 9, 7, 11, 0, 1, 0, 10, 11, 10, 0, -1},
    {11, 10, 0, 11, 0, 3, 10, 5, 0, 8, 0, 7, 5, 7, 0, -1},
    {11, 10, 5, 7, 11, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {10, 6, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 3, 5, 10, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {9, 0, 1, 5, 10, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 8, 3, 1, 9, 8, 5, 10, 6, -1, -1, -1, -1, -1, -1, -1},
    {1, 6, 5, 2, 6, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 6, 5, 1, 2, 6, 3, 0, 8, -1, -1, -1, -1, -1, -1, -1},
    {9, 6, 5, 9, 0, 6, 0, 2, 6, -1, -1, -1, -1, -1, -1, -1},
    {5, 9, 8, 5, 8, 2, 5, 2, 6, 3, 2, 8, -1, -1, -1, -1},
    {2, 3, 11, 10, 6, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {11, 0, 8, 11, 2, 0, 10, 6, 5, -1, -1, -1, -1, -1, -1, -1},
    {0, 1, 9, 2, 3, 11, 5, 10, 6, -1, -1, -1, -1, -1, -1, -1},
    {5, 10, 6, 1, 9, 2, 9, 11, 2, 9, 8, 11, -1, -1, -1, -1},
    {6, 3, 11, 6, 5, 3, 5, 1, 3, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 11, 0, 11, 5, 0, 5, 1, 5, 11, 6, -1, -1, -1, -1},
    {3, 11, 6, 0, 3, 6, 0, 6, 5, 0, 5, 9, -1, -1, -1, -1},
    {6, 5, 9, 6, 9, 11, 11, 9, 8, -1, -1, -1, -1, -1, -1, -1},
    {5, 10, 6, 4, 7, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 3, 0, 4, 7, 3, 6, 5, 10, -1, -1, -1, -1, -1, -1, -1},
    {1, 9, 0, 5, 10, 6, 8, 4, 7, -1, -1, -1, -1, -1, -1, -1},
    {10, 6, 5, 1, 9, 7, 1, 7, 3, 7, 9, 4, -1, -1, -1, -1},
    {6, 1, 2, 6, 5, 1, 4, 7, 8, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 5, 5, 2, 6, 3, 0, 4, 3, 4, 7, -1, -1, -1, -1},
    {8, 4, 7, 9, 0, 5, 0, 6, 5, 0, 2, 6, -1, -1, -1, -1},
    {7, 3, 9, 7, 9, 4, 3, 2, 9, 5, 9, 6, 2, 6, 9, -1},
    {3, 11, 2, 7, 8, 4, 10, 6, 5, -1, -1, -1, -1, -1, -1, -1},
    {5, 10, 6, 4, 7, 2, 4, 2, 0, 2, 7, 11, -1, -1, -1, -1},
    {0, 1, 9, 4, 7, 8, 2, 3, 11, 5, 10, 6, -1, -1, -1, -1},
    {9, 2, 1, 9, 11, 2, 9, 4, 11, 7, 11, 4, 5, 10, 6, -1},
    {8, 4, 7, 3, 11, 5, 3, 5, 1, 5, 11, 6, -1, -1, -1, -1},
    {5, 1, 11, 5, 11, 6, 1, 0, 11, 7, 11, 4, 0, 4, 11, -1},
    {0, 5, 9, 0, 6, 5, 0, 3, 6, 11, 6, 3, 8, 4, 7, -1},
    {6, 5, 9, 6, 9, 11, 4, 7, 9, 7, 11, 9, -1, -1, -1, -1},
    {10, 4, 9, 6, 4, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 10, 6, 4, 9, 10, 0, 8, 3, -1, -1, -1, -1, -1, -1, -1},
    {10, 0, 1, 10, 6, 0, 6, 4, 0, -1, -1, -1, -1, -1, -1, -1},
    {8, 3, 1, 8, 1, 6, 8, 6, 4, 6, 1, 10, -1, -1, -1, -1},
    {1, 4, 9, 1, 2, 4, 2, 6, 4, -1, -1, -1, -1, -1, -1, -1},
    {3, 0, 8, 1, 2, 9, 2, 4, 9, 2, 6, 4, -1, -1, -1, -1},
    {0, 2, 4, 4, 2, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {8, 3, 2, 8, 2, 4, 4, 2, 6, -1, -1, -1, -1, -1, -1, -1},
    {10, 4, 9, 10, 6, 4, 11, 2, 3, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 2, 2, 8, 11, 4, 9, 10, 4, 10, 6, -1, -1, -1, -1},
    {3, 11, 2, 0, 1, 6, 0, 6, 4, 6, 1, 10, -1, -1, -1, -1},
    {6, 4, 1, 6, 1, 10, 4, 8, 1, 2, 1, 11, 8, 11, 1, -1},
    {9, 6, 4, 9, 3, 6, 9, 1, 3, 11, 6, 3, -1, -1, -1, -1},
    {8, 11, 1, 8, 1, 0, 11, 6, 1, 9, 1, 4, 6, 4, 1, -1},
    {3, 11, 6, 3, 6, 0, 0, 6, 4, -1, -1, -1, -1, -1, -1, -1},
    {6, 4, 8, 11, 6, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {7, 10, 6, 7, 8, 10, 8, 9, 10, -1, -1, -1, -1, -1, -1, -1},
    {0, 7, 3, 0, 10, 7, 0, 9, 10, 6, 7, 10, -1, -1, -1, -1},
    {10, 6, 7, 1, 10, 7, 1, 7, 8, 1, 8, 0, -1, -1, -1, -1},
    {10, 6, 7, 10, 7, 1, 1, 7, 3, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 6, 1, 6, 8, 1, 8, 9, 8, 6, 7, -1, -1, -1, -1},
    {2, 6, 9, 2, 9, 1, 6, 7, 9, 0, 9, 3, 7, 3, 9, -1},
    {7, 8, 0, 7, 0, 6, 6, 0, 2, -1, -1, -1, -1, -1, -1, -1},
    {7, 3, 2, 6, 7, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {2, 3, 11, 10, 6, 8, 10, 8, 9, 8, 6, 7, -1, -1, -1, -1},
    {2, 0, 7, 2, 7, 11, 0, 9, 7, 6, 7, 10, 9, 10, 7, -1},
    {1, 8, 0, 1, 7, 8, 1, 10, 7, 6, 7, 10, 2, 3, 11, -1},
    {11, 2, 1, 11, 1, 7, 10, 6, 1, 6, 7, 1, -1, -1, -1, -1},
    {8, 9, 6, 8, 6, 7, 9, 1, 6, 11, 6, 3, 1, 3, 6, -1},
    {0, 9, 1, 11, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {7, 8, 0, 7, 0, 6, 3, 11, 0, 11, 6, 0, -1, -1, -1, -1},
    {7, 11, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {7, 6, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 0, 8, 11, 7, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 1, 9, 11, 7, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {8, 1, 9, 8, 3, 1, 11, 7, 6, -1, -1, -1, -1, -1, -1, -1},
    {10, 1, 2, 6, 11, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 10, 3, 0, 8, 6, 11, 7, -1, -1, -1, -1, -1, -1, -1},
    {2, 9, 0, 2, 10, 9, 6, 11, 7, -1, -1, -1, -1, -1, -1, -1},
    {6, 11, 7, 2, 10, 3, 10, 8, 3, 10, 9, 8, -1, -1, -1, -1},
    {7, 2, 3, 6, 2, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {7, 0, 8, 7, 6, 0, 6, 2, 0, -1, -1, -1, -1, -1, -1, -1},
    {2, 7, 6, 2, 3, 7, 0, 1, 9, -1, -1, -1, -1, -1, -1, -1},
    {1, 6, 2, 1, 8, 6, 1, 9, 8, 8, 7, 6, -1, -1, -1, -1},
    {10, 7, 6, 10, 1, 7, 1, 3, 7, -1, -1, -1, -1, -1, -1, -1},
    {10, 7, 6, 1, 7, 10, 1, 8, 7, 1, 0, 8, -1, -1, -1, -1},
    {0, 3, 7, 0, 7, 10, 0, 10, 9, 6, 10, 7, -1, -1, -1, -1},
    {7, 6, 10, 7, 10, 8, 8, 10, 9, -1, -1, -1, -1, -1, -1, -1},
    {6, 8, 4, 11, 8, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 6, 11, 3, 0, 6, 0, 4, 6, -1, -1, -1, -1, -1, -1, -1},
    {8, 6, 11, 8, 4, 6, 9, 0, 1, -1, -1, -1, -1, -1, -1, -1},
    {9, 4, 6, 9, 6, 3, 9, 3, 1, 11, 3, 6, -1, -1, -1, -1},
    {6, 8, 4, 6, 11, 8, 2, 10, 1, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 10, 3, 0, 11, 0, 6, 11, 0, 4, 6, -1, -1, -1, -1},
    {4, 11, 8, 4, 6, 11, 0, 2, 9, 2, 10, 9, -1, -1, -1, -1},
    {10, 9, 3, 10, 3, 2, 9, 4, 3, 11, 3, 6, 4, 6, 3, -1},
    {8, 2, 3, 8, 4, 2, 4, 6, 2, -1, -1, -1, -1, -1, -1, -1},
    {0, 4, 2, 4, 6, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 9, 0, 2, 3, 4, 2, 4, 6, 4, 3, 8, -1, -1, -1, -1},
    {1, 9, 4, 1, 4, 2, 2, 4, 6, -1, -1, -1, -1, -1, -1, -1},
    {8, 1, 3, 8, 6, 1, 8, 4, 6, 6, 10, 1, -1, -1, -1, -1},
    {10, 1, 0, 10, 0, 6, 6, 0, 4, -1, -1, -1, -1, -1, -1, -1},
    {4, 6, 3, 4, 3, 8, 6, 10, 3, 0, 3, 9, 10, 9, 3, -1},
    {10, 9, 4, 6, 10, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 9, 5, 7, 6, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 3, 4, 9, 5, 11, 7, 6, -1, -1, -1, -1, -1, -1, -1},
    {5, 0, 1, 5, 4, 0, 7, 6, 11, -1, -1, -1, -1, -1, -1, -1},
    {11, 7, 6, 8, 3, 4, 3, 5, 4, 3, 1, 5, -1, -1, -1, -1},
    {9, 5, 4, 10, 1, 2, 7, 6, 11, -1, -1, -1, -1, -1, -1, -1},
    {6, 11, 7, 1, 2, 10, 0, 8, 3, 4, 9, 5, -1, -1, -1, -1},
    {7, 6, 11, 5, 4, 10, 4, 2, 10, 4, 0, 2, -1, -1, -1, -1},
    {3, 4, 8, 3, 5, 4, 3, 2, 5, 10, 5, 2, 11, 7, 6, -1},
    {7, 2, 3, 7, 6, 2, 5, 4, 9, -1, -1, -1, -1, -1, -1, -1},
    {9, 5, 4, 0, 8, 6, 0, 6, 2, 6, 8, 7, -1, -1, -1, -1},
    {3, 6, 2, 3, 7, 6, 1, 5, 0, 5, 4, 0, -1, -1, -1, -1},
    {6, 2, 8, 6, 8, 7, 2, 1, 8, 4, 8, 5, 1, 5, 8, -1},
    {9, 5, 4, 10, 1, 6, 1, 7, 6, 1, 3, 7, -1, -1, -1, -1},
    {1, 6, 10, 1, 7, 6, 1, 0, 7, 8, 7, 0, 9, 5, 4, -1},
    {4, 0, 10, 4, 10, 5, 0, 3, 10, 6, 10, 7, 3, 7, 10, -1},
    {7, 6, 10, 7, 10, 8, 5, 4, 10, 4, 8, 10, -1, -1, -1, -1},
    {6, 9, 5, 6, 11, 9, 11, 8, 9, -1, -1, -1, -1, -1, -1, -1},
    {3, 6, 11, 0, 6, 3, 0, 5, 6, 0, 9, 5, -1, -1, -1, -1},
    {0, 11, 8, 0, 5, 11, 0, 1, 5, 5, 6, 11, -1, -1, -1, -1},
    {6, 11, 3, 6, 3, 5, 5, 3, 1, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 10, 9, 5, 11, 9, 11, 8, 11, 5, 6, -1, -1, -1, -1},
    {0, 11, 3, 0, 6, 11, 0, 9, 6, 5, 6, 9, 1, 2, 10, -1},
    {11, 8, 5, 11, 5, 6, 8, 0, 5, 10, 5, 2, 0, 2, 5, -1},
    {6, 11, 3, 6, 3, 5, 2, 10, 3, 10, 5, 3, -1, -1, -1, -1},
    {5, 8, 9, 5, 2, 8, 5, 6, 2, 3, 8, 2, -1, -1, -1, -1},
    {9, 5, 6, 9, 6, 0, 0, 6, 2, -1, -1, -1, -1, -1, -1, -1},
    {1, 5, 8, 1, 8, 0, 5, 6, 8, 3, 8, 2, 6, 2, 8, -1},
    {1, 5, 6, 2, 1, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 3, 6, 1, 6, 10, 3, 8, 6, 5, 6, 9, 8, 9, 6, -1},
    {10, 1, 0, 10, 0, 6, 9, 5, 0, 5, 6, 0, -1, -1, -1, -1},
    {0, 3, 8, 5, 6, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {10, 5, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {11, 5, 10, 7, 5, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {11, 5, 10, 11, 7, 5, 8, 3, 0, -1, -1, -1, -1, -1, -1, -1},
    {5, 11, 7, 5, 10, 11, 1, 9, 0, -1, -1, -1, -1, -1, -1, -1},
    {10, 7, 5, 10, 11, 7, 9, 8, 1, 8, 3, 1, -1, -1, -1, -1},
    {11, 1, 2, 11, 7, 1, 7, 5, 1, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 3, 1, 2, 7, 1, 7, 5, 7, 2, 11, -1, -1, -1, -1},
    {9, 7, 5, 9, 2, 7, 9, 0, 2, 2, 11, 7, -1, -1, -1, -1},
    {7, 5, 2, 7, 2, 11, 5, 9, 2, 3, 2, 8, 9, 8, 2, -1},
    {2, 5, 10, 2, 3, 5, 3, 7, 5, -1, -1, -1, -1, -1, -1, -1},
    {8, 2, 0, 8, 5, 2, 8, 7, 5, 10, 2, 5, -1, -1, -1, -1},
    {9, 0, 1, 5, 10, 3, 5, 3, 7, 3, 10, 2, -1, -1, -1, -1},
    {9, 8, 2, 9, 2, 1, 8, 7, 2, 10, 2, 5, 7, 5, 2, -1},
    {1, 3, 5, 3, 7, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 7, 0, 7, 1, 1, 7, 5, -1, -1, -1, -1, -1, -1, -1},
    {9, 0, 3, 9, 3, 5, 5, 3, 7, -1, -1, -1, -1, -1, -1, -1},
    {9, 8, 7, 5, 9, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {5, 8, 4, 5, 10, 8, 10, 11, 8, -1, -1, -1, -1, -1, -1, -1},
    {5, 0, 4, 5, 11, 0, 5, 10, 11, 11, 3, 0, -1, -1, -1, -1},
    {0, 1, 9, 8, 4, 10, 8, 10, 11, 10, 4, 5, -1, -1, -1, -1},
    {10, 11, 4, 10, 4, 5, 11, 3, 4, 9, 4, 1, 3, 1, 4, -1},
    {2, 5, 1, 2, 8, 5, 2, 11, 8, 4, 5, 8, -1, -1, -1, -1},
    {0, 4, 11, 0, 11, 3, 4, 5, 11, 2, 11, 1, 5, 1, 11, -1},
    {0, 2, 5, 0, 5, 9, 2, 11, 5, 4, 5, 8, 11, 8, 5, -1},
    {9, 4, 5, 2, 11, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {2, 5, 10, 3, 5, 2, 3, 4, 5, 3, 8, 4, -1, -1, -1, -1},
    {5, 10, 2, 5, 2, 4, 4, 2, 0, -1, -1, -1, -1, -1, -1, -1},
    {3, 10, 2, 3, 5, 10, 3, 8, 5, 4, 5, 8, 0, 1, 9, -1},
    {5, 10, 2, 5, 2, 4, 1, 9, 2, 9, 4, 2, -1, -1, -1, -1},
    {8, 4, 5, 8, 5, 3, 3, 5, 1, -1, -1, -1, -1, -1, -1, -1},
    {0, 4, 5, 1, 0, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {8, 4, 5, 8, 5, 3, 9, 0, 5, 0, 3, 5, -1, -1, -1, -1},
    {9, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 11, 7, 4, 9, 11, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 3, 4, 9, 7, 9, 11, 7, 9, 10, 11, -1, -1, -1, -1},
    {1, 10, 11, 1, 11, 4, 1, 4, 0, 7, 4, 11, -1, -1, -1, -1},
    {3, 1, 4, 3, 4, 8, 1, 10, 4, 7, 4, 11, 10, 11, 4, -1},
    {4, 11, 7, 9, 11, 4, 9, 2, 11, 9, 1, 2, -1, -1, -1, -1},
    {9, 7, 4, 9, 11, 7, 9, 1, 11, 2, 11, 1, 0, 8, 3, -1},
    {11, 7, 4, 11, 4, 2, 2, 4, 0, -1, -1, -1, -1, -1, -1, -1},
    {11, 7, 4, 11, 4, 2, 8, 3, 4, 3, 2, 4, -1, -1, -1, -1},
    {2, 9, 10, 2, 7, 9, 2, 3, 7, 7, 4, 9, -1, -1, -1, -1},
    {9, 10, 7, 9, 7, 4, 10, 2, 7, 8, 7, 0, 2, 0, 7, -1},
    {3, 7, 10, 3, 10, 2, 7, 4, 10, 1, 10, 0, 4, 0, 10, -1},
    {1, 10, 2, 8, 7, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 9, 1, 4, 1, 7, 7, 1, 3, -1, -1, -1, -1, -1, -1, -1},
    {4, 9, 1, 4, 1, 7, 0, 8, 1, 8, 7, 1, -1, -1, -1, -1},
    {4, 0, 3, 7, 4, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 8, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {9, 10, 8, 10, 11, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 0, 9, 3, 9, 11, 11, 9, 10, -1, -1, -1, -1, -1, -1, -1},
    {0, 1, 10, 0, 10, 8, 8, 10, 11, -1, -1, -1, -1, -1, -1, -1},
    {3, 1, 10, 11, 3, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 11, 1, 11, 9, 9, 11, 8, -1, -1, -1, -1, -1, -1, -1},
    {3, 0, 9, 3, 9, 11, 1, 2, 9, 2, 11, 9, -1, -1, -1, -1},
    {0, 2, 11, 8, 0, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 2, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {2, 3, 8, 2, 8, 10, 10, 8, 9, -1, -1, -1, -1, -1, -1, -1},
    {9, 10, 2, 0, 9, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {2, 3, 8, 2, 8, 10, 0, 1, 8, 1, 10, 8, -1, -1, -1, -1},
    {1, 10, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 3, 8, 9, 1, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 9, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 3, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};

// Both tables are indexed by a cell's configuration, in which bit c is set when corner c is
// inside, and both end a row with 255. A cell has 12 edges, hence 13 entries for the crossed ones.
// A triangle row holds at most five triangles, 15 edge numbers, and the end mark.
struct MarchingTables {
    uint8_t crossed[256][13];
    uint8_t triangles[256][16];
};

// Works out both tables at compile time. For configuration 1, with corner 0 alone inside, the
// crossed edges are 0, 3 and 8, and the published triangle 0, 8, 3 turns into 0, 3, 8.
static constexpr MarchingTables deriveTables() {
    MarchingTables t{};
    for (int config = 0; config < 256; ++config) {
        int n = 0;
        for (int e = 0; e < 12; ++e) {
            // An edge is crossed when its two ends lie on different sides of the surface. The bits
            // tested here must be the ones polygoniseCell sets, bit c for corner c.
            bool startInside = (config >> edgeFrom[e]) & 1;
            bool endInside = (config >> edgeTo[e]) & 1;
            if (startInside != endInside) t.crossed[config][n++] = uint8_t(e);
        }
        // Filling the whole rest of the row puts at least one 255 after the edges, even if all 12
        // were crossed, so the loop in polygoniseCell needs no count.
        for (; n < 13; ++n) t.crossed[config][n] = 255;

        // The row starts as all end marks. The loop below writes entries 0 to 14 at the most, so
        // the last one stays 255 for the loops that walk the row.
        for (int k = 0; k < 16; ++k) t.triangles[config][k] = 255;
        for (int k = 0; k + 2 < 16 && publishedTriangles[config][k] >= 0; k += 3) {
            auto relabel = [](int e) { return uint8_t(e == 10 ? 11 : e == 11 ? 10 : e); };
            // Swapping the second and third corner of each triangle turns it to face the other
            // way. Configuration 4 shows both changes: the published 1, 2, 10 becomes 1, 11, 2,
            // since the edge on corners 2-6 is number 11 here.
            t.triangles[config][k] = relabel(publishedTriangles[config][k]);
            t.triangles[config][k + 1] = relabel(publishedTriangles[config][k + 2]);
            t.triangles[config][k + 2] = relabel(publishedTriangles[config][k + 1]);
        }
    }
    return t;
}

// Being constexpr, the tables are constants in the program: nothing is computed at start-up, and
// code that runs before main can read them through the references below.
static constexpr MarchingTables marching = deriveTables();
const uint8_t (&crossedEdges)[256][13] = marching.crossed;
const uint8_t (&triangleTable)[256][16] = marching.triangles;

// Per edge: its axis (0 x, 1 y, 2 z) and the corner with the larger coordinate along it. The
// cache slot of an edge belongs to that corner's grid point, so the cells on either side of
// the edge find the same slot.
struct EdgeSlots {
    uint8_t axis[12];
    uint8_t highCorner[12];
};

// The two corners of an edge differ along exactly one axis, so the inner loop stores one axis and
// one corner for each edge. Edge 2 goes from corner 2 at (1, 1, 0) to corner 3 at (0, 1, 0): its
// axis is x and its high corner is 2, the one it starts from.
static constexpr EdgeSlots deriveEdgeSlots() {
    EdgeSlots s{};
    for (int e = 0; e < 12; ++e)
        for (int a = 0; a < 3; ++a) {
            int from = corners[edgeFrom[e]][a], to = corners[edgeTo[e]][a];
            if (from != to) {
                s.axis[e] = uint8_t(a);
                // The direction in which the tables list an edge does not matter here: the end
                // with coordinate 1 is taken whether it is the start or the finish. Edges 2, 3, 6
                // and 7 run backwards and take their start.
                s.highCorner[e] = to > from ? edgeTo[e] : edgeFrom[e];
            }
        }
    return s;
}
static constexpr EdgeSlots edgeSlots = deriveEdgeSlots();

// ---- Emission ---------------------------------------------------------------------------

static void glVertexSink(const float normal[3], const float position[3]) {
    // The normal goes first because glVertex3fv emits the vertex with whatever normal is current
    // at that moment. The calls have to fall between the glBegin and glEnd of polygoniseGrid.
    glNormal3fv(normal);
    glVertex3fv(position);
}

// ---- Grid and field ---------------------------------------------------------------------

MetaballGrid* createMetaballGrid(int32_t pointsX, int32_t pointsY, int32_t pointsZ, float sizeX,
                                 float sizeY, float sizeZ, int32_t ballCount) {
    const int32_t limit = 1024;  // far above any use; keeps the sizes below from overflowing
    // Two points per axis is the least that makes a cell, and refreshNormal relies on it too: a
    // point on the last layer then has one before it to take a difference with.
    if (pointsX < 2 || pointsY < 2 || pointsZ < 2 || pointsX > limit || pointsY > limit ||
        pointsZ > limit || ballCount < 0 || ballCount > limit)
        return nullptr;
    // Written as a negated "all is well" so that a NaN size, for which every comparison is false,
    // is refused as well. A size of at least 1 stays at least 1 when cut to an integer below, and
    // boxRange divides by that integer. The upper bound keeps the conversion within int32_t.
    if (!(sizeX >= 1.0f && sizeY >= 1.0f && sizeZ >= 1.0f && sizeX < 1e9f && sizeY < 1e9f &&
          sizeZ < 1e9f))
        return nullptr;
    size_t count = size_t(pointsX) * size_t(pointsY) * size_t(pointsZ);
    // The zeroed record leaves vertexSink, collected and collectedSlots null, so a new grid sends
    // its triangles to GL until the caller sets one of them.
    auto* grid = static_cast<MetaballGrid*>(std::calloc(1, sizeof(MetaballGrid)));
    auto* points = static_cast<GridPoint*>(std::calloc(count, sizeof(GridPoint)));
    // Three slots per grid point, one for each axis: a point owns the edges that arrive at it from
    // the next lower point along x, y and z.
    auto* edges = static_cast<EdgeVertex*>(std::calloc(3 * count, sizeof(EdgeVertex)));
    // With no balls, room for one is still asked for: calloc of nothing may return null, which the
    // test below would take for a failure.
    auto* balls = static_cast<Metaball*>(
        std::calloc(ballCount > 0 ? size_t(ballCount) : 1, sizeof(Metaball)));
    // The four blocks are checked together. Freeing a null pointer does nothing, so whichever of
    // them did succeed are released without further tests.
    if (!grid || !points || !edges || !balls) {
        std::free(grid);
        std::free(points);
        std::free(edges);
        std::free(balls);
        return nullptr;
    }
    grid->pointsX = pointsX;
    grid->pointsY = pointsY;
    grid->pointsZ = pointsZ;
    // boxRange works with these whole-number sizes, while the positions of the points below come
    // from the float sizes.
    grid->sizeX = int32_t(sizeX);
    grid->sizeY = int32_t(sizeY);
    grid->sizeZ = int32_t(sizeZ);
    grid->points = points;
    grid->edgeVertices = edges;
    grid->balls = balls;
    grid->ballCount = ballCount;
    grid->threshold = 0.0f;
    // Points and edges begin with stamp -1, which differs from this 0, so everything counts as
    // stale in the first rebuild.
    grid->frameStamp = 0;
    // The step divides by the point count, not the interval count: the last point stops one
    // step short of +size/2.
    for (int32_t k = 0; k < pointsZ; ++k)
        for (int32_t j = 0; j < pointsY; ++j)
            for (int32_t i = 0; i < pointsX; ++i) {
                // x runs fastest, then y, then z. In a grid of 22 points a side, point (1, 2, 3)
                // has index (3 * 22 + 2) * 22 + 1 = 1497. addBall, polygoniseCell and
                // refreshNormal count on the same order.
                GridPoint& p = points[(size_t(k) * pointsY + j) * pointsX + i];
                // For 22 points over a size of 20 the step is about 0.909: point 0 lies at -10,
                // point 11 at 0 and point 21 at about 9.09.
                p.position[0] = float(i) * sizeX / float(pointsX) - sizeX / 2.0f;
                p.position[1] = float(j) * sizeY / float(pointsY) - sizeY / 2.0f;
                p.position[2] = float(k) * sizeZ / float(pointsZ) - sizeZ / 2.0f;
                p.valueStamp = -1;
                p.normalStamp = -1;
            }
    for (size_t e = 0; e < 3 * count; ++e) edges[e].stamp = -1;
    return grid;
}

void destroyMetaballGrid(MetaballGrid* grid) {
    // Null is accepted, so the result of a failed creation can be passed straight in. The arrays
    // go before the record because their pointers are read from it. The vectors behind collected
    // and collectedSlots are not freed here and stay with whoever set them.
    if (!grid) return;
    std::free(grid->points);
    std::free(grid->edgeVertices);
    std::free(grid->balls);
    std::free(grid);
}

// One ball's share of the field at a point: its full strength at the centre, falling smoothly to 0
// at the radius. It reads invRadiusSquared, which accumulateBalls refreshes, so a caller that goes
// straight to this function or to addBall has to set that field first.
float ballField(const Metaball* ball, float x, float y, float z) {
    float dx = x - ball->centre[0], dy = y - ball->centre[1], dz = z - ball->centre[2];
    float q2 = (dx * dx + dy * dy + dz * dz) * ball->invRadiusSquared;
    // Beyond the radius the cubic would go negative and take away from other balls, so it is cut
    // off at 0. The negated test also turns a NaN distance into 0.
    if (!(q2 < 1.0f)) return 0.0f;
    float q = std::sqrt(q2);
    // strength * (1 - q)^3
    return ball->strength * (q * (-q2 - 3.0f) + 3.0f * q2 + 1.0f);
}

// The points of one axis that a ball's box covers, clipped to the grid: [first, last].
// The box begins at floor(size/2 + centre - radius) scaled to points, minus one, and the floor
// comes before the scaling, so on the high side it can end one point short of the ball.
static bool boxRange(int32_t n, int32_t size, float centre, float radius, int32_t* first,
                     int32_t* last) {
    // With 22 points, size 20, centre 0 and radius 4: floor(10 - 4) is 6, times 22 / 20 is 6.6,
    // less one is 5.6. The count is 8.8 + 3 = 11.8. That makes points 5 to 15, and the points
    // within the radius are 7 to 15.
    float start = std::floor(float(size / 2) + centre - radius) * float(n) / float(size) - 1.0f;
    float count = float(n) * radius * 2.0f / float(size) + 3.0f;
    // A far-off or non-finite ball reaches nothing (and must not be converted to int).
    if (!(start > -1e6f && start < 1e6f && count > 0.0f && count < 1e6f)) return false;
    // Both values are cut towards zero. The end is worked out from the start before either is
    // clipped, so moving a negative start up to 0 does not push the end along with it.
    int32_t lo = int32_t(start), hi = lo + int32_t(count) - 1;
    if (lo < 0) lo = 0;
    if (hi > n - 1) hi = n - 1;
    *first = lo;
    *last = hi;
    // False when clipping has left nothing, as for a box wholly before point 0 or wholly past the
    // last point.
    return lo <= hi;
}

// Adds one ball to the points inside its box and leaves the rest of the grid alone, which is what
// saves visiting every point for every ball. If the box misses the grid on any one axis, nothing
// is touched.
void addBall(MetaballGrid* grid, const Metaball* ball) {
    int32_t i0, i1, j0, j1, k0, k1;
    if (!boxRange(grid->pointsX, grid->sizeX, ball->centre[0], ball->radius, &i0, &i1) ||
        !boxRange(grid->pointsY, grid->sizeY, ball->centre[1], ball->radius, &j0, &j1) ||
        !boxRange(grid->pointsZ, grid->sizeZ, ball->centre[2], ball->radius, &k0, &k1))
        return;
    const int32_t stamp = grid->frameStamp;
    for (int32_t k = k0; k <= k1; ++k)
        for (int32_t j = j0; j <= j1; ++j) {
            GridPoint* row = grid->points + (size_t(k) * grid->pointsY + j) * grid->pointsX;
            for (int32_t i = i0; i <= i1; ++i) {
                GridPoint& p = row[i];
                // The first ball to reach a point in this rebuild throws away the sum left from an
                // earlier one; the balls after it find the stamp current and add to it. This takes
                // the place of clearing the grid.
                if (p.valueStamp != stamp) {
                    p.value = 0.0f;
                    p.valueStamp = stamp;
                }
                p.value += ballField(ball, p.position[0], p.position[1], p.position[2]);
            }
        }
}

// Fills the field for the current stamp and has to run before the cells are polygonised. The
// inverse square is made afresh each time, so a caller may change a ball's radius between rebuilds
// without touching anything else; a radius of 4 gives 0.0625.
void accumulateBalls(MetaballGrid* grid) {
    for (int32_t b = 0; b < grid->ballCount; ++b) {
        Metaball& ball = grid->balls[b];
        ball.invRadiusSquared = 1.0f / (ball.radius * ball.radius);
        addBall(grid, &ball);
    }
}

// ---- Marching cubes ---------------------------------------------------------------------

// The value of a point this rebuild: a stale point is outside every box and counts as 0.
static float currentValue(MetaballGrid* grid, GridPoint& p) {
    if (p.valueStamp != grid->frameStamp) {
        p.value = 0.0f;
        p.valueStamp = grid->frameStamp;
    }
    return p.value;
}

// Forward difference towards lower values, made once per rebuild. The last layer of an axis
// has no next point: it takes the backward difference instead. Where all three differences
// are 0 there is no direction; the normal stays 0 (the edge vertex rule replaces an exactly
// zero interpolated normal with (0, 0, 1)).
static void refreshNormal(MetaballGrid* grid, size_t index, const int32_t at[3]) {
    // The value of this point must already be current. polygoniseCell sees to that by bringing all
    // eight corners up to date before it asks for a normal. Each point is reached from several
    // cells, and the stamp lets the first of them do the work.
    GridPoint& p = grid->points[index];
    if (p.normalStamp == grid->frameStamp) return;
    const int32_t n[3] = {grid->pointsX, grid->pointsY, grid->pointsZ};
    // How far apart neighbours along x, y and z lie in the array: 1, 22 and 484 for a grid of 22
    // points a side.
    const size_t step[3] = {1, size_t(grid->pointsX), size_t(grid->pointsX) * grid->pointsY};
    float d[3];
    for (int a = 0; a < 3; ++a) {
        // The next point may lie outside the cell being worked on and not have been looked at in
        // this rebuild, so it is read through currentValue and not directly. A value that falls
        // along the axis gives a positive difference, which points the normal out of the blob.
        if (at[a] + 1 < n[a]) d[a] = p.value - currentValue(grid, grid->points[index + step[a]]);
        else d[a] = currentValue(grid, grid->points[index - step[a]]) - p.value;
    }
    float len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // The test avoids dividing by zero on a flat spot, where the scale of 0 leaves a zero normal
    // rather than NaN.
    float scale = len2 > 0.0f ? 1.0f / std::sqrt(len2) : 0.0f;
    p.normal[0] = d[0] * scale;
    p.normal[1] = d[1] * scale;
    p.normal[2] = d[2] * scale;
    p.normalStamp = grid->frameStamp;
}

// Turns one cell into triangles. It marks which corners are inside, finds or makes the vertex on
// each crossed edge, then hands the vertices out in the order of the triangle table. It needs the
// field of the current stamp, from accumulateBalls or addBall.
void polygoniseCell(MetaballGrid* grid, int32_t i, int32_t j, int32_t k) {
    // Cell (i, j, k) spans the points from i to i + 1 on each axis, so the last cell starts at the
    // last point but one. Anything outside is ignored.
    if (i < 0 || j < 0 || k < 0 || i > grid->pointsX - 2 || j > grid->pointsY - 2 ||
        k > grid->pointsZ - 2)
        return;
    const size_t rowStep = size_t(grid->pointsX), layerStep = rowStep * grid->pointsY;
    const size_t origin = size_t(k) * layerStep + size_t(j) * rowStep + size_t(i);
    const int32_t stamp = grid->frameStamp;

    size_t cornerIndex[8];
    int config = 0;
    for (int c = 0; c < 8; ++c) {
        // Corner 6, offset by one along each axis, is at origin + 1 + 22 + 484 = origin + 507 in a
        // grid of 22 points a side.
        cornerIndex[c] =
            origin + size_t(corners[c][0]) + corners[c][1] * rowStep + corners[c][2] * layerStep;
        GridPoint& p = grid->points[cornerIndex[c]];
        if (p.valueStamp != stamp) {
            // No ball's box reached this point, so it becomes a current 0 and counts as outside.
            // Later cells find it stamped and compare that 0 with the threshold, which comes to
            // the same as long as the threshold is above 0, as createShowBlobs sets it.
            p.value = 0.0f;
            p.valueStamp = stamp;
        } else if (p.value >= grid->threshold) {
            config |= 1 << c;
        }
    }
    // All corners on one side: the surface does not pass through this cell.
    if (config == 0 || config == 255) return;

    static const float up[3] = {0.0f, 0.0f, 1.0f};
    // These three are indexed by edge number and filled for crossed edges alone. The triangle row
    // of a configuration names no other edges, so the unset entries are not read.
    const float* vertex[12];
    const float* normal[12];
    uint32_t slot[12];
    for (const uint8_t* e = crossedEdges[config]; *e != 255; ++e) {
        const int ca = edgeFrom[*e], cb = edgeTo[*e], high = edgeSlots.highCorner[*e];
        // An edge has the same slot in every cell that shares it. Edge 0 of a cell ends at corner
        // 1, point origin + 1, along x. The cell one lower in y knows it as edge 2 with high
        // corner 2, which is that same point. With at most 1024 points a side, the largest slot
        // number still fits 32 bits.
        slot[*e] = uint32_t(3 * cornerIndex[high] + edgeSlots.axis[*e]);
        EdgeVertex& v = grid->edgeVertices[slot[*e]];
        // The first cell to meet the edge in this rebuild makes the vertex and the others take it
        // as it is. Neighbouring cells therefore meet in identical positions, with no cracks from
        // rounding.
        if (v.stamp != stamp) {
            GridPoint& a = grid->points[cornerIndex[ca]];
            GridPoint& b = grid->points[cornerIndex[cb]];
            // refreshNormal needs grid coordinates as well as the index, because the coordinates
            // tell it when a point is on the last layer of an axis.
            const int32_t atA[3] = {i + corners[ca][0], j + corners[ca][1], k + corners[ca][2]};
            const int32_t atB[3] = {i + corners[cb][0], j + corners[cb][1], k + corners[cb][2]};
            refreshNormal(grid, cornerIndex[ca], atA);
            refreshNormal(grid, cornerIndex[cb], atB);
            // One corner is inside and the other not, so the values differ.
            float mu = (grid->threshold - a.value) / (b.value - a.value);
            // Position and normal are mixed in the same proportion. With values 0 at a and 4 at b
            // and a threshold of 1, mu is 0.25 and the vertex lies a quarter of the way from a to
            // b. The mixed normal is not scaled back to length 1 and can be shorter.
            for (int c = 0; c < 3; ++c) {
                v.position[c] = a.position[c] + mu * (b.position[c] - a.position[c]);
                v.normal[c] = a.normal[c] + mu * (b.normal[c] - a.normal[c]);
            }
            v.stamp = stamp;
        }
        vertex[*e] = v.position;
        // The cached vertex keeps its zero normal; what changes is where this cell's pointer
        // leads.
        normal[*e] =
            (v.normal[0] == 0.0f && v.normal[1] == 0.0f && v.normal[2] == 0.0f) ? up : v.normal;
    }
    // Collecting comes before any sink: positions are appended as three floats per vertex, without
    // normals, and nothing is drawn. collectedSlots gets one number per vertex, and equal numbers
    // mean the same shared vertex. Both vectors grow at the end and are not cleared here, so
    // emptying them between rebuilds is up to the caller.
    if (grid->collected) {
        for (const uint8_t* t = triangleTable[config]; *t != 255; ++t) {
            grid->collected->insert(grid->collected->end(), vertex[*t], vertex[*t] + 3);
            if (grid->collectedSlots) grid->collectedSlots->push_back(slot[*t]);
        }
        return;
    }
    const BlobVertexSink sink = grid->vertexSink ? grid->vertexSink : glVertexSink;
    // Each run of three calls is one triangle. A vertex shared by several triangles is sent again
    // for each of them.
    for (const uint8_t* t = triangleTable[config]; *t != 255; ++t) sink(normal[*t], vertex[*t]);
}

// One complete rebuild: sum the balls, walk the cells, then move the stamp on. Ball positions must
// be set beforehand, as drawBlobs does through placeShowBalls.
void polygoniseGrid(MetaballGrid* grid) {
    accumulateBalls(grid);
    // glBegin is opened just when the default sink will be used. With a sink or a collecting
    // vector set, this code makes no GL calls of its own, so it can run without a context.
    const bool toGL = !grid->vertexSink && !grid->collected;
    if (toGL) glBegin(GL_TRIANGLES);
    for (int32_t k = 0; k + 1 < grid->pointsZ; ++k)
        for (int32_t j = 0; j + 1 < grid->pointsY; ++j)
            for (int32_t i = 0; i + 1 < grid->pointsX; ++i) polygoniseCell(grid, i, j, k);
    if (toGL) glEnd();
    // This one step makes every value, normal and edge vertex stale at once. It has to come last:
    // done earlier, the cells would take the field just summed for an old one and see it as empty.
    grid->frameStamp += 1;
}

// ---- The show's blobs -------------------------------------------------------------------

MetaballGrid* createShowBlobs() {
    // 22 points a side make 10648 points, 31944 edge slots and 21 * 21 * 21 = 9261 cells, over a
    // box 20 units wide centred on the origin. The six balls match the six rows in placeShowBalls.
    MetaballGrid* grid = createMetaballGrid(22, 22, 22, 20.0f, 20.0f, 20.0f, 6);
    // At this level a lone ball of strength 7 and radius 4 shows a surface about 1.9 units from
    // its centre, and one of strength 16 about 2.4. Where fields overlap they add up, and the
    // blobs swell and join.
    if (grid) grid->threshold = 1.0f;
    return grid;
}

void drawBlobs(MetaballGrid* grid, float blobClock) {
    // A grid that could not be created draws nothing, so the caller need not check for it.
    if (!grid) return;
    placeShowBalls(grid, blobClock);
    polygoniseGrid(grid);
}

// The positions depend on the clock value alone and not on the previous call, so jumping to any
// time gives the same picture as playing up to it.
void placeShowBalls(MetaballGrid* grid, float blobClock) {
    const float t = 3.0f * blobClock;
    // Reciprocals that slow t down to angles in radians: by70 is 1 / 70, by59 is 1 / 59, and so
    // on. Since t is three times the clock, a by70 term comes round again after about 146.6 units
    // of blobClock.
    const float by70 = 0.014285714f, by60 = 0.016666668f, by80 = 0.0125f, by50 = 0.02f,
                by30 = 0.033333335f, by90 = 0.011111111f, by59 = 0.016949153f;
    struct Placement {
        float x, y, z, strength;
    };
    // At clock 0 the first four centres are (2, 0, 3), (1, 3, 0), (5, 3, 3) and (3, 0, 0). Over
    // time every centre coordinate stays between -7 and 5. The last ball, at its lowest z of -7,
    // reaches past the grid's edge at -10, and boxRange clips it there.
    const Placement place[6] = {
        {3.0f * std::cos(t * by70) - 1.0f, 4.0f * std::sin(t * by60), 3.0f * std::cos(t * by70),
         7.0f},
        {4.0f * std::sin(t * by60) + 1.0f, 3.0f * std::cos(t * by70), 4.0f * std::sin(t * by60),
         7.0f},
        {2.0f * std::cos(t * by80) + 3.0f, 2.0f * std::sin(t * by80) + 3.0f,
         2.0f * std::sin(t * by80) + 3.0f, 10.0f},
        {3.0f * std::cos(t * by70), 2.0f * std::sin(t * by50), std::sin(t * by30), 16.0f},
        {2.0f * std::cos(t * by90) - 3.0f, 2.0f * std::cos(t * by50) - 2.0f,
         2.0f * std::sin(t * by60) - 1.0f, 7.0f},
        {3.0f * std::cos(t * by90), 3.0f * std::sin((t + 30.0f) * by90),
         4.0f * std::sin((t + 1.0f) * by59) - 3.0f, 12.0f},
    };
    // A grid with fewer than six balls gets the first rows of the table; in a larger one the balls
    // after the sixth keep what they had.
    for (int b = 0; b < 6 && b < grid->ballCount; ++b) {
        Metaball& ball = grid->balls[b];
        ball.centre[0] = place[b].x;
        ball.centre[1] = place[b].y;
        ball.centre[2] = place[b].z;
        ball.strength = place[b].strength;
        // The radius is set on its own here; accumulateBalls derives invRadiusSquared from it at
        // the start of the next rebuild.
        ball.radius = 4.0f;
    }
}
