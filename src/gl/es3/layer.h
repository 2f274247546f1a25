// layer.h - what the GLES 3 layer's files share: the state record of the one context, its
// types, and the helpers one section calls in another. Internal to src/gl/es3.
//
// Threads: the main thread only, the one the context is current on.
#pragma once

#include "gl/es3/gl_layer_gl.h"

#include <cstddef>
#include <map>
#include <vector>

#include "gl/glsl_es.h"

// With the driver's own GL (no --gles) each entry point hands its call to the driver and
// returns; the web build always draws through the layer.
#ifdef KV_GL_ES_ONLY
#define DRIVER_GL(call)
#define DRIVER_GL_RETURN(call)
#else
#define DRIVER_GL(call)   \
    if (!layer.es) {    \
        call;           \
        return;         \
    }
#define DRIVER_GL_RETURN(call) \
    if (!layer.es) return call;
#endif

namespace gles3 {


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

// The layer's state in the current context (layer.cpp).
extern Layer layer;

// ---- what one section calls in another -------------------------------------------------
// matrices.cpp
Matrix product(const Matrix& a, const Matrix& b);
void normalMatrix(const Matrix& mv, float out[9]);
bool recording();
void record(Command::Kind kind, GLenum a = 0, GLenum b = 0, const float* f = nullptr,
            int floats = 0);
// programs.cpp
void bindProgram(GLuint program);
void bindAttributes(GLuint program);
void findBuiltins(GLuint program, ProgramInfo& info);
void prepareProgram();

}  // namespace gles3
