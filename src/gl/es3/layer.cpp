// gl_layer.cpp - the legacy GL of the show over OpenGL ES 3.0 / WebGL 2 (see gl_layer.h).
//
// Sections: flavour and state record / matrices / programs and their built-in uniforms /
// drawing / immediate mode and display lists / state and attribute bits / textures /
// shader objects / the driver check.
//
// What the show never does is left out on purpose and said where it matters: the fixed
// function draws a colour modulated by the textures of units 0 and 1 (the show's default
// texture environment; it never lights without a program), and flat shading is not
// needed because the show never changes the colour between the corners of a primitive.
#include "gl/es3/gl_layer_gl.h"
#include "gl/flavour.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gl/glsl_es.h"
#include "gl/mipmaps.h"

// In the classic flavour each entry point hands its call to the driver and returns; the
// web build has no classic flavour.
#ifdef KV_GL_ES_ONLY
#define CLASSIC(call)
#define CLASSIC_RETURN(call)
#else
#define CLASSIC(call)   \
    if (!layer.es) {    \
        call;           \
        return;         \
    }
#define CLASSIC_RETURN(call) \
    if (!layer.es) return call;
#endif

// ---- flavour and state record ---------------------------------------------------------

namespace {

struct Matrix {
    float m[16];  // column-major, as GL keeps them
};

enum Attribute { attrPosition, attrNormal, attrColor, attrTex0, attrTex1, attrCount };
const unsigned allAttributes = (1u << attrCount) - 1;

// One vertex as the buffers carry it: position, normal, colour, two texture coordinates.
struct Vertex {
    float position[3];
    float normal[3];
    float color[4];
    float tex0[2];
    float tex1[2];
};

struct Light {
    float ambient[4] = {0, 0, 0, 1};
    float diffuse[4] = {0, 0, 0, 1};
    float specular[4] = {0, 0, 0, 1};
    float position[4] = {0, 0, 1, 0};  // eye space, transformed when set
    float spotDirection[3] = {0, 0, -1};
    float spotExponent = 0, spotCutoff = 180;
    float attenuation[3] = {1, 0, 0};
};

// A run of vertices recorded in a display list, in a buffer of its own. Attributes outside
// `mask` were never given in the list: they come from the current values when it is called.
struct Batch {
    GLuint vao = 0, vbo = 0;
    GLenum mode = GL_TRIANGLES;
    unsigned mask = allAttributes;
    std::vector<Vertex> vertices;  // kept for drawing as lines (glPolygonMode)
};

struct Command {
    enum Kind {
        draw, current, multMatrix, loadIdentity, pushMatrix, popMatrix, matrixMode,
        bindTexture, polygonMode, lineWidth, enable, disable, callList
    } kind;
    GLenum a = 0, b = 0;
    float f[16] = {};
    size_t batch = 0;
};

struct DisplayList {
    std::vector<Command> commands;
    std::vector<Batch> batches;
};

struct TextureInfo {
    int width = 0, height = 0;  // of level 0
    bool hasImage = false;
};

// Locations of the built-in state in a translated program; -1 where it is not used.
struct ProgramInfo {
    bool linked = false;
    unsigned serial = 0;  // the state serial last handed over
    GLint modelView = -1, projection = -1, modelViewProjection = -1, normalMatrix = -1;
    GLint lightModelAmbient = -1;
    struct LightLocations {
        GLint ambient, diffuse, specular, position, spotDirection, spotExponent, spotCutoff,
            spotCosCutoff, constant, linear, quadratic;
    } lights[glslEsLights];
};

// The fixed function as the show uses it: colour times the textures of units 0 and 1.
struct FixedProgram {
    GLuint program = 0;
    GLint modelViewProjection = -1;
    unsigned serial = 0;
};

struct AttribFrame {
    GLbitfield mask = 0;
    // GL_ENABLE_BIT
    std::map<GLenum, bool> nativeCaps;
    bool texture2D[8] = {}, lighting = false, lights[8] = {}, colorMaterial = false,
         normalize = false;
    // GL_VIEWPORT_BIT
    GLint viewport[4] = {};
    GLfloat depthRange[2] = {0, 1};
    // GL_COLOR_BUFFER_BIT
    GLint blend[6] = {};  // src rgb, dst rgb, src alpha, dst alpha, equation rgb, alpha
    GLfloat clearColor[4] = {};
    GLboolean colorMask[4] = {};
};

const GLenum nativeCaps[] = {GL_BLEND,         GL_CULL_FACE,    GL_DEPTH_TEST,
                             GL_DITHER,        GL_SCISSOR_TEST, GL_STENCIL_TEST,
                             GL_POLYGON_OFFSET_FILL};
const int textureUnits = 8;
const int stackDepth = 32;

struct Layer {
    bool es = false;
    bool objectsMade = false;  // the streaming buffer and the fixed programs' slots

    GLenum matrixMode = GL_MODELVIEW;
    std::vector<Matrix> modelView{1}, projection{1}, texture{1};
    unsigned serial = 1;  // changes with every matrix or light change

    float current[attrCount][4] = {{0, 0, 0, 1}, {0, 0, 1, 0}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};

    bool inBegin = false;
    GLenum beginMode = 0;
    std::vector<Vertex> vertices;
    std::vector<Vertex> expanded;  // scratch for the triangles of the primitive
    GLuint streamVao = 0, streamVbo = 0;

    std::map<GLuint, DisplayList> lists;
    GLuint compiling = 0;  // the list being compiled, 0 when none
    GLenum compileMode = 0;
    DisplayList building;
    float listCurrent[attrCount][4] = {};
    unsigned listMask = 0;       // attributes given so far in the list
    unsigned insideMask = 0;     // given inside the open glBegin of the list

    bool texture2D[textureUnits] = {};
    bool lighting = false, lights[8] = {}, colorMaterial = false, normalize = false;
    std::map<GLenum, bool> otherCaps;
    GLenum polygonFront = GL_FILL, polygonBack = GL_FILL;
    Light light[8];
    float lightModelAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};

    int activeUnit = 0;
    GLuint bound[textureUnits] = {};
    std::map<GLuint, TextureInfo> textures;
    GLuint readFramebuffer = 0;  // for glGetTexImage

    GLuint program = 0;       // what the show made current
    GLuint glProgram = 0;     // what GL has current (a fixed program while drawing without one)
    std::map<GLuint, ProgramInfo> programs;
    FixedProgram fixed[4];    // by (unit 0 textured) | (unit 1 textured) << 1

