// math3d.h - the vectors, quaternions and 4x4 matrices of the .3ds scenes, shared by the
// reader (face normals, mirrored meshes), the track tangents and the keyframe evaluation.
//
// The numbers follow lib3ds 1.3, which our scenes were first shown with: the same
// operations in the same order and precision, so that a scene moves here as it did there.
// Every function takes what it may be given by a file (NaN, infinities, zero lengths)
// without failing: a degenerate input gives a fixed, finite stand-in where one is named.
#pragma once

// Column-major like OpenGL: m[column][row], translation in m[3].
typedef float Matrix3ds[4][4];

// Lengths below this count as zero.
const double math3dEpsilon = 1e-8;

// ---- vectors ------------------------------------------------------------------------
// Scales v to unit length; a vector too short for that becomes the axis of its largest
// component.
void normalize3(float v[3]);
void cross3(float out[3], const float a[3], const float b[3]);  // out may be a or b
float dot3(const float a[3], const float b[3]);

// ---- quaternions: (x, y, z, w) ------------------------------------------------------
void quatCopy(float out[4], const float q[4]);
// A turn of `angle` radians about `axis`, in the file's sense (clockwise looking down the
// axis); no turn for an axis of no length.
void quatAxisAngle(float out[4], const float axis[3], float angle);
void quatMul(float out[4], const float a[4], const float b[4]);  // out = a * b
float quatDot(const float a[4], const float b[4]);
void quatInvert(float q[4]);  // no turn for a quaternion of no length
void quatLn(float q[4]);
void quatExp(float q[4]);
void quatLnDifference(float out[4], const float a[4], const float b[4]);  // ln(a^-1 b)
void quatSlerp(float out[4], const float a[4], const float b[4], float t);
// Spherical quadrangle interpolation from a to b at t, with inner points p and q.
void quatSquad(float out[4], const float a[4], const float p[4], const float q[4], const float b[4],
               float t);

// ---- matrices -----------------------------------------------------------------------
void identityMatrix(Matrix3ds m);
void translateMatrix(Matrix3ds m, const float v[3]);  // m = m * translation(v)
void scaleMatrix(Matrix3ds m, const float v[3]);      // m = m * scale(v)
void rotateMatrix(Matrix3ds m, const float q[4]);     // m = m * rotation(q)
// m = m * n
void multiplyMatrix(Matrix3ds m, const Matrix3ds n);
// Inverts m in place; false (m unchanged) when it has no inverse.
bool invertMatrix(Matrix3ds m);
// The view matrix of a camera at position looking at target, turned by roll (radians).
void cameraMatrix(Matrix3ds out, const float position[3], const float target[3], float roll);
