// drawing.cpp - drawing, immediate mode and display lists over vertex buffers (see gl_layer.h and layer.h).
#include "gl/es3/layer.h"

#include <cstring>

using namespace gles3;

// ---- drawing --------------------------------------------------------------------------

static void pointAttributes(unsigned mask) {
    // Rows are read by attribute number, so their order must be that of the Attribute values:
    // position, normal, color, tex0, tex1.
    static const struct {
        int size;
        size_t offset;
    } layout[attrCount] = {{3, offsetof(Vertex, position)}, {3, offsetof(Vertex, normal)},
                           {4, offsetof(Vertex, color)},    {2, offsetof(Vertex, tex0)},
                           {2, offsetof(Vertex, tex1)}};
    for (int a = 0; a < attrCount; a++) {
        if (mask & (1u << a)) {
            glEnableVertexAttribArray((GLuint)a);
            // The pointer is stored in the bound vertex array and refers to the buffer bound at
            // this moment, so callers bind both first. The last argument is a byte offset into
            // that buffer, not an address.
            glVertexAttribPointer((GLuint)a, layout[a].size, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                  (const void*)layout[a].offset);
        } else {
            // With its array off, an attribute reads the constant that drawBatch sets with
            // glVertexAttrib4fv.
            glDisableVertexAttribArray((GLuint)a);
        }
    }
}

// Runs at the first draw rather than at start-up, because the GL calls need a current context. The
// flag lives in layer, which glLayerContextLost constructs anew.
static void makeObjects() {
    if (layer.objectsMade) return;
    layer.objectsMade = true;
    glGenVertexArrays(1, &layer.streamVao);
    glGenBuffers(1, &layer.streamVbo);
    glBindVertexArray(layer.streamVao);
    glBindBuffer(GL_ARRAY_BUFFER, layer.streamVbo);
    // Set once: drawStreamed refills this same buffer, so the stored pointers stay valid.
    pointAttributes(allAttributes);
    glBindVertexArray(0);
}

static bool isTriangles(GLenum mode) { return mode == GL_TRIANGLES; }

// The primitive as ES draws it: quads, quad strips, polygons and fans as triangles; with
// the polygon mode GL_LINE, triangles as their edges.
static GLenum expand(GLenum mode, const std::vector<Vertex>& in, std::vector<Vertex>& out,
                     bool wire) {
    // out must not be the same vector as in, or this would empty the input.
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
        // Leftover vertices are dropped: 7 give two triangles. The test is i + 2 < n because n - 2
        // would wrap round for an unsigned n below 2.
        for (size_t i = 0; i + 2 < n; i += 3) triangle(i, i + 1, i + 2);
        break;
    case GL_TRIANGLE_STRIP:
        for (size_t i = 0; i + 2 < n; i++) {
            // Every second triangle swaps its first two corners to keep the winding the same:
            // vertices 0 to 3 give (0,1,2) and (2,1,3).
            if (i % 2 == 0) triangle(i, i + 1, i + 2);
            else triangle(i + 1, i, i + 2);
        }
        break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
        // Each triangle shares vertex 0: five corners give (0,1,2), (0,2,3) and (0,3,4).
        for (size_t i = 1; i + 1 < n; i++) triangle(0, i, i + 1);
        break;
    case GL_QUADS:
        for (size_t i = 0; i + 3 < n; i += 4) {
            triangle(i, i + 1, i + 2);
            triangle(i, i + 2, i + 3);
        }
        break;
    case GL_QUAD_STRIP:
        // Vertices come in pairs across the strip, so the outline of the first quad runs 0, 1, 3,
        // 2. It gives (0,1,3) and (0,3,2), and the next quad starts at 2.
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
        // The first corner is repeated to close the loop, so 3 vertices become 6: 0-1, 1-2, 2-0. A
        // quad arrives here as two triangles, so its diagonal is drawn as well.
        const size_t corner[4] = {i, i + 1, i + 2, i};
        for (int e = 0; e < 3; e++) {
            edges.push_back(out[corner[e]]);
            edges.push_back(out[corner[e + 1]]);
        }
    }
    out.swap(edges);
    return GL_LINES;
}