    std::vector<AttribFrame> attribStack;

    Layer() {
        light[0].diffuse[0] = light[0].diffuse[1] = light[0].diffuse[2] = 1;
        light[0].specular[0] = light[0].specular[1] = light[0].specular[2] = 1;
        modelView[0] = projection[0] = texture[0] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    }
};

Layer layer;

}  // namespace

void glLayerUseEs(bool es) {
#ifdef KV_GL_ES_ONLY
    (void)es;
    layer.es = true;
#else
    layer.es = es;
#endif
}

bool glLayerEs() {
#ifdef KV_GL_ES_ONLY
    layer.es = true;
#endif
    return layer.es;
}

// The ES flavour calls ES 3.0 entry points that GLEW loads on the desktop; the show's own
// glewInit comes later, in its driver check. GLEW judges an ES context by its version and
// extension strings, which name none of the desktop extensions that carry entry points
// such as glClearDepthf: it is told to load every entry point the driver has.
void glLayerContextCurrent() {
#ifndef KV_GL_ES_ONLY
    if (!layer.es) return;
    glewExperimental = GL_TRUE;
    glewInit();
#endif
}

void glLayerContextLost() {
    const bool es = layer.es;
    layer.~Layer();
    new (&layer) Layer();
    layer.es = es;
}

// ---- matrices -------------------------------------------------------------------------

static const Matrix identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

static Matrix product(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int c = 0; c < 4; c++)
        for (int row = 0; row < 4; row++) {
            float sum = 0;
            for (int k = 0; k < 4; k++) sum += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = sum;
        }
    return r;
}

static std::vector<Matrix>& stack() {
    if (layer.matrixMode == GL_PROJECTION) return layer.projection;
    if (layer.matrixMode == GL_TEXTURE) return layer.texture;
    return layer.modelView;
}

static Matrix& top() { return stack().back(); }

static void multiplyTop(const Matrix& by) {
    top() = product(top(), by);
    layer.serial++;
}

static bool recording() { return layer.compiling != 0 && !layer.inBegin; }

static void record(Command::Kind kind, GLenum a = 0, GLenum b = 0, const float* f = nullptr,
                   int floats = 0) {
    Command c{kind};
    c.a = a;
    c.b = b;
    if (f) std::memcpy(c.f, f, sizeof(float) * floats);
    layer.building.commands.push_back(c);
}

void kvglMatrixMode(GLenum mode) {
    CLASSIC(glMatrixMode(mode));
    if (recording()) return record(Command::matrixMode, mode);
    layer.matrixMode = mode;
}

void kvglLoadIdentity() {
    CLASSIC(glLoadIdentity());
    if (recording()) return record(Command::loadIdentity);
    top() = identity;
    layer.serial++;
}

void kvglPushMatrix() {
    CLASSIC(glPushMatrix());
    if (recording()) return record(Command::pushMatrix);
    if (stack().size() < (size_t)stackDepth) stack().push_back(top());
}

void kvglPopMatrix() {
    CLASSIC(glPopMatrix());
    if (recording()) return record(Command::popMatrix);
    if (stack().size() > 1) stack().pop_back();
    layer.serial++;
}

void kvglMultMatrixf(const GLfloat* m) {
    CLASSIC(glMultMatrixf(m));
    if (recording()) return record(Command::multMatrix, 0, 0, m, 16);
    Matrix by;
    std::memcpy(by.m, m, sizeof by.m);
    multiplyTop(by);
}

void kvglTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    CLASSIC(glTranslatef(x, y, z));
    Matrix t = identity;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    kvglMultMatrixf(t.m);
}

void kvglScalef(GLfloat x, GLfloat y, GLfloat z) {
    CLASSIC(glScalef(x, y, z));
    Matrix s = identity;
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    kvglMultMatrixf(s.m);
}

void kvglRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    CLASSIC(glRotatef(angle, x, y, z));
    float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0) return;
    x /= length;
    y /= length;
    z /= length;
    const double radians = angle * M_PI / 180.0;
    const float c = (float)std::cos(radians), s = (float)std::sin(radians), k = 1 - c;
    Matrix r = identity;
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
    CLASSIC(gluPerspective(fovy, aspect, zNear, zFar));
    const double radians = fovy / 2 * M_PI / 180;
    const double deltaZ = zFar - zNear, sine = std::sin(radians);
    if (deltaZ == 0 || sine == 0 || aspect == 0) return;
    const double cotangent = std::cos(radians) / sine;
    Matrix p = identity;
    p.m[0] = (float)(cotangent / aspect);
    p.m[5] = (float)cotangent;
    p.m[10] = (float)(-(zFar + zNear) / deltaZ);
    p.m[11] = -1;
    p.m[14] = (float)(-2 * zNear * zFar / deltaZ);
    p.m[15] = 0;
    kvglMultMatrixf(p.m);
}

// The inverse transpose of the upper 3x3: what turns normals into eye space.
static void normalMatrix(const Matrix& mv, float out[9]) {
    const float* m = mv.m;
    float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C;
    float inv = det != 0 ? 1.0f / det : 0.0f;
    // The inverse transpose's element (row r, column c) is cofactor(r, c) / det; stored
    // column by column.
    out[0] = A * inv, out[1] = D * inv, out[2] = G * inv;
    out[3] = B * inv, out[4] = E * inv, out[5] = H * inv;
    out[6] = C * inv, out[7] = F * inv, out[8] = I * inv;
}

// ---- programs and their built-in uniforms ---------------------------------------------

static void bindProgram(GLuint program) {
    if (layer.glProgram == program) return;
    glUseProgram(program);
    layer.glProgram = program;
}

static void bindAttributes(GLuint program) {
    for (int a = 0; a < glslAttributeCount; a++)
        glBindAttribLocation(program, (GLuint)a, glslEsAttributeNames[a]);
}

static GLint uniform(GLuint program, const std::string& name) {
    return glGetUniformLocation(program, name.c_str());
}

