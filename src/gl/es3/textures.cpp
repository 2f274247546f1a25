// textures.cpp - textures and their mipmaps over ES 3.0 (see gl_layer.h and layer.h).
#include "gl/es3/layer.h"

#include <cstring>

#include "gl/mipmaps.h"

using namespace gles3;

// ---- textures -------------------------------------------------------------------------

void kvglActiveTexture(GLenum unit) {
    DRIVER_GL(glActiveTexture(unit));
    int index = (int)(unit - GL_TEXTURE0);
    // A unit out of range is ignored by both the layer and GL. This keeps the two in step and
    // makes activeUnit a valid index for bound and texture2D.
    if (index < 0 || index >= textureUnits) return;
    layer.activeUnit = index;
    glActiveTexture(unit);
}

void kvglBindTexture(GLenum target, GLuint texture) {
    DRIVER_GL(glBindTexture(target, texture));
    if (recording()) return record(Command::bindTexture, target, texture);
    // The layer keeps its own note of 2D bindings per unit; noteImage, textured and the texture
    // queries find the current texture through it.
    if (target == GL_TEXTURE_2D) layer.bound[layer.activeUnit] = texture;
    glBindTexture(target, texture);
}

void kvglDeleteTextures(GLsizei n, const GLuint* textures) {
    DRIVER_GL(glDeleteTextures(n, textures));
    // GL resets the units that had a deleted texture bound to 0, and the layer's copy must follow.
    // The size record goes too, or a later texture given the same name would seem to have an image
    // already.
    for (GLsizei i = 0; i < n; i++) {
        layer.textures.erase(textures[i]);
        for (GLuint& b : layer.bound)
            if (b == textures[i]) b = 0;
    }
    glDeleteTextures(n, textures);
}

// The size is filed under the texture bound to the active unit, so the bind must come first. Only
// level 0 counts, since the queries and textured ask about nothing else. An image of zero width or
// height leaves hasImage false.
static void noteImage(GLint level, int width, int height) {
    if (level != 0) return;
    TextureInfo& info = layer.textures[layer.bound[layer.activeUnit]];
    info.width = width;
    info.height = height;
    info.hasImage = width > 0 && height > 0;
}

static bool withoutAlpha(GLint internalFormat) {
    // The bare 3 is the old GL way of asking for three components, that is RGB.
    return internalFormat == GL_RGB || internalFormat == GL_RGB8 || internalFormat == 3;
}

// ES takes only matching formats: RGBA bytes into a texture without alpha go in as RGBA
// with the alpha set to one, which is what sampling the driver's own RGB texture gives.
void kvglTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                    GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
    DRIVER_GL(glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels));
    noteImage(level, width, height);
    // Other data types and empty images are passed on as given; the conversions below assume one
    // byte per channel and at least one pixel.
    if (type != GL_UNSIGNED_BYTE || width <= 0 || height <= 0) {
        glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
        return;
    }
    if (format == GL_RGB && withoutAlpha(internalFormat)) {
        // The sized GL_RGB8 replaces whatever name was given, because ES does not accept the old
        // component count 3.
        glTexImage2D(target, level, GL_RGB8, width, height, 0, GL_RGB, type, pixels);
        return;
    }
    if (format != GL_RGBA) {
        glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
        return;
    }
    // If the texture keeps its alpha there is nothing to rewrite, and null pixels only reserve
    // storage. Either way the format becomes GL_RGBA8.
    if (!withoutAlpha(internalFormat) || !pixels) {
        glTexImage2D(target, level, GL_RGBA8, width, height, 0, GL_RGBA, type, pixels);
        return;
    }
    // The caller's pixels are const, so the alpha is changed in a copy. A 2 by 2 image has 16
    // bytes, with alpha at 3, 7, 11 and 15. Converting width to size_t first keeps the product
    // from overflowing an int.
    std::vector<unsigned char> opaque((const unsigned char*)pixels,
                                      (const unsigned char*)pixels + (size_t)width * height * 4);
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    glTexImage2D(target, level, GL_RGBA8, width, height, 0, GL_RGBA, type, opaque.data());
}

void kvglCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                        GLsizei width, GLsizei height, GLint border) {
    DRIVER_GL(glCopyTexImage2D(target, level, internalFormat, x, y, width, height, border));
    noteImage(level, width, height);
    glCopyTexImage2D(target, level, internalFormat, x, y, width, height, border);
}

void kvglGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint* params) {
    DRIVER_GL(glGetTexLevelParameteriv(target, level, pname, params));
    (void)target;
    auto found = layer.textures.find(layer.bound[layer.activeUnit]);
    // The answer comes from what noteImage stored. Other levels, textures without a record and
    // names other than width and height give 0.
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
    DRIVER_GL(glGetTexImage(target, level, format, type, pixels));
    auto found = layer.textures.find(layer.bound[layer.activeUnit]);
    // Only level 0 of a 2D texture as RGBA bytes is served; for anything else pixels is left
    // untouched. The recorded size sets how much is read, so the caller's buffer needs width *
    // height * 4 bytes.
    if (target != GL_TEXTURE_2D || level != 0 || format != GL_RGBA || type != GL_UNSIGNED_BYTE ||
        found == layer.textures.end() || !found->second.hasImage)
        return;
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    // The framebuffer is made at the first call and reused. Only the read binding is changed, and
    // it is put back at the end, so drawing keeps its target.
    if (!layer.readFramebuffer) glGenFramebuffers(1, &layer.readFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, layer.readFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           layer.bound[layer.activeUnit], level);
    if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        glReadPixels(0, 0, found->second.width, found->second.height, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels);
    // Detaching matters because a texture still attached to an unbound framebuffer is not released
    // when it is deleted.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)previous);
}

GLint kvgluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                          GLenum format, GLenum type, const void* data) {
    DRIVER_GL_RETURN(gluBuild2DMipmaps(target, internalFormat, width, height, format, type, data));
    const GLint invalidEnum = 100900, invalidValue = 100901;  // GLU's error codes
    // Both checks come before any upload, so a refused call leaves the texture as it was.
    if (target != GL_TEXTURE_2D || format != GL_RGBA || type != GL_UNSIGNED_BYTE) return invalidEnum;
    if (width < 1 || height < 1 || !data) return invalidValue;
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    // The driver's largest texture side is handed to the builder along with the image.
    std::vector<MipLevel> levels = buildMipmaps((const unsigned char*)data, width, height, maxSide);
    for (size_t level = 0; level < levels.size(); level++) {
        MipLevel& l = levels[level];
        // The levels are the layer's own data, so alpha can be set to 255 in place without a
        // further copy.
        if (withoutAlpha(internalFormat))
            for (size_t i = 3; i < l.rgba.size(); i += 4) l.rgba[i] = 255;
        // Each level's own size is used here, not the width and height passed in. noteImage keeps
        // only that of level 0.
        noteImage((GLint)level, l.width, l.height);
        glTexImage2D(GL_TEXTURE_2D, (GLint)level, GL_RGBA8, l.width, l.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, l.rgba.data());
    }
    return 0;
}

// ES reads RGBA bytes; RGB is packed here, rows padded to the pack alignment.
void kvglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                    void* pixels) {
    DRIVER_GL(glReadPixels(x, y, width, height, format, type, pixels));
    // Only RGB bytes need packing here; other requests go to ES unchanged.
    if (format != GL_RGB || type != GL_UNSIGNED_BYTE || width <= 0 || height <= 0) {
        glReadPixels(x, y, width, height, format, type, pixels);
        return;
    }
    std::vector<unsigned char> rgba((size_t)width * height * 4);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // The row length is rounded up to a multiple of the alignment. At alignment 4, a width of 5
    // gives 15 bytes and a stride of 16; a width of 2 gives 6 and 8.
    size_t stride = ((size_t)width * 3 + (size_t)alignment - 1) / (size_t)alignment * (size_t)alignment;
    // Three of each pixel's four bytes are copied, which drops the alpha. The padding at the end
    // of a row is not written.
    for (GLsizei row = 0; row < height; row++)
        for (GLsizei col = 0; col < width; col++)
            std::memcpy((unsigned char*)pixels + row * stride + col * 3,
                        &rgba[((size_t)row * width + col) * 4], 3);
}
