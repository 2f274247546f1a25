// state.cpp - the enable bits, lights and attribute stack of the legacy GL (see gl_layer.h and layer.h).
#include "gl/es3/layer.h"

#include <cstring>

using namespace gles3;

// ---- state and attribute bits ---------------------------------------------------------

static bool isNativeCap(GLenum cap) {
    // These are the capabilities ES itself accepts; the others would raise an error there and are
    // kept in the layer instead. The nativeCaps table also decides what kvglPushAttrib saves under
    // GL_ENABLE_BIT, so an entry added to it is saved as well.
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
    // Texturing is switched for the active unit only, so the same call after kvglActiveTexture
    // changes another flag.
    if (cap == GL_TEXTURE_2D) layer.texture2D[layer.activeUnit] = on;
    else if (cap == GL_LIGHTING) layer.lighting = on;
    else if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + 8) layer.lights[cap - GL_LIGHT0] = on;
    else if (cap == GL_COLOR_MATERIAL) layer.colorMaterial = on;
    else if (cap == GL_NORMALIZE) layer.normalize = on;
    else layer.otherCaps[cap] = on;
}

// While a list is being compiled the call is only stored. Otherwise setCap either passes it to ES
// or notes it in the layer, where kvglIsEnabled finds it again.
void kvglEnable(GLenum cap) {
    DRIVER_GL(glEnable(cap));
    if (recording()) return record(Command::enable, cap);
    setCap(cap, true);
}

void kvglDisable(GLenum cap) {
    DRIVER_GL(glDisable(cap));
    if (recording()) return record(Command::disable, cap);
    setCap(cap, false);
}

GLboolean kvglIsEnabled(GLenum cap) {
    DRIVER_GL_RETURN(glIsEnabled(cap));
    if (isNativeCap(cap)) return glIsEnabled(cap);
    if (cap == GL_TEXTURE_2D) return layer.texture2D[layer.activeUnit];
    if (cap == GL_LIGHTING) return layer.lighting;
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + 8) return layer.lights[cap - GL_LIGHT0];
    if (cap == GL_COLOR_MATERIAL) return layer.colorMaterial;
    if (cap == GL_NORMALIZE) return layer.normalize;
    // A capability that was never set reads as disabled, and find() keeps the question from adding
    // an entry.
    auto found = layer.otherCaps.find(cap);
    return found != layer.otherCaps.end() && found->second;
}

void kvglGetIntegerv(GLenum pname, GLint* data) {
    DRIVER_GL(glGetIntegerv(pname, data));
    // ES has neither of these two names, so the layer answers them itself. The 8 has to agree with
    // the size of the light arrays in Layer.
    if (pname == GL_MAX_LIGHTS) *data = 8;
    else if (pname == GL_MATRIX_MODE) *data = (GLint)layer.matrixMode;
    else glGetIntegerv(pname, data);
}

void kvglLightfv(GLenum id, GLenum pname, const GLfloat* p) {
    DRIVER_GL(glLightfv(id, pname, p));
    // Ids outside the eight lights are ignored, which also keeps the index below within
    // layer.light.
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
        // Only the upper 3x3 is applied, since a direction must not be shifted by the translation.
        for (int r = 0; r < 3; r++) l.spotDirection[r] = mv[r] * p[0] + mv[4 + r] * p[1] + mv[8 + r] * p[2];
        break;
    case GL_SPOT_EXPONENT: l.spotExponent = p[0]; break;
    case GL_SPOT_CUTOFF: l.spotCutoff = p[0]; break;
    case GL_CONSTANT_ATTENUATION: l.attenuation[0] = p[0]; break;
    case GL_LINEAR_ATTENUATION: l.attenuation[1] = p[0]; break;
    case GL_QUADRATIC_ATTENUATION: l.attenuation[2] = p[0]; break;
    // An unhandled name changes nothing, so it leaves before the serial moves.
    default: return;
    }
    // Without this, programs that already have the current serial would keep the old light values.
    layer.serial++;
}

// No program of the show reads the material or the colour-material mode, and the fixed
// function never lights: they are accepted and left.
void kvglMateriali(GLenum face, GLenum pname, GLint param) {
    DRIVER_GL(glMateriali(face, pname, param));
    (void)face, (void)pname, (void)param;
}
void kvglColorMaterial(GLenum face, GLenum mode) {
    DRIVER_GL(glColorMaterial(face, mode));
    (void)face, (void)mode;
}
void kvglShadeModel(GLenum mode) {
    DRIVER_GL(glShadeModel(mode));
    (void)mode;
}
void kvglHint(GLenum target, GLenum mode) {
    DRIVER_GL(glHint(target, mode));
    // ES does not know the perspective correction hint and would raise an error, so that one is
    // dropped.
    if (target != GL_PERSPECTIVE_CORRECTION_HINT) glHint(target, mode);
}

void kvglPolygonMode(GLenum face, GLenum mode) {
    DRIVER_GL(glPolygonMode(face, mode));
    if (recording()) return record(Command::polygonMode, face, mode);
    // ES has no polygon mode, so the two sides are only noted here; GL_FRONT_AND_BACK sets both.
    if (face == GL_FRONT || face == GL_FRONT_AND_BACK) layer.polygonFront = mode;
    if (face == GL_BACK || face == GL_FRONT_AND_BACK) layer.polygonBack = mode;
}

void kvglLineWidth(GLfloat width) {
    DRIVER_GL(glLineWidth(width));
    if (recording()) return record(Command::lineWidth, 0, 0, &width, 1);
    glLineWidth(width);
}

void kvglClearDepth(GLdouble depth) {
    DRIVER_GL(glClearDepth(depth));
    // The value is limited to 0 to 1 while still a double, then narrowed, as ES takes a float: 1.5
    // becomes 1 and -0.2 becomes 0.
    glClearDepthf((float)(depth < 0 ? 0 : depth > 1 ? 1 : depth));
}

void kvglPushAttrib(GLbitfield mask) {
    DRIVER_GL(glPushAttrib(mask));
    // Only the groups named in the mask are read. The rest of the frame keeps its defaults, and
    // kvglPopAttrib relies on the stored mask to leave those alone.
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
        // Blending and dithering belong to this group as well as to the enable group. With both
        // bits set, the same value is simply written to the map twice.
        f.nativeCaps[GL_BLEND] = glIsEnabled(GL_BLEND);
        f.nativeCaps[GL_DITHER] = glIsEnabled(GL_DITHER);
        // The order matters: kvglPopAttrib passes entries 0 to 3 to the blend function and 4 and 5
        // to the equations.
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
    DRIVER_GL(glPopAttrib());
    // A pop without a matching push is ignored.
    if (layer.attribStack.empty()) return;
    AttribFrame f = layer.attribStack.back();
    layer.attribStack.pop_back();
    // The map holds only capabilities that go straight to ES, and only those the mask asked for.
    // Using setCap and not kvglEnable means the restore is carried out at once, never recorded
    // into a list.
    for (const auto& cap : f.nativeCaps) setCap(cap.first, cap.second);
    if (f.mask & GL_ENABLE_BIT) {
        // The whole arrays are copied back because setCap would reach just the active unit, which
        // may have changed since the push.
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