static void findBuiltins(GLuint program, ProgramInfo& info) {
    info.modelView = uniform(program, "kv_ModelViewMatrix");
    info.projection = uniform(program, "kv_ProjectionMatrix");
    info.modelViewProjection = uniform(program, "kv_ModelViewProjectionMatrix");
    info.normalMatrix = uniform(program, "kv_NormalMatrix");
    info.lightModelAmbient = uniform(program, "kv_LightModel.ambient");
    for (int i = 0; i < glslEsLights; i++) {
        std::string base = "kv_LightSource[" + std::to_string(i) + "].";
        ProgramInfo::LightLocations& l = info.lights[i];
        l.ambient = uniform(program, base + "ambient");
        l.diffuse = uniform(program, base + "diffuse");
        l.specular = uniform(program, base + "specular");
        l.position = uniform(program, base + "position");
        l.spotDirection = uniform(program, base + "spotDirection");
        l.spotExponent = uniform(program, base + "spotExponent");
        l.spotCutoff = uniform(program, base + "spotCutoff");
        l.spotCosCutoff = uniform(program, base + "spotCosCutoff");
        l.constant = uniform(program, base + "constantAttenuation");
        l.linear = uniform(program, base + "linearAttenuation");
        l.quadratic = uniform(program, base + "quadraticAttenuation");
    }
}

static void handOverBuiltins(ProgramInfo& info) {
    if (info.serial == layer.serial) return;
    info.serial = layer.serial;
    const Matrix& mv = layer.modelView.back();
    const Matrix& p = layer.projection.back();
    if (info.modelView >= 0) glUniformMatrix4fv(info.modelView, 1, GL_FALSE, mv.m);
    if (info.projection >= 0) glUniformMatrix4fv(info.projection, 1, GL_FALSE, p.m);
    if (info.modelViewProjection >= 0)
        glUniformMatrix4fv(info.modelViewProjection, 1, GL_FALSE, product(p, mv).m);
    if (info.normalMatrix >= 0) {
        float n[9];
        normalMatrix(mv, n);
        glUniformMatrix3fv(info.normalMatrix, 1, GL_FALSE, n);
    }
    if (info.lightModelAmbient >= 0) glUniform4fv(info.lightModelAmbient, 1, layer.lightModelAmbient);
    for (int i = 0; i < glslEsLights; i++) {
        const ProgramInfo::LightLocations& at = info.lights[i];
        const Light& l = layer.light[i];
        if (at.ambient >= 0) glUniform4fv(at.ambient, 1, l.ambient);
        if (at.diffuse >= 0) glUniform4fv(at.diffuse, 1, l.diffuse);
        if (at.specular >= 0) glUniform4fv(at.specular, 1, l.specular);
        if (at.position >= 0) glUniform4fv(at.position, 1, l.position);
        if (at.spotDirection >= 0) glUniform3fv(at.spotDirection, 1, l.spotDirection);
        if (at.spotExponent >= 0) glUniform1f(at.spotExponent, l.spotExponent);
        if (at.spotCutoff >= 0) glUniform1f(at.spotCutoff, l.spotCutoff);
        if (at.spotCosCutoff >= 0)
            glUniform1f(at.spotCosCutoff, (float)std::cos(l.spotCutoff * M_PI / 180.0));
        if (at.constant >= 0) glUniform1f(at.constant, l.attenuation[0]);
        if (at.linear >= 0) glUniform1f(at.linear, l.attenuation[1]);
        if (at.quadratic >= 0) glUniform1f(at.quadratic, l.attenuation[2]);
    }
}

static GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        fprintf(stderr, "GLES 3 layer: the fixed-function shader does not compile: %s\n", log);
    }
    return shader;
}

static FixedProgram& fixedProgram(bool tex0, bool tex1) {
    FixedProgram& fixed = layer.fixed[(tex0 ? 1 : 0) | (tex1 ? 2 : 0)];
    if (fixed.program) return fixed;
    static const char* const vertex =
        "#version 300 es\n"
        "in vec4 kv_Vertex;\n"
        "in vec4 kv_Color;\n"
        "in vec4 kv_MultiTexCoord0;\n"
        "in vec4 kv_MultiTexCoord1;\n"
        "uniform mat4 kv_ModelViewProjectionMatrix;\n"
        "out vec4 colour;\n"
        "out vec2 uv0;\n"
        "out vec2 uv1;\n"
        "void main() {\n"
        // Vertex colours are clamped, as the fixed function clamps them.
        "    colour = clamp(kv_Color, 0.0, 1.0);\n"
        "    uv0 = kv_MultiTexCoord0.xy;\n"
        "    uv1 = kv_MultiTexCoord1.xy;\n"
        "    gl_Position = kv_ModelViewProjectionMatrix * kv_Vertex;\n"
        "}\n";
    std::string fragment = "#version 300 es\nprecision highp float;\n";
    if (tex0) fragment += "#define TEXTURE0\n";
    if (tex1) fragment += "#define TEXTURE1\n";
    fragment +=
        "uniform sampler2D kv_Texture0;\n"
        "uniform sampler2D kv_Texture1;\n"
        "in vec4 colour;\n"
        "in vec2 uv0;\n"
        "in vec2 uv1;\n"
        "out vec4 kv_FragColor;\n"
        "void main() {\n"
        "    vec4 c = colour;\n"
        "#ifdef TEXTURE0\n"
        "    c *= texture(kv_Texture0, uv0);\n"
        "#endif\n"
        "#ifdef TEXTURE1\n"
        "    c *= texture(kv_Texture1, uv1);\n"
        "#endif\n"
        "    kv_FragColor = c;\n"
        "}\n";
    GLuint program = glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, fragment.c_str());
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    bindAttributes(program);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    fixed.program = program;
    fixed.modelViewProjection = glGetUniformLocation(program, "kv_ModelViewProjectionMatrix");
    bindProgram(program);
    glUniform1i(glGetUniformLocation(program, "kv_Texture0"), 0);
    glUniform1i(glGetUniformLocation(program, "kv_Texture1"), 1);
    return fixed;
}

static bool textured(int unit) {
    if (!layer.texture2D[unit]) return false;
    auto found = layer.textures.find(layer.bound[unit]);
    return found != layer.textures.end() && found->second.hasImage;
}

// The program a draw runs: the show's own, fed the built-in state, or the fixed function.
static void prepareProgram() {
    if (layer.program) {
        bindProgram(layer.program);
        auto found = layer.programs.find(layer.program);
        if (found != layer.programs.end()) handOverBuiltins(found->second);
        return;
    }
    FixedProgram& fixed = fixedProgram(textured(0), textured(1));
    bindProgram(fixed.program);
    if (fixed.serial != layer.serial) {
        fixed.serial = layer.serial;
        glUniformMatrix4fv(fixed.modelViewProjection, 1, GL_FALSE,
                           product(layer.projection.back(), layer.modelView.back()).m);
    }
}

// ---- drawing --------------------------------------------------------------------------

