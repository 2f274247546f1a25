// math3d.cpp - vectors, quaternions and matrices for the .3ds scenes.
//
// Sections: vectors | quaternions | matrices.
#include "assets/math3d.h"

#include <cmath>
#include <cstring>
#include <utility>

// ---- vectors ------------------------------------------------------------------------

void normalize3(float v[3]) {
    float l = (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The test comes before the division, so no tiny length is ever inverted. Components are
    // compared with their signs and ties favour the earlier axis: (0, 0, 0) becomes (1, 0, 0).
    if (std::fabs(l) < math3dEpsilon) {
        if (v[0] >= v[1] && v[0] >= v[2]) {
            v[0] = 1;
            v[1] = v[2] = 0;
        } else if (v[1] >= v[2]) {
            v[1] = 1;
            v[0] = v[2] = 0;
        } else {
            v[2] = 1;
            v[0] = v[1] = 0;
        }
        return;
    }
    float m = 1.0f / l;
    v[0] *= m;
    v[1] *= m;
    v[2] *= m;
}

void cross3(float out[3], const float a[3], const float b[3]) {
    float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::memcpy(out, c, sizeof c);
}

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// ---- quaternions --------------------------------------------------------------------

void quatCopy(float out[4], const float q[4]) { std::memcpy(out, q, 4 * sizeof(float)); }

void quatAxisAngle(float out[4], const float axis[3], float angle) {
    double l = std::sqrt((double)axis[0] * axis[0] + (double)axis[1] * axis[1] +
                         (double)axis[2] * axis[2]);
    if (l < math3dEpsilon) {
        out[0] = out[1] = out[2] = 0;
        out[3] = 1;
        return;
    }
    // The minus sign gives the clockwise sense, and dividing by l lets the axis have any usable
    // length. A half turn about (0, 0, 2) has omega = -pi/2 and s = -0.5, giving (0, 0, -1, 0) up
    // to rounding.
    double omega = -0.5 * angle;
    float s = (float)(std::sin(omega) / l);
    out[0] = s * axis[0];
    out[1] = s * axis[1];
    out[2] = s * axis[2];
    out[3] = (float)std::cos(omega);
}

void quatMul(float out[4], const float a[4], const float b[4]) {
    // Built in a local array, so out may be a or b.
    float c[4] = {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
                  a[3] * b[1] + a[1] * b[3] + a[2] * b[0] - a[0] * b[2],
                  a[3] * b[2] + a[2] * b[3] + a[0] * b[1] - a[1] * b[0],
                  a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
    quatCopy(out, c);
}

float quatDot(const float a[4], const float b[4]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

void quatInvert(float q[4]) {
    double l = std::sqrt((double)quatDot(q, q));
    if (std::fabs(l) < math3dEpsilon) {
        q[0] = q[1] = q[2] = 0;
        q[3] = 1;
        return;
    }
    // The conjugate is divided by the length, so the result has unit length whatever came in: (0,
    // 0, 0, 2) gives (0, 0, 0, 1). For a unit quaternion this is the inverse.
    double m = 1.0 / l;
    q[0] = (float)(-q[0] * m);
    q[1] = (float)(-q[1] * m);
    q[2] = (float)(-q[2] * m);
    q[3] = (float)(q[3] * m);
}

void quatLn(float q[4]) {
    double s = std::sqrt((double)q[0] * q[0] + (double)q[1] * q[1] + (double)q[2] * q[2]);
    // atan2 needs no unit length and yields the half angle from 0 to pi. The vector part is then
    // scaled to that length: (0, 0, 1, 0) becomes (0, 0, pi/2, 0).
    double om = std::atan2(s, (double)q[3]);
    double t = std::fabs(s) < math3dEpsilon ? 0.0 : om / s;
    for (int i = 0; i < 3; i++) q[i] = (float)(q[i] * t);
    q[3] = 0;
}

void quatExp(float q[4]) {
    double om = std::sqrt((double)q[0] * q[0] + (double)q[1] * q[1] + (double)q[2] * q[2]);
    // sin(om) / om tends to 1 as om goes to 0, so the limit replaces a division by zero. The
    // incoming w is ignored.
    double sinom = std::fabs(om) < math3dEpsilon ? 1.0 : std::sin(om) / om;
    for (int i = 0; i < 3; i++) q[i] = (float)(q[i] * sinom);
    q[3] = (float)std::cos(om);
}

void quatLnDifference(float out[4], const float a[4], const float b[4]) {
    float inverse[4];
    // quatInvert works in place, so a is copied first. The product's order matters, as quaternion
    // multiplication does not commute.
    quatCopy(inverse, a);
    quatInvert(inverse);
    quatMul(out, inverse, b);
    quatLn(out);
}

void quatSlerp(float out[4], const float a[4], const float b[4], float t) {
    double l = quatDot(a, b);
    double sp, sq;
    if (1.0 + l > math3dEpsilon) {
        // Rounding can push the dot product of unit quaternions just past 1, where acos would give
        // NaN. The sign of b is kept, so a negative dot product takes the longer way round.
        if (std::fabs(l) > 1.0) l /= std::fabs(l);
        double om = std::acos(l);
        double sinom = std::sin(om);
        if (std::fabs(sinom) > math3dEpsilon) {
            sp = std::sin((1.0 - t) * om) / sinom;
            sq = std::sin(t * om) / sinom;
        } else {
            // Nearly equal ends leave too small a sine to divide by, so the weights become linear.
            sp = 1.0 - t;
            sq = t;
        }
        for (int i = 0; i < 4; i++) out[i] = (float)(sp * a[i] + sq * b[i]);
    } else {
        // Opposite ends: turn through a quaternion perpendicular to a.
        float q[4] = {-a[1], a[0], -a[3], a[2]};
        sp = std::sin((1.0 - t) * M_PI_2);
        sq = std::sin(t * M_PI_2);
        for (int i = 0; i < 4; i++) out[i] = (float)(sp * a[i] + sq * q[i]);
    }
}

void quatSquad(float out[4], const float a[4], const float p[4], const float q[4], const float b[4],
               float t) {
    float ab[4], pq[4];
    quatSlerp(ab, a, b, t);
    quatSlerp(pq, p, q, t);
    // The weight is 0 at both ends, so p and q have no pull there; it peaks at 0.5 when t is 0.5.
    quatSlerp(out, ab, pq, 2 * t * (1 - t));
}

// ---- matrices -----------------------------------------------------------------------

void identityMatrix(Matrix3ds m) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) m[i][j] = i == j ? 1.0f : 0.0f;
}

void translateMatrix(Matrix3ds m, const float v[3]) {
    // Only the first three rows are updated, which relies on the bottom row of the axis columns
    // being 0.
    for (int i = 0; i < 3; i++) m[3][i] += m[0][i] * v[0] + m[1][i] * v[1] + m[2][i] * v[2];
}

void scaleMatrix(Matrix3ds m, const float v[3]) {
    for (int i = 0; i < 4; i++) {
        m[0][i] *= v[0];
        m[1][i] *= v[1];
        m[2][i] *= v[2];
    }
}

void rotateMatrix(Matrix3ds m, const float q[4]) {
    float l = quatDot(q, q);
    // Dividing by the squared length makes a quaternion of another length still give a pure
    // rotation.
    float s = std::fabs(l) < math3dEpsilon ? 1.0f : 2.0f / l;
    float xs = q[0] * s, ys = q[1] * s, zs = q[2] * s;
    float wx = q[3] * xs, wy = q[3] * ys, wz = q[3] * zs;
    float xx = q[0] * xs, xy = q[0] * ys, xz = q[0] * zs;
    float yy = q[1] * ys, yz = q[1] * zs, zz = q[2] * zs;
    // Each inner brace is a column, the image of one axis. A clockwise quarter turn about z, (0,
    // 0, -0.707, 0.707), has wz = -1 and zz = 1, so x goes to (0, -1, 0).
    Matrix3ds r = {{1.0f - (yy + zz), xy + wz, xz - wy, 0},
                   {xy - wz, 1.0f - (xx + zz), yz + wx, 0},
                   {xz + wy, yz - wx, 1.0f - (xx + yy), 0},
                   {0, 0, 0, 1}};
    multiplyMatrix(m, r);
}

void multiplyMatrix(Matrix3ds m, const Matrix3ds n) {
    Matrix3ds a;
    // m is overwritten while the sums still need its old values. n is not copied, so it must not
    // be m itself.
    std::memcpy(a, m, sizeof a);
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) {
            float sum = 0;
            for (int k = 0; k < 4; k++) sum += a[k][i] * n[j][k];
            m[j][i] = sum;
        }
}

