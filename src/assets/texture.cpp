// texture.cpp - archive pictures to GL textures, and the textured quad every scene draws.
#include "assets/texture.h"

#include "assets/damage.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "assets/archive.h"
#include "image/jpeg.h"
#include "image/picture_size.h"
#include "image/png.h"
#include "platform/gl.h"
#include "platform/platform.h"

enum PictureKind { pictureUnknown, picturePng, pictureJpeg };

// Only the last four characters decide, in any letter case: "x.JPG" is a JPEG, "x.jpeg" is
// nothing we know.
static PictureKind pictureKindOf(const char* assetName) {
    size_t length = std::strlen(assetName);
    if (length < 4) return pictureUnknown;
    char extension[5];
    for (int i = 0; i < 4; i++)
        extension[i] = (char)std::tolower((unsigned char)assetName[length - 4 + i]);
    extension[4] = '\0';
    if (std::strcmp(extension, ".png") == 0) return picturePng;
    if (std::strcmp(extension, ".jpg") == 0) return pictureJpeg;
    return pictureUnknown;
}

// A picture larger than a texture may be, or than the show's own cap, is refused by the
// size in its header: decoding it first could cost gigabytes for a picture GL would refuse
// anyway. Pictures whose header cannot be read go on to the decoder, which names them.
static bool pictureFits(const char* assetName, PictureKind kind, const unsigned char* bytes,
                        uint32_t size) {
    int32_t width = 0, height = 0;
    const int32_t length = size > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(size);
    const bool known = kind == picturePng ? pngPictureSize(bytes, length, &width, &height)
                                          : jpegPictureSize(bytes, length, &width, &height);
    if (!known) return true;
    GLint textureLimit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureLimit);
    const bool glLimits = textureLimit > 0 && textureLimit < maxPictureSide;
    const int32_t limit = glLimits ? textureLimit : maxPictureSide;
    if (width <= limit && height <= limit) return true;
    consolePrintf("Obraz %s jest za duzy (%dx%d), tekstura pominieta.\n", assetName, width,
                  height);
    reportDamage("picture %s is %dx%d pixels, more than the %d a side %s", assetName, width,
                 height, limit, glLimits ? "the GL driver takes" : "the show takes");
    return false;
}

void TextureLoader::load(const char* assetName, Archive* archive, GLuint textureId, GLenum wrapMode,
                         bool colourKey, int keyRed, int keyGreen, int keyBlue) {
    PictureKind kind = pictureKindOf(assetName);
    if (kind == pictureUnknown) {
        // Checked before inflating: there is no decoder to hand the bytes to anyway.
        consolePrintf("Nieznany format obrazu %s, tekstura pominieta.\n", assetName);
        reportDamage("picture %s is neither PNG nor JPEG", assetName);
        return;
    }
    uint32_t size = 0;
    buffer = archive->load(assetName, &size);
    if (!buffer) return;  // the archive has already named the missing entry
    if (!pictureFits(assetName, kind, buffer, size)) {
        std::free(buffer);
        buffer = nullptr;
        return;
    }

    DecodedImage* image =
        kind == picturePng ? decodePng(buffer, (int32_t)size) : decodeJpeg(buffer, (int32_t)size);
    if (!image) {
        consolePrintf("Nie mozna zdekodowac obrazu %s, tekstura pominieta.\n", assetName);
        reportDamage("picture %s is damaged (it cannot be decoded)", assetName);
    } else {
        GLint internalFormat = GL_RGB;
        if (colourKey) {
            applyColourKey(decodedPixels(image), image->width, image->height, keyRed, keyGreen,
                           keyBlue);
            internalFormat = GL_RGBA;
        }
        uploadTexture(decodedPixels(image), image->width, image->height, textureId, internalFormat,
                      wrapMode);
        if (kind == picturePng) freePngImage(image);
        else freeJpegImage(image);
    }
    std::free(buffer);
    buffer = nullptr;
}

void applyColourKey(unsigned char* pixels, int width, int height, int keyRed, int keyGreen,
                    int keyBlue) {
    if (width <= 0 || height <= 0) return;
    size_t count = (size_t)width * (size_t)height;
    for (size_t i = 0; i < count; i++) {
        unsigned char* p = pixels + i * 4;
        // int against an unsigned byte: a key outside 0..255 can never match.
        bool isKey = p[0] == keyRed && p[1] == keyGreen && p[2] == keyBlue;
        p[3] = isKey ? 0 : 255;
    }
}

void uploadTexture(const unsigned char* pixels, int width, int height, GLuint textureId,
                   GLint internalFormat, GLenum wrapMode) {
    glBindTexture(GL_TEXTURE_2D, textureId);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)wrapMode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)wrapMode);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels);
    // GL_RGB8 on purpose, keyed pictures included: this build replaces level 0 as well, so
    // every texture ends up without alpha at every level (the show is composed that way).
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB8, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Pictures wrapped to repeat are the surfaces of the scenes (materials, the flag, the
    // clouds), seen at every distance and angle: their levels are sampled, or a far floor
    // picks single texels and crawls with moire. Anisotropic sampling would sharpen the
    // grazing floor further, but on a software rasteriser it more than doubles the cost
    // of the textured scenes, so it stays off. Clamped pictures are cards, drawn about
    // their own size, and the scene texture, whose level 0 is replaced every frame while
    // its other levels stay those of the black picture: they keep the plain linear filter.
    if (wrapMode == GL_REPEAT)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
}

void drawTexturedQuad(float height, float width, GLuint texture) {
    drawTexturedQuadPart(height, width, texture, 0, 0, 1, 1);
}

// -w/2 + 0 w and -w/2 + 1 w are exactly -w/2 and w/2: the whole quad has the corners it
// always had.
void drawTexturedQuadPart(float height, float width, GLuint texture, float s0, float t0,
                          float s1, float t1) {
    float x0 = -width / 2 + s0 * width, x1 = -width / 2 + s1 * width;
    float y0 = -height / 2 + t0 * height, y1 = -height / 2 + t1 * height;
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(s1, t0);
    glVertex3f(x1, y0, 0);
    glTexCoord2f(s1, t1);
    glVertex3f(x1, y1, 0);
    glTexCoord2f(s0, t1);
    glVertex3f(x0, y1, 0);
    glTexCoord2f(s0, t0);
    glVertex3f(x0, y0, 0);
    glEnd();
}