static void pointAttributes(unsigned mask) {
    static const struct {
        int size;
        size_t offset;
    } layout[attrCount] = {{3, offsetof(Vertex, position)}, {3, offsetof(Vertex, normal)},
                           {4, offsetof(Vertex, color)},    {2, offsetof(Vertex, tex0)},
                           {2, offsetof(Vertex, tex1)}};
    for (int a = 0; a < attrCount; a++) {
        if (mask & (1u << a)) {
            glEnableVertexAttribArray((GLuint)a);
            glVertexAttribPointer((GLuint)a, layout[a].size, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  (const void*)layout[a].offset);
        } else {
            glDisableVertexAttribArray((GLuint)a);
        }
    }
}

static void makeObjects() {
    if (layer.objectsMade) return;
    layer.objectsMade = true;
    glGenVertexArrays(1, &layer.streamVao);
    glGenBuffers(1, &layer.streamVbo);
    glBindVertexArray(layer.streamVao);
    glBindBuffer(GL_ARRAY_BUFFER, layer.streamVbo);
    pointAttributes(allAttributes);
    glBindVertexArray(0);
}

static bool isTriangles(GLenum mode) { return mode == GL_TRIANGLES; }

// The primitive as ES draws it: quads, quad strips, polygons and fans as triangles; with
// the polygon mode GL_LINE, triangles as their edges.
static GLenum expand(GLenum mode, const std::vector<Vertex>& in, std::vector<Vertex>& out, bool wire) {
    out.clear();
    const size_t n = in.size();
    auto triangle = [&](size_t a, size_t b, size_t c) {
        out.push_back(in[a]);
        out.push_back(in[b]);
        out.push_back(in[c]);
    };
    GLenum drawn = GL_TRIANGLES;
    switch (mode) {
    case GL_TRIANGLES:
        for (size_t i = 0; i + 2 < n; i += 3) triangle(i, i + 1, i + 2);
        break;
    case GL_TRIANGLE_STRIP:
        for (size_t i = 0; i + 2 < n; i++) {
            if (i % 2 == 0) triangle(i, i + 1, i + 2);
            else triangle(i + 1, i, i + 2);
        }
        break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        for (size_t i = 1; i + 1 < n; i++) triangle(0, i, i + 1);
        break;
    case GL_QUADS:
        for (size_t i = 0; i + 3 < n; i += 4) {
            triangle(i, i + 1, i + 2);
            triangle(i, i + 2, i + 3);
        }
        break;
    case GL_QUAD_STRIP:
        for (size_t i = 0; i + 3 < n; i += 2) {
            triangle(i, i + 1, i + 3);
            triangle(i, i + 3, i + 2);
        }
        break;
    default:  // points and lines as they are
        out = in;
        return mode;
    }
    if (!wire) return drawn;
    std::vector<Vertex> edges;
    for (size_t i = 0; i + 2 < out.size(); i += 3) {
        const size_t corner[4] = {i, i + 1, i + 2, i};
        for (int e = 0; e < 3; e++) {
            edges.push_back(out[corner[e]]);
            edges.push_back(out[corner[e + 1]]);
        }
    }
    out.swap(edges);
    return GL_LINES;
}

static bool wire() { return layer.polygonFront == GL_LINE || layer.polygonBack == GL_LINE; }