// One face in GL_LINE is enough to draw both faces as edges.
static bool wire() { return layer.polygonFront == GL_LINE || layer.polygonBack == GL_LINE; }

static void drawStreamed(GLenum mode, const std::vector<Vertex>& vertices) {
    if (vertices.empty()) return;
    makeObjects();
    prepareProgram();
    glBindVertexArray(layer.streamVao);
    glBindBuffer(GL_ARRAY_BUFFER, layer.streamVbo);
    // Replaces the buffer's whole store at each draw, so vertices of an earlier draw still in use
    // need not be waited for.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(mode, 0, (GLsizei)vertices.size());
    glBindVertexArray(0);
}

static void drawBatch(const Batch& batch) {
    if (batch.vertices.empty()) return;
    // The polygon mode is looked at when the list is called, not when it is compiled; the batch
    // itself holds filled triangles.
    if (wire() && isTriangles(batch.mode)) {
        GLenum mode = expand(GL_TRIANGLES, batch.vertices, layer.expanded, true);
        return drawStreamed(mode, layer.expanded);
    }
    prepareProgram();
    glBindVertexArray(batch.vao);
    // Attributes the list had not set take the values current at the call. These constants belong
    // to the context and not to the vertex array, so they are set before each draw.
    for (int a = 0; a < attrCount; a++)
        if (!(batch.mask & (1u << a))) glVertexAttrib4fv((GLuint)a, layer.current[a]);
    glDrawArrays(batch.mode, 0, (GLsizei)batch.vertices.size());
    glBindVertexArray(0);
}

// ---- immediate mode and display lists -------------------------------------------------

// The current values a new vertex takes: the list's own while one is compiled.
static float (*currentValues())[4] { return layer.compiling ? layer.listCurrent : layer.current; }

// Outside a list this only changes layer.current. In a list, a value set between glBegin and glEnd
// travels in the vertices and is noted in insideMask for kvglEnd; one set elsewhere becomes a
// command, so that calling the list changes the current value at that point.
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
    DRIVER_GL(glBegin(mode));
    layer.inBegin = true;
    layer.beginMode = mode;
    layer.vertices.clear();
    // Cleared for each primitive, while listMask gathers over the whole list.
    layer.insideMask = 0;
}

void kvglEnd() {
    DRIVER_GL(glEnd());
    if (!layer.inBegin) return;
    layer.inBegin = false;
    if (!layer.compiling) {
        GLenum mode = expand(layer.beginMode, layer.vertices, layer.expanded, wire());
        return drawStreamed(mode, layer.expanded);
    }
    Batch batch;
    // Expanded without edges, since the polygon mode may differ each time the list is called.
    batch.mode = expand(layer.beginMode, layer.vertices, batch.vertices, false);
    // listMask also covers values set earlier in the list, before glBegin: a normal set there is
    // stored in every vertex of this batch.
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
    // An index and not a pointer, because the vector may move its batches as it grows. It is read
    // before the push, so the first batch gets 0.
    draw.batch = layer.building.batches.size();
    layer.building.batches.push_back(std::move(batch));
    layer.building.commands.push_back(draw);
    // What the vertices set stays current after the list, as after glEnd.
    for (int a = attrNormal; a < attrCount; a++) {
        // The loop starts at attrNormal because a position has no current value to keep.
        if (!(layer.insideMask & (1u << a))) continue;
        Command c{Command::current};
        c.a = (GLenum)a;
        std::memcpy(c.f, layer.listCurrent[a], sizeof layer.listCurrent[a]);
        layer.building.commands.push_back(c);
    }
}

