// matrices.cpp - the matrix stacks of the legacy GL over ES 3.0 (see gl_layer.h and layer.h).
#include "gl/es3/layer.h"

#include <cmath>
#include <cstring>

using namespace gles3;

// ---- matrices -------------------------------------------------------------------------

static const Matrix identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Element (row, c) lies at c * 4 + row, and a vector multiplied by the result meets b first, then
// a. With a a move by x = 2 and b a scale by 3, r.m[0] is 3 and r.m[12] is 2, so x = 1 goes to 3
// and then to 5.
Matrix gles3::product(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int c = 0; c < 4; c++)
        for (int row = 0; row < 4; row++) {
            float sum = 0;
            for (int k = 0; k < 4; k++) sum += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    return r;
}

// A mode other than projection or texture falls through to the modelview stack. Each stack starts
// with one matrix and kvglPopMatrix keeps the last one, so top() has an element to return.
static std::vector<Matrix>& stack() {
    if (layer.matrixMode == GL_PROJECTION) return layer.projection;
    if (layer.matrixMode == GL_TEXTURE) return layer.texture;
    return layer.modelView;
}

static Matrix& top() { return stack().back(); }

// The new matrix goes on the right, so the latest transform is the first to reach a vertex. The
// serial must move with the matrix: handOverBuiltins and prepareProgram skip their uploads while
// it is unchanged.
static void multiplyTop(const Matrix& by) {
    top() = product(top(), by);
    layer.serial++;
}

// While inBegin is set nothing is recorded, so a state call made then acts at once even if a list
// is being compiled.
bool gles3::recording() { return layer.compiling != 0 && !layer.inBegin; }

// The floats are copied into the command, so the caller's array need not outlive the call. At most
// 16 fit in Command::f; slots not given stay zero.
void gles3::record(Command::Kind kind, GLenum a, GLenum b, const float* f, int floats) {
    Command c{kind};
    c.a = a;
    c.b = b;
    if (f) std::memcpy(c.f, f, sizeof(float) * floats);
    layer.building.commands.push_back(c);
}

void kvglMatrixMode(GLenum mode) {
    DRIVER_GL(glMatrixMode(mode));
    if (recording()) return record(Command::matrixMode, mode);
    layer.matrixMode = mode;
}

void kvglLoadIdentity() {
    DRIVER_GL(glLoadIdentity());
    if (recording()) return record(Command::loadIdentity);
    top() = identity;
    layer.serial++;
}

void kvglPushMatrix() {
    DRIVER_GL(glPushMatrix());
    if (recording()) return record(Command::pushMatrix);
    // The copy equals the matrix below it, so the current matrix does not change and the serial
    // can stay. At stackDepth entries the push is ignored.
    if (stack().size() < (size_t)stackDepth) stack().push_back(top());
}

void kvglPopMatrix() {
    DRIVER_GL(glPopMatrix());
    if (recording()) return record(Command::popMatrix);
    if (stack().size() > 1) stack().pop_back();
    layer.serial++;
}

void kvglMultMatrixf(const GLfloat* m) {
    DRIVER_GL(glMultMatrixf(m));
    if (recording()) return record(Command::multMatrix, 0, 0, m, 16);
    Matrix by;
    std::memcpy(by.m, m, sizeof by.m);
    multiplyTop(by);
}

void kvglTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    DRIVER_GL(glTranslatef(x, y, z));
    // Going through kvglMultMatrixf leaves the choice between recording and multiplying to one
    // place, so a list holds a translate, scale or rotate as a multMatrix command.
    Matrix t = identity;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    kvglMultMatrixf(t.m);
}

void kvglScalef(GLfloat x, GLfloat y, GLfloat z) {
    DRIVER_GL(glScalef(x, y, z));
    Matrix s = identity;
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    kvglMultMatrixf(s.m);
}

void kvglRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    DRIVER_GL(glRotatef(angle, x, y, z));
    float length = std::sqrt(x * x + y * y + z * z);
    // A zero axis has no direction; returning here avoids dividing by zero and leaves the matrix
    // as it was.
    if (length == 0) return;
    x /= length;
    y /= length;
    z /= length;
    const double radians = angle * M_PI / 180.0;
    const float c = (float)std::cos(radians), s = (float)std::sin(radians), k = 1 - c;
    Matrix r = identity;
    // Ninety degrees about z gives c = 0, s = 1 and k = 1, so r.m[1] is 1 and r.m[4] is -1: the x
    // axis turns to y.
    r.m[0] = x * x * k + c;
    r.m[1] = y * x * k + z * s;
    r.m[2] = x * z * k - y * s;
    r.m[4] = x * y * k - z * s;
    r.m[5] = y * y * k + c;
    r.m[6] = y * z * k + x * s;
    r.m[8] = x * z * k + y * s;
    r.m[9] = y * z * k - x * s;
    r.m[10] = z * z * k + c;
    kvglMultMatrixf(r.m);
}

// GLU's own arithmetic, in doubles, handed over as floats.
void kvgluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    DRIVER_GL(gluPerspective(fovy, aspect, zNear, zFar));
    const double radians = fovy / 2 * M_PI / 180;
    const double deltaZ = zFar - zNear, sine = std::sin(radians);
    if (deltaZ == 0 || sine == 0 || aspect == 0) return;
    const double cotangent = std::cos(radians) / sine;
    Matrix p = identity;
    // With fovy 90, aspect 2, near 1 and far 3 the cotangent is 1, so m[0] = 0.5, m[10] = -2 and
    // m[14] = -3. A point at z = -1 gets depth (2 - 3) / 1 = -1, one at z = -3 gets (6 - 3) / 3 =
    // 1.
    p.m[0] = (float)(cotangent / aspect);
    p.m[5] = (float)cotangent;
    p.m[10] = (float)(-(zFar + zNear) / deltaZ);
    p.m[11] = -1;
    p.m[14] = (float)(-2 * zNear * zFar / deltaZ);
    p.m[15] = 0;
    kvglMultMatrixf(p.m);
}

// The inverse transpose of the upper 3x3: what turns normals into eye space.
void gles3::normalMatrix(const Matrix& mv, float out[9]) {
    const float* m = mv.m;
    // The letters a to i name the 3x3 row by row, and the capitals are their signed cofactors. A
    // scale of 2 along x gives A = 1 and det = 2, so out[0] is 0.5 while out[4] stays 1.
    float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C;
    // A singular matrix has no inverse; the result is then all zeros instead of infinities.
    float inv = det != 0 ? 1.0f / det : 0.0f;
    // The inverse transpose's element (row r, column c) is cofactor(r, c) / det; stored
    // column by column.
    out[0] = A * inv, out[1] = D * inv, out[2] = G * inv;
    out[3] = B * inv, out[4] = E * inv, out[5] = H * inv;
    out[6] = C * inv, out[7] = F * inv, out[8] = I * inv;
}