static void drawStreamed(GLenum mode, const std::vector<Vertex>& vertices) {
    if (vertices.empty()) return;
    makeObjects();
    prepareProgram();
    glBindVertexArray(layer.streamVao);
    glBindBuffer(GL_ARRAY_BUFFER, layer.streamVbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(mode, 0, (GLsizei)vertices.size());
    glBindVertexArray(0);
}

static void drawBatch(const Batch& batch) {
    if (batch.vertices.empty()) return;
    if (wire() && isTriangles(batch.mode)) {
        GLenum mode = expand(GL_TRIANGLES, batch.vertices, layer.expanded, true);
        return drawStreamed(mode, layer.expanded);
    }
    prepareProgram();
    glBindVertexArray(batch.vao);
    for (int a = 0; a < attrCount; a++)
        if (!(batch.mask & (1u << a))) glVertexAttrib4fv((GLuint)a, layer.current[a]);
    glDrawArrays(batch.mode, 0, (GLsizei)batch.vertices.size());
    glBindVertexArray(0);
}

// ---- immediate mode and display lists -------------------------------------------------

// The current values a new vertex takes: the list's own while one is compiled.
static float (*currentValues())[4] { return layer.compiling ? layer.listCurrent : layer.current; }

static void setCurrent(Attribute a, float x, float y, float z, float w) {
    if (layer.compiling) {
        layer.listMask |= 1u << a;
        if (layer.inBegin) layer.insideMask |= 1u << a;
        else {
            const float v[4] = {x, y, z, w};
            Command c{Command::current};
            c.a = a;
            std::memcpy(c.f, v, sizeof v);
            layer.building.commands.push_back(c);
        }
    }
    float* v = currentValues()[a];
    v[0] = x, v[1] = y, v[2] = z, v[3] = w;
}

void kvglBegin(GLenum mode) {
    CLASSIC(glBegin(mode));
    layer.inBegin = true;
    layer.beginMode = mode;
    layer.vertices.clear();
    layer.insideMask = 0;
}

void kvglEnd() {
    CLASSIC(glEnd());
    if (!layer.inBegin) return;
    layer.inBegin = false;
    if (!layer.compiling) {
        GLenum mode = expand(layer.beginMode, layer.vertices, layer.expanded, wire());
        return drawStreamed(mode, layer.expanded);
    }
    Batch batch;
    batch.mode = expand(layer.beginMode, layer.vertices, batch.vertices, false);
    batch.mask = layer.listMask | (1u << attrPosition);
    makeObjects();
    glGenVertexArrays(1, &batch.vao);
    glGenBuffers(1, &batch.vbo);
    glBindVertexArray(batch.vao);
    glBindBuffer(GL_ARRAY_BUFFER, batch.vbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(batch.vertices.size() * sizeof(Vertex)),
                 batch.vertices.data(), GL_STATIC_DRAW);
    pointAttributes(batch.mask);
    glBindVertexArray(0);
    Command draw{Command::draw};
    draw.batch = layer.building.batches.size();
    layer.building.batches.push_back(std::move(batch));
    layer.building.commands.push_back(draw);
    // What the vertices set stays current after the list, as after glEnd.
    for (int a = attrNormal; a < attrCount; a++) {
        if (!(layer.insideMask & (1u << a))) continue;
        Command c{Command::current};
        c.a = (GLenum)a;
        std::memcpy(c.f, layer.listCurrent[a], sizeof layer.listCurrent[a]);
        layer.building.commands.push_back(c);
    }
}

static void vertex(float x, float y, float z) {
    float(*c)[4] = currentValues();
    Vertex v;
    v.position[0] = x, v.position[1] = y, v.position[2] = z;
    std::memcpy(v.normal, c[attrNormal], sizeof v.normal);
    std::memcpy(v.color, c[attrColor], sizeof v.color);
    std::memcpy(v.tex0, c[attrTex0], sizeof v.tex0);
    std::memcpy(v.tex1, c[attrTex1], sizeof v.tex1);
    if (layer.inBegin) layer.vertices.push_back(v);
}

void kvglVertex2f(GLfloat x, GLfloat y) {
    CLASSIC(glVertex2f(x, y));
    vertex(x, y, 0);
}
void kvglVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    CLASSIC(glVertex3f(x, y, z));
    vertex(x, y, z);
}
void kvglVertex3fv(const GLfloat* v) {
    CLASSIC(glVertex3fv(v));
    vertex(v[0], v[1], v[2]);
}
void kvglNormal3fv(const GLfloat* v) {
    CLASSIC(glNormal3fv(v));
    setCurrent(attrNormal, v[0], v[1], v[2], 0);
}
void kvglTexCoord2f(GLfloat s, GLfloat t) {
    CLASSIC(glTexCoord2f(s, t));
    setCurrent(attrTex0, s, t, 0, 1);
}
void kvglTexCoord2fv(const GLfloat* v) {
    CLASSIC(glTexCoord2fv(v));
    setCurrent(attrTex0, v[0], v[1], 0, 1);
}
void kvglTexCoord3fv(const GLfloat* v) {
    CLASSIC(glTexCoord3fv(v));
    setCurrent(attrTex0, v[0], v[1], v[2], 1);
}
void kvglMultiTexCoord2f(GLenum unit, GLfloat s, GLfloat t) {
    CLASSIC(glMultiTexCoord2f(unit, s, t));
    if (unit == GL_TEXTURE0) setCurrent(attrTex0, s, t, 0, 1);
    else if (unit == GL_TEXTURE1) setCurrent(attrTex1, s, t, 0, 1);
}
void kvglColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    CLASSIC(glColor4f(r, g, b, a));
    setCurrent(attrColor, r, g, b, a);
}
void kvglColor4fv(const GLfloat* v) {
    CLASSIC(glColor4fv(v));
    setCurrent(attrColor, v[0], v[1], v[2], v[3]);
}
void kvglColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
    CLASSIC(glColor4ub(r, g, b, a));
    setCurrent(attrColor, r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

// Names are handed out above every name in use, so that lists compiled under a number of
// the show's own choosing (the compose quad's 3) are never handed out again.
GLuint kvglGenLists(GLsizei range) {
    CLASSIC_RETURN(glGenLists(range));
    if (range <= 0) return 0;
    GLuint first = layer.lists.empty() ? 1 : layer.lists.rbegin()->first + 1;
    for (GLsizei i = 0; i < range; i++) layer.lists[first + (GLuint)i];  // reserved, empty
    return first;
}

void kvglNewList(GLuint list, GLenum mode) {
    CLASSIC(glNewList(list, mode));
    if (list == 0 || layer.compiling || layer.inBegin) return;
    layer.compiling = list;
    layer.compileMode = mode;
    layer.building = DisplayList();
    std::memcpy(layer.listCurrent, layer.current, sizeof layer.current);
    layer.listMask = 0;
}

void kvglEndList() {
    CLASSIC(glEndList());
    if (!layer.compiling || layer.inBegin) return;
    GLuint list = layer.compiling;
    DisplayList& replaced = layer.lists[list];
    for (Batch& b : replaced.batches) {
        glDeleteVertexArrays(1, &b.vao);
        glDeleteBuffers(1, &b.vbo);
    }
    replaced = std::move(layer.building);
    layer.building = DisplayList();
    layer.compiling = 0;
    if (layer.compileMode == GL_COMPILE_AND_EXECUTE) kvglCallList(list);
}

void kvglCallList(GLuint list) {
    CLASSIC(glCallList(list));
    if (recording()) return record(Command::callList, list);
    auto found = layer.lists.find(list);
    if (found == layer.lists.end()) return;
    const DisplayList& l = found->second;
    for (const Command& c : l.commands) {
        switch (c.kind) {
        case Command::draw: drawBatch(l.batches[c.batch]); break;
        case Command::current: std::memcpy(layer.current[c.a], c.f, sizeof(float) * 4); break;
        case Command::multMatrix: kvglMultMatrixf(c.f); break;
        case Command::loadIdentity: kvglLoadIdentity(); break;
        case Command::pushMatrix: kvglPushMatrix(); break;
        case Command::popMatrix: kvglPopMatrix(); break;
        case Command::matrixMode: kvglMatrixMode(c.a); break;
        case Command::bindTexture: kvglBindTexture(c.a, c.b); break;
        case Command::polygonMode: kvglPolygonMode(c.a, c.b); break;
        case Command::lineWidth: kvglLineWidth(c.f[0]); break;
        case Command::enable: kvglEnable(c.a); break;
        case Command::disable: kvglDisable(c.a); break;
        case Command::callList:
            if (c.a != list) kvglCallList(c.a);  // a list calling itself would never end
            break;
        }
    }
}

// ---- state and attribute bits ---------------------------------------------------------

static bool isNativeCap(GLenum cap) {
    for (GLenum n : nativeCaps)
        if (n == cap) return true;
    return cap == GL_SAMPLE_ALPHA_TO_COVERAGE || cap == GL_SAMPLE_COVERAGE ||
           cap == GL_RASTERIZER_DISCARD;
}

static void setCap(GLenum cap, bool on) {
    if (isNativeCap(cap)) {
        if (on) glEnable(cap);
        else glDisable(cap);
        return;
    }
    if (cap == GL_TEXTURE_2D) layer.texture2D[layer.activeUnit] = on;
    else if (cap == GL_LIGHTING) layer.lighting = on;
    else if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + 8) layer.lights[cap - GL_LIGHT0] = on;
    else if (cap == GL_COLOR_MATERIAL) layer.colorMaterial = on;
    else if (cap == GL_NORMALIZE) layer.normalize = on;
    else layer.otherCaps[cap] = on;
}