// Gauss-Jordan elimination with partial pivoting, in double.
bool invertMatrix(Matrix3ds m) {
    double a[4][8];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            // Rows come first here, with the identity as the right half; the elimination turns
            // that half into the inverse.
            a[r][c] = m[c][r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; col++) {
        int pivot = col;
        for (int r = col + 1; r < 4; r++)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (!(std::fabs(a[pivot][col]) > math3dEpsilon)) return false;  // also refuses NaN
        if (pivot != col)
            for (int c = 0; c < 8; c++) std::swap(a[pivot][c], a[col][c]);
        double scale = 1.0 / a[col][col];
        for (int c = 0; c < 8; c++) a[col][c] *= scale;
        for (int r = 0; r < 4; r++) {
            if (r == col || a[r][col] == 0.0) continue;
            // Saved first, because the loop changes a[r][col] itself.
            double factor = a[r][col];
            for (int c = 0; c < 8; c++) a[r][c] -= factor * a[col][c];
        }
    }
    // m is first written here, after all four pivots have passed, so a refusal leaves it
    // untouched.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) m[c][r] = (float)a[r][c + 4];
    return true;
}

static void rotateY(Matrix3ds m, float angle) {
    float s = (float)std::sin(angle), c = (float)std::cos(angle);
    Matrix3ds r = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}};
    multiplyMatrix(m, r);
}

void cameraMatrix(Matrix3ds out, const float position[3], const float target[3], float roll) {
    float y[3] = {target[0] - position[0], target[1] - position[1], target[2] - position[2]};
    normalize3(y);
    // Up is +z, unless the camera looks straight along it.
    float z[3] = {0, 0, 1};
    // With y parallel to +z the cross product below would vanish, so -x serves as up instead.
    if (!(y[0] != 0 || y[1] != 0)) {
        z[0] = -1;
        z[2] = 0;
    }
    float x[3];
    cross3(x, y, z);
    // z is rebuilt perpendicular to both x and y, since the starting up direction usually leans
    // against the view.
    cross3(z, x, y);
    normalize3(x);
    normalize3(z);
    // The axes lie in the rows, so this turns world directions into camera ones: x to the right, y
    // ahead, z up.
    Matrix3ds view = {
        {x[0], y[0], z[0], 0}, {x[1], y[1], z[1], 0}, {x[2], y[2], z[2], 0}, {0, 0, 0, 1}};
    identityMatrix(out);
    // The factors act on a point from last to first: moved by -position, turned into the camera's
    // axes, then rolled about y, the viewing direction. From (0, -10, 0) looking at the origin
    // without roll, the target lands at (0, 10, 0).
    rotateY(out, roll);
    multiplyMatrix(out, view);
    float back[3] = {-position[0], -position[1], -position[2]};
    translateMatrix(out, back);
}