// Copies the current values into the vertex, so a later colour or normal leaves earlier vertices
// as they were. Outside glBegin and glEnd the vertex is dropped.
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
    DRIVER_GL(glVertex2f(x, y));
    vertex(x, y, 0);
}
void kvglVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    DRIVER_GL(glVertex3f(x, y, z));
    vertex(x, y, z);
}
void kvglVertex3fv(const GLfloat* v) {
    DRIVER_GL(glVertex3fv(v));
    vertex(v[0], v[1], v[2]);
}
void kvglNormal3fv(const GLfloat* v) {
    DRIVER_GL(glNormal3fv(v));
    setCurrent(attrNormal, v[0], v[1], v[2], 0);
}
void kvglTexCoord2f(GLfloat s, GLfloat t) {
    DRIVER_GL(glTexCoord2f(s, t));
    setCurrent(attrTex0, s, t, 0, 1);
}
void kvglTexCoord2fv(const GLfloat* v) {
    DRIVER_GL(glTexCoord2fv(v));
    setCurrent(attrTex0, v[0], v[1], 0, 1);
}
void kvglTexCoord3fv(const GLfloat* v) {
    DRIVER_GL(glTexCoord3fv(v));
    setCurrent(attrTex0, v[0], v[1], v[2], 1);
}
void kvglMultiTexCoord2f(GLenum unit, GLfloat s, GLfloat t) {
    DRIVER_GL(glMultiTexCoord2f(unit, s, t));
    // Units other than 0 and 1 are ignored in the ES flavour.
    if (unit == GL_TEXTURE0) setCurrent(attrTex0, s, t, 0, 1);
    else if (unit == GL_TEXTURE1) setCurrent(attrTex1, s, t, 0, 1);
}
void kvglColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    DRIVER_GL(glColor4f(r, g, b, a));
    setCurrent(attrColor, r, g, b, a);
}
void kvglColor4fv(const GLfloat* v) {
    DRIVER_GL(glColor4fv(v));
    setCurrent(attrColor, v[0], v[1], v[2], v[3]);
}
void kvglColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
    DRIVER_GL(glColor4ub(r, g, b, a));
    // Maps 0..255 to 0..1: 51 becomes 0.2 and 255 becomes 1.
    setCurrent(attrColor, r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

// Names are handed out above every name in use, so that lists compiled under a number of
// the show's own choosing (the compose quad's 3) are never handed out again.
GLuint kvglGenLists(GLsizei range) {
    DRIVER_GL_RETURN(glGenLists(range));
    if (range <= 0) return 0;
    // Relies on the map being ordered by name: with 3 the highest in use, a range of 2 returns 4
    // and reserves 4 and 5.
    GLuint first = layer.lists.empty() ? 1 : layer.lists.rbegin()->first + 1;
    for (GLsizei i = 0; i < range; i++) layer.lists[first + (GLuint)i];  // reserved, empty
    return first;
}

void kvglNewList(GLuint list, GLenum mode) {
    DRIVER_GL(glNewList(list, mode));
    // Zero cannot name a list, as layer.compiling uses it to mean that none is open.
    if (list == 0 || layer.compiling || layer.inBegin) return;
    layer.compiling = list;
    layer.compileMode = mode;
    layer.building = DisplayList();
    // The list works on a copy, so values set while compiling leave layer.current alone.
    std::memcpy(layer.listCurrent, layer.current, sizeof layer.current);
    layer.listMask = 0;
}

void kvglEndList() {
    DRIVER_GL(glEndList());
    if (!layer.compiling || layer.inBegin) return;
    GLuint list = layer.compiling;
    // The old contents stay in place until here, so a list can be redefined under its own name.
    // Their GL objects are deleted before the assignment drops their names.
    DisplayList& replaced = layer.lists[list];
    for (Batch& b : replaced.batches) {
        glDeleteVertexArrays(1, &b.vao);
        glDeleteBuffers(1, &b.vbo);
    }
    replaced = std::move(layer.building);
    layer.building = DisplayList();
    // Must be cleared before the call below, so that the list is executed with layer.current in
    // use again. With GL_COMPILE_AND_EXECUTE the commands thus run here, all at once, not as they
    // are recorded.
    layer.compiling = 0;
    if (layer.compileMode == GL_COMPILE_AND_EXECUTE) kvglCallList(list);
}

void kvglCallList(GLuint list) {
    DRIVER_GL(glCallList(list));
    // Only the name is recorded, so the inner list is looked up when the outer one runs and may be
    // redefined in between.
    if (recording()) return record(Command::callList, list);
    auto found = layer.lists.find(list);
    if (found == layer.lists.end()) return;
    const DisplayList& l = found->second;
    for (const Command& c : l.commands) {
        switch (c.kind) {
        case Command::draw: drawBatch(l.batches[c.batch]); break;
        // Written to layer.current, so the value outlives the list and reaches later draws.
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
