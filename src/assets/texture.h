// texture.h - archive pictures to GL textures, and the one routine that draws a picture.
#pragma once

#include "gl/gl.h"

#include "image/decoded_image.h"

class Archive;

class TextureLoader {
public:
    // Decodes the archive picture assetName (".png" or ".jpg", any case, by its last four
    // characters) into the existing texture name textureId: wrap mode for S and T, colour
    // key (alpha 0 where the pixel equals the key, 255 elsewhere) when colourKey is set.
    // On a missing entry, an unknown extension or a decoder failure nothing is uploaded
    // and a console line names the asset; a decoder failure is damage with its reason.
    void load(const char* assetName, Archive* archive, GLuint textureId, GLenum wrapMode,
              bool colourKey, int keyRed, int keyGreen, int keyBlue);

    unsigned char* buffer = nullptr;  // the inflated entry while load runs
};

// One archive picture on its way to a texture: read from the archive on the main thread,
// decoded on any, uploaded on the main thread. What TextureLoader::load does in one go,
// in steps, so that many pictures decode at once.
struct PictureLoad {
    // What is asked for, as TextureLoader::load takes it.
    const char* assetName = "";
    GLuint textureId = 0;
    GLenum wrapMode = 0;
    bool colourKey = false;
    int keyRed = 0, keyGreen = 0, keyBlue = 0;
    // Level 0 alone (uploadLevelZero) where nothing reads the mipmap levels: a picture
    // clamped to its edge that the show did not always have.
    bool levelZeroOnly = false;
    // On the way: the inflated entry (null when there is nothing to decode), then the
    // picture or why there is none.
    int kind = 0;
    unsigned char* bytes = nullptr;
    uint32_t size = 0;
    DecodedImage* image = nullptr;
    DecodeFailure failure;
};

// Main thread: the entry read from the archive, or the console line and damage for a name
// that is neither PNG nor JPEG (the archive names a missing entry itself).
void readPicture(PictureLoad& load, Archive* archive);
// Decodes every read picture on all cores, and uploads each on the calling thread (the
// main thread, GL context current) in order as soon as it is ready; a picture that does
// not decode gets its console line and its damage with the decoder's reason, in order.
// Every load's memory is released.
void decodeAndUpload(PictureLoad* loads, int count);

// Alpha = 0 where (R, G, B) equals the key, 255 everywhere else, over width*height pixels.
void applyColourKey(unsigned char* pixels, int width, int height, int keyRed, int keyGreen,
                    int keyBlue);
// Bind, filters, wrap, level 0 with internalFormat, then gluBuild2DMipmaps with GL_RGB8;
// repeating pictures are sampled trilinearly from the levels,
// clamped ones (cards, the scene texture) with the plain linear filter.
void uploadTexture(const unsigned char* pixels, int width, int height, GLuint textureId,
                   GLint internalFormat, GLenum wrapMode);
// What uploadTexture leaves in level 0 (GL_RGB8, the linear filter, the wrap mode), in one
// upload and without the levels, for pictures whose levels are never read: clamped ones
// keep the plain linear filter, and a large picture costs its upload's time again for
// each copy the level build makes.
void uploadLevelZero(const unsigned char* pixels, int width, int height, GLuint textureId,
                     GLenum wrapMode);
// A quad of width w and height h centred on the origin of the current matrix, texture
// row t = 0 at the bottom.
void drawTexturedQuad(float width, float height, GLuint texture);
// The part s0..s1 x t0..t1 of that quad, with the same coordinates at the same points.
void drawTexturedQuadPart(float width, float height, GLuint texture, float s0, float t0, float s1,
                          float t1);