void kvglEnable(GLenum cap) {
    CLASSIC(glEnable(cap));
    if (recording()) return record(Command::enable, cap);
    setCap(cap, true);
}

void kvglDisable(GLenum cap) {
    CLASSIC(glDisable(cap));
    if (recording()) return record(Command::disable, cap);
    setCap(cap, false);
}

GLboolean kvglIsEnabled(GLenum cap) {
    CLASSIC_RETURN(glIsEnabled(cap));
    if (isNativeCap(cap)) return glIsEnabled(cap);
    if (cap == GL_TEXTURE_2D) return layer.texture2D[layer.activeUnit];
    if (cap == GL_LIGHTING) return layer.lighting;
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + 8) return layer.lights[cap - GL_LIGHT0];
    if (cap == GL_COLOR_MATERIAL) return layer.colorMaterial;
    if (cap == GL_NORMALIZE) return layer.normalize;
    auto found = layer.otherCaps.find(cap);
    return found != layer.otherCaps.end() && found->second;
}

void kvglGetIntegerv(GLenum pname, GLint* data) {
    CLASSIC(glGetIntegerv(pname, data));
    if (pname == GL_MAX_LIGHTS) *data = 8;
    else if (pname == GL_MATRIX_MODE) *data = (GLint)layer.matrixMode;
    else glGetIntegerv(pname, data);
}

void kvglLightfv(GLenum id, GLenum pname, const GLfloat* p) {
    CLASSIC(glLightfv(id, pname, p));
    if (id < GL_LIGHT0 || id >= GL_LIGHT0 + 8) return;
    Light& l = layer.light[id - GL_LIGHT0];
    const float* mv = layer.modelView.back().m;
    switch (pname) {
    case GL_AMBIENT: std::memcpy(l.ambient, p, sizeof l.ambient); break;
    case GL_DIFFUSE: std::memcpy(l.diffuse, p, sizeof l.diffuse); break;
    case GL_SPECULAR: std::memcpy(l.specular, p, sizeof l.specular); break;
    case GL_POSITION:  // into eye space with the modelview of the moment
        for (int r = 0; r < 4; r++)
            l.position[r] = mv[r] * p[0] + mv[4 + r] * p[1] + mv[8 + r] * p[2] + mv[12 + r] * p[3];
        break;
    case GL_SPOT_DIRECTION:
        for (int r = 0; r < 3; r++) l.spotDirection[r] = mv[r] * p[0] + mv[4 + r] * p[1] + mv[8 + r] * p[2];
        break;
    case GL_SPOT_EXPONENT: l.spotExponent = p[0]; break;
    case GL_SPOT_CUTOFF: l.spotCutoff = p[0]; break;
    case GL_CONSTANT_ATTENUATION: l.attenuation[0] = p[0]; break;
    case GL_LINEAR_ATTENUATION: l.attenuation[1] = p[0]; break;
    case GL_QUADRATIC_ATTENUATION: l.attenuation[2] = p[0]; break;
    default: return;
    }
    layer.serial++;
}

// No program of the show reads the material or the colour-material mode, and the fixed
// function never lights: they are accepted and left.
void kvglMateriali(GLenum face, GLenum pname, GLint param) {
    CLASSIC(glMateriali(face, pname, param));
    (void)face, (void)pname, (void)param;
}
void kvglColorMaterial(GLenum face, GLenum mode) {
    CLASSIC(glColorMaterial(face, mode));
    (void)face, (void)mode;
}
void kvglShadeModel(GLenum mode) {
    CLASSIC(glShadeModel(mode));
    (void)mode;
}
void kvglHint(GLenum target, GLenum mode) {
    CLASSIC(glHint(target, mode));
    if (target != GL_PERSPECTIVE_CORRECTION_HINT) glHint(target, mode);
}

void kvglPolygonMode(GLenum face, GLenum mode) {
    CLASSIC(glPolygonMode(face, mode));
    if (recording()) return record(Command::polygonMode, face, mode);
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK) layer.polygonFront = mode;
    if (face == GL_BACK || face == GL_FRONT_AND_BACK) layer.polygonBack = mode;
}

void kvglLineWidth(GLfloat width) {
    CLASSIC(glLineWidth(width));
    if (recording()) return record(Command::lineWidth, 0, 0, &width, 1);
    glLineWidth(width);
}

void kvglClearDepth(GLdouble depth) {
    CLASSIC(glClearDepth(depth));
    glClearDepthf((float)(depth < 0 ? 0 : depth > 1 ? 1 : depth));
}

void kvglPushAttrib(GLbitfield mask) {
    CLASSIC(glPushAttrib(mask));
    AttribFrame f;
    f.mask = mask;
    if (mask & GL_ENABLE_BIT) {
        for (GLenum cap : nativeCaps) f.nativeCaps[cap] = glIsEnabled(cap);
        std::memcpy(f.texture2D, layer.texture2D, sizeof f.texture2D);
        std::memcpy(f.lights, layer.lights, sizeof f.lights);
        f.lighting = layer.lighting;
        f.colorMaterial = layer.colorMaterial;
        f.normalize = layer.normalize;
    }
    if (mask & GL_VIEWPORT_BIT) {
        glGetIntegerv(GL_VIEWPORT, f.viewport);
        glGetFloatv(GL_DEPTH_RANGE, f.depthRange);
    }
    if (mask & GL_COLOR_BUFFER_BIT) {
        f.nativeCaps[GL_BLEND] = glIsEnabled(GL_BLEND);
        f.nativeCaps[GL_DITHER] = glIsEnabled(GL_DITHER);
        static const GLenum blend[6] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA,
                                        GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB,
                                        GL_BLEND_EQUATION_ALPHA};
        for (int i = 0; i < 6; i++) glGetIntegerv(blend[i], &f.blend[i]);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, f.clearColor);
        glGetBooleanv(GL_COLOR_WRITEMASK, f.colorMask);
    }
    layer.attribStack.push_back(f);
}

