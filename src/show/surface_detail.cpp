// surface_detail.cpp - see surface_detail.h.
#include "show/surface_detail.h"

#include "assets/texture_registry.h"
#include "gl/flavour.h"
#include "gl/gl.h"

// GL 1.4's per-texture bias, which the oldest headers lack.
#ifndef GL_TEXTURE_LOD_BIAS
#define GL_TEXTURE_LOD_BIAS 0x8501
#endif

// Multisampling averages the coverage of edges but shades each pixel once: a surface's
// texture is still read once a pixel, at the level where a texel spans about a pixel, and
// the trilinear filter blends that with the next coarser level. Against the same instant
// drawn with many samples a pixel and averaged down, that is blurred rather than aliased:
// with the level one finer, where the bilinear tent spans about the pixel's own box, the
// temple at 6 s comes 5.5 dB nearer the 7680x4320 reference with 4 multisamples (half a
// level: 3.6 dB), and 1.3 dB nearer when also drawn at twice the side (see
// docs/performance.md).
float surfaceBiasFor(const SceneSampling& sampling, bool render) {
    return render && samplesPerPixel(sampling) > 1 ? -1.0f : 0.0f;
}

static void biasTexture(GLuint texture, float bias) {
    if (!texture) return;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, bias);
}

void setSurfaceBias(SceneResources& r, float bias) {
    if (glLayerEs()) return;
    for (int row = 0; row < textureRowCount; ++row)
        if (textureRegistry[row].wrapMode == GL_REPEAT) biasTexture(r.textures[row], bias);
    for (SceneModel* model : {&r.flythrough, &r.corridor})
        for (const MaterialTexture& material : model->materialTextures)
            biasTexture(material.textureId, bias);
    glBindTexture(GL_TEXTURE_2D, 0);
}