void kvglPopAttrib() {
    CLASSIC(glPopAttrib());
    if (layer.attribStack.empty()) return;
    AttribFrame f = layer.attribStack.back();
    layer.attribStack.pop_back();
    for (const auto& cap : f.nativeCaps) setCap(cap.first, cap.second);
    if (f.mask & GL_ENABLE_BIT) {
        std::memcpy(layer.texture2D, f.texture2D, sizeof f.texture2D);
        std::memcpy(layer.lights, f.lights, sizeof f.lights);
        layer.lighting = f.lighting;
        layer.colorMaterial = f.colorMaterial;
        layer.normalize = f.normalize;
    }
    if (f.mask & GL_VIEWPORT_BIT) {
        glViewport(f.viewport[0], f.viewport[1], f.viewport[2], f.viewport[3]);
        glDepthRangef(f.depthRange[0], f.depthRange[1]);
    }
    if (f.mask & GL_COLOR_BUFFER_BIT) {
        glBlendFuncSeparate((GLenum)f.blend[0], (GLenum)f.blend[1], (GLenum)f.blend[2],
                            (GLenum)f.blend[3]);
        glBlendEquationSeparate((GLenum)f.blend[4], (GLenum)f.blend[5]);
        glClearColor(f.clearColor[0], f.clearColor[1], f.clearColor[2], f.clearColor[3]);
        glColorMask(f.colorMask[0], f.colorMask[1], f.colorMask[2], f.colorMask[3]);
    }
}

// ---- textures -------------------------------------------------------------------------

void kvglActiveTexture(GLenum unit) {
    CLASSIC(glActiveTexture(unit));
    int index = (int)(unit - GL_TEXTURE0);
    if (index < 0 || index >= textureUnits) return;
    layer.activeUnit = index;
    glActiveTexture(unit);
}

void kvglBindTexture(GLenum target, GLuint texture) {
    CLASSIC(glBindTexture(target, texture));
    if (recording()) return record(Command::bindTexture, target, texture);
    if (target == GL_TEXTURE_2D) layer.bound[layer.activeUnit] = texture;
    glBindTexture(target, texture);
}

void kvglDeleteTextures(GLsizei n, const GLuint* textures) {
    CLASSIC(glDeleteTextures(n, textures));
    for (GLsizei i = 0; i < n; i++) {
        layer.textures.erase(textures[i]);
        for (GLuint& b : layer.bound)
            if (b == textures[i]) b = 0;
    }
    glDeleteTextures(n, textures);
}

static void noteImage(GLint level, int width, int height) {
    if (level != 0) return;
    TextureInfo& info = layer.textures[layer.bound[layer.activeUnit]];
    info.width = width;
    info.height = height;
    info.hasImage = width > 0 && height > 0;
}

static bool withoutAlpha(GLint internalFormat) {
    return internalFormat == GL_RGB || internalFormat == GL_RGB8 || internalFormat == 3;
}

// ES takes only matching formats: RGBA bytes into a texture without alpha go in as RGBA
// with the alpha set to one, which is what sampling the classic texture gives.
void kvglTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                    GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
    CLASSIC(glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels));
    noteImage(level, width, height);
    if (type != GL_UNSIGNED_BYTE || width <= 0 || height <= 0) {
        glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
        return;
    }
    if (format == GL_RGB && withoutAlpha(internalFormat)) {
        glTexImage2D(target, level, GL_RGB8, width, height, 0, GL_RGB, type, pixels);
        return;
    }
    if (format != GL_RGBA) {
        glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
        return;
    }
    if (!withoutAlpha(internalFormat) || !pixels) {
        glTexImage2D(target, level, GL_RGBA8, width, height, 0, GL_RGBA, type, pixels);
        return;
    }
    std::vector<unsigned char> opaque((const unsigned char*)pixels,
                                      (const unsigned char*)pixels + (size_t)width * height * 4);
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    glTexImage2D(target, level, GL_RGBA8, width, height, 0, GL_RGBA, type, opaque.data());
}

void kvglCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                        GLsizei width, GLsizei height, GLint border) {
    CLASSIC(glCopyTexImage2D(target, level, internalFormat, x, y, width, height, border));
    noteImage(level, width, height);
    glCopyTexImage2D(target, level, internalFormat, x, y, width, height, border);
}

void kvglGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint* params) {
    CLASSIC(glGetTexLevelParameteriv(target, level, pname, params));
    (void)target;
    auto found = layer.textures.find(layer.bound[layer.activeUnit]);
    if (level != 0 || found == layer.textures.end()) {
        *params = 0;
        return;
    }
    if (pname == GL_TEXTURE_WIDTH) *params = found->second.width;
    else if (pname == GL_TEXTURE_HEIGHT) *params = found->second.height;
    else *params = 0;
}

// ES reads textures only through a framebuffer: level `level` of the bound texture is
// attached to one of the layer's own and read as RGBA bytes.
void kvglGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void* pixels) {
    CLASSIC(glGetTexImage(target, level, format, type, pixels));
    auto found = layer.textures.find(layer.bound[layer.activeUnit]);
    if (target != GL_TEXTURE_2D || level != 0 || format != GL_RGBA || type != GL_UNSIGNED_BYTE ||
        found == layer.textures.end() || !found->second.hasImage)
        return;
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    if (!layer.readFramebuffer) glGenFramebuffers(1, &layer.readFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, layer.readFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           layer.bound[layer.activeUnit], level);
    if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glReadPixels(0, 0, found->second.width, found->second.height, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)previous);
}

GLint kvgluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                          GLenum format, GLenum type, const void* data) {
    CLASSIC_RETURN(gluBuild2DMipmaps(target, internalFormat, width, height, format, type, data));
    const GLint invalidEnum = 100900, invalidValue = 100901;  // GLU's error codes
    if (target != GL_TEXTURE_2D || format != GL_RGBA || type != GL_UNSIGNED_BYTE) return invalidEnum;
    if (width < 1 || height < 1 || !data) return invalidValue;
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    std::vector<MipLevel> levels = buildMipmaps((const unsigned char*)data, width, height, maxSide);
    for (size_t level = 0; level < levels.size(); level++) {
        MipLevel& l = levels[level];
        if (withoutAlpha(internalFormat))
            for (size_t i = 3; i < l.rgba.size(); i += 4) l.rgba[i] = 255;
        noteImage((GLint)level, l.width, l.height);
        glTexImage2D(GL_TEXTURE_2D, (GLint)level, GL_RGBA8, l.width, l.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, l.rgba.data());
    }
    return 0;
}

// ES reads RGBA bytes; RGB is packed here, rows padded to the pack alignment.
void kvglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                    void* pixels) {
    CLASSIC(glReadPixels(x, y, width, height, format, type, pixels));
    if (format != GL_RGB || type != GL_UNSIGNED_BYTE || width <= 0 || height <= 0) {
        glReadPixels(x, y, width, height, format, type, pixels);
        return;
    }
    std::vector<unsigned char> rgba((size_t)width * height * 4);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    size_t stride = ((size_t)width * 3 + (size_t)alignment - 1) / (size_t)alignment * (size_t)alignment;
    for (GLsizei row = 0; row < height; row++)
        for (GLsizei col = 0; col < width; col++)
            std::memcpy((unsigned char*)pixels + row * stride + col * 3,
                        &rgba[((size_t)row * width + col) * 4], 3);
}

// ---- shader objects -------------------------------------------------------------------

GLhandleARB kvglCreateProgramObjectARB() {
    CLASSIC_RETURN(glCreateProgramObjectARB());
    GLuint program = glCreateProgram();
    layer.programs[program] = ProgramInfo();
    return program;
}

GLhandleARB kvglCreateShaderObjectARB(GLenum type) {
    CLASSIC_RETURN(glCreateShaderObjectARB(type));
    return glCreateShader(type);
}

void kvglShaderSourceARB(GLhandleARB shader, GLsizei count, const GLcharARB** strings,
                         const GLint* lengths) {
    CLASSIC(glShaderSourceARB(shader, count, strings, lengths));
    std::string source;
    for (GLsizei i = 0; i < count; i++) {
        if (!strings[i]) continue;
        if (lengths && lengths[i] >= 0) source.append(strings[i], (size_t)lengths[i]);
        else source += strings[i];
    }
    GLint type = 0;
    glGetShaderiv(shader, GL_SHADER_TYPE, &type);
    std::string translated = translateGlslToEs(source, type == GL_VERTEX_SHADER);
    const char* text = translated.c_str();
    glShaderSource(shader, 1, &text, nullptr);
}

void kvglCompileShaderARB(GLhandleARB shader) {
    CLASSIC(glCompileShaderARB(shader));
    glCompileShader(shader);
}

void kvglAttachObjectARB(GLhandleARB program, GLhandleARB shader) {
    CLASSIC(glAttachObjectARB(program, shader));
    glAttachShader(program, shader);
}

void kvglLinkProgramARB(GLhandleARB program) {
    CLASSIC(glLinkProgramARB(program));
    bindAttributes(program);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ProgramInfo& info = layer.programs[program];
    info = ProgramInfo();
    info.linked = linked != 0;
    if (info.linked) findBuiltins(program, info);
}

void kvglGetObjectParameterivARB(GLhandleARB object, GLenum pname, GLint* params) {
    CLASSIC(glGetObjectParameterivARB(object, pname, params));
    const bool program = glIsProgram(object);
    GLenum asked = pname;
    if (pname == GL_OBJECT_COMPILE_STATUS_ARB) asked = GL_COMPILE_STATUS;
    else if (pname == GL_OBJECT_LINK_STATUS_ARB) asked = GL_LINK_STATUS;
    else if (pname == GL_OBJECT_INFO_LOG_LENGTH_ARB) asked = GL_INFO_LOG_LENGTH;
    else if (pname == GL_OBJECT_DELETE_STATUS_ARB) asked = GL_DELETE_STATUS;
    if (program) glGetProgramiv(object, asked, params);
    else glGetShaderiv(object, asked, params);
}

void kvglGetInfoLogARB(GLhandleARB object, GLsizei maxLength, GLsizei* length, GLcharARB* log) {
    CLASSIC(glGetInfoLogARB(object, maxLength, length, log));
    if (glIsProgram(object)) glGetProgramInfoLog(object, maxLength, length, log);
    else glGetShaderInfoLog(object, maxLength, length, log);
}

// A program that did not link is refused, and the one in use stays, as GL does.
void kvglUseProgramObjectARB(GLhandleARB program) {
    CLASSIC(glUseProgramObjectARB(program));
    if (program) {
        auto found = layer.programs.find(program);
        if (found == layer.programs.end() || !found->second.linked) return;
    }
    layer.program = program;
    if (program) bindProgram(program);
}

GLhandleARB kvglGetHandleARB(GLenum pname) {
    CLASSIC_RETURN(glGetHandleARB(pname));
    return pname == GL_PROGRAM_OBJECT_ARB ? layer.program : 0;
}

void kvglDeleteObjectARB(GLhandleARB object) {
    CLASSIC(glDeleteObjectARB(object));
    if (glIsProgram(object)) {
        layer.programs.erase(object);
        if (layer.program == object) layer.program = 0;
        if (layer.glProgram == object) layer.glProgram = 0;
        glDeleteProgram(object);
    } else {
        glDeleteShader(object);
    }
}

GLint kvglGetUniformLocationARB(GLhandleARB program, const GLcharARB* name) {
    CLASSIC_RETURN(glGetUniformLocationARB(program, name));
    return glGetUniformLocation(program, name);
}

// Uniforms go to the program the show made current, whatever the fixed function last drew
// with.
static bool showProgramBound() {
    if (!layer.program) return false;
    bindProgram(layer.program);
    return true;
}

void kvglUniform1iARB(GLint location, GLint v0) {
    CLASSIC(glUniform1iARB(location, v0));
    if (showProgramBound()) glUniform1i(location, v0);
}
void kvglUniform1fARB(GLint location, GLfloat v0) {
    CLASSIC(glUniform1fARB(location, v0));
    if (showProgramBound()) glUniform1f(location, v0);
}
void kvglUniform2fARB(GLint location, GLfloat v0, GLfloat v1) {
    CLASSIC(glUniform2fARB(location, v0, v1));
    if (showProgramBound()) glUniform2f(location, v0, v1);
}
void kvglUniform3fARB(GLint location, GLfloat v0, GLfloat v1, GLfloat v2) {
    CLASSIC(glUniform3fARB(location, v0, v1, v2));
    if (showProgramBound()) glUniform3f(location, v0, v1, v2);
}
void kvglUniform4fARB(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3) {
    CLASSIC(glUniform4fARB(location, v0, v1, v2, v3));
    if (showProgramBound()) glUniform4f(location, v0, v1, v2, v3);
}

// ---- the driver check -----------------------------------------------------------------

unsigned kvglewInit() {
#ifdef KV_GL_ES_ONLY
    return 0;
#else
    return glewInit();
#endif
}

GLboolean kvglewGetExtension(const char* name) {
    CLASSIC_RETURN(glewGetExtension(name));
    return std::strcmp(name, "GL_ARB_vertex_program") == 0 ||
           std::strcmp(name, "GL_ARB_fragment_program") == 0 ||
           std::strcmp(name, "GL_ARB_shader_objects") == 0;
}

GLboolean kvglHasArbVertexProgram() {
    CLASSIC_RETURN(GLEW_ARB_vertex_program);
    return GL_TRUE;
}
