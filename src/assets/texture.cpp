// texture.cpp - archive pictures to GL textures, and the textured quad every scene draws.
#include "assets/texture.h"

#include "assets/damage.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "assets/archive.h"
#include "gl/gl.h"
#include "image/jpeg.h"
#include "image/picture_size.h"
#include "image/png.h"
#include "os/console.h"
#include "os/process.h"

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
    consolePrintf("Obraz %s jest za duzy (%dx%d), tekstura pominieta.\n", assetName, width, height);
    reportDamage("picture %s is %dx%d pixels, more than the %d a side %s", assetName, width, height,
                 limit, glLimits ? "the GL driver takes" : "the show takes");
    return false;
}

void readPicture(PictureLoad& load, Archive* archive) {
    load.kind = pictureKindOf(load.assetName);
    if (load.kind == pictureUnknown) {
        // Checked before inflating: there is no decoder to hand the bytes to anyway.
        consolePrintf("Nieznany format obrazu %s, tekstura pominieta.\n", load.assetName);
        reportDamage("picture %s is neither PNG nor JPEG", load.assetName);
        return;
    }
    load.bytes = archive->load(load.assetName, &load.size);
    if (load.bytes && !pictureFits(load.assetName, (PictureKind)load.kind, load.bytes, load.size)) {
        std::free(load.bytes);
        load.bytes = nullptr;
    }
}

// Any thread: touches only `load`.
static void decodePicture(PictureLoad& load) {
    if (!load.bytes) return;
    const int32_t size = (int32_t)load.size;
    load.image = load.kind == picturePng ? decodePng(load.bytes, size, &load.failure)
                                         : decodeJpeg(load.bytes, size, &load.failure);
    std::free(load.bytes);
    load.bytes = nullptr;
    if (!load.image && load.failure.code == 0) {  // every decoder failure has a code
        load.failure.code = -1;
        std::snprintf(load.failure.reason, sizeof load.failure.reason, "it cannot be decoded");
    }
    if (load.image && load.colourKey)
        applyColourKey(decodedPixels(load.image), load.image->width, load.image->height,
                       load.keyRed, load.keyGreen, load.keyBlue);
}

// Main thread: the decoded picture to its texture, or the word that it did not decode.
static void uploadPicture(PictureLoad& load) {
    if (!load.image && load.failure.code == 0) return;  // nothing was read
    if (!load.image) {
        consolePrintf("Nie mozna zdekodowac obrazu %s, tekstura pominieta.\n", load.assetName);
        reportDamage("picture %s is damaged: %s", load.assetName, load.failure.reason);
        return;
    }
    if (load.levelZeroOnly)
        uploadLevelZero(decodedPixels(load.image), load.image->width, load.image->height,
                        load.textureId, load.wrapMode);
    else
        uploadTexture(decodedPixels(load.image), load.image->width, load.image->height,
                      load.textureId, load.colourKey ? GL_RGBA : GL_RGB, load.wrapMode);
    if (load.kind == picturePng) freePngImage(load.image);
    else freeJpegImage(load.image);
    load.image = nullptr;
}

void decodeAndUpload(PictureLoad* loads, int count) {
    if (count <= 0) return;
    // Workers take the next picture in order; the main thread uploads picture k as soon
    // as it is decoded, while the workers go on with the next ones.
    std::atomic<int> next{0};
    std::vector<char> decoded((size_t)count, 0);  // guarded by `lock`
    std::mutex lock;
    std::condition_variable ready;
    auto work = [&] {
        for (int k; (k = next.fetch_add(1)) < count;) {
            decodePicture(loads[k]);
            std::lock_guard<std::mutex> hold(lock);
            decoded[(size_t)k] = 1;
            ready.notify_all();
        }
    };
    // One core stays with the main thread, whose uploads (the mipmap levels are made there)
    // take about as long as the decodes: with more workers than that it waits its turn.
    // Where the platform has no threads to give (a web page), the main thread decodes each
    // picture itself before uploading it.
    const unsigned cores =
        workerThreadsAllowed() ? std::max(2u, std::thread::hardware_concurrency()) : 1u;
    std::vector<std::thread> workers;
    for (unsigned i = 0; i + 1 < cores && i < (unsigned)count; ++i) workers.emplace_back(work);
    for (int k = 0; k < count; ++k) {
        if (workers.empty()) decodePicture(loads[k]);
        else {
            std::unique_lock<std::mutex> hold(lock);
            ready.wait(hold, [&] { return decoded[(size_t)k] != 0; });
        }
        uploadPicture(loads[k]);
    }
    for (std::thread& worker : workers) worker.join();
}

void TextureLoader::load(const char* assetName, Archive* archive, GLuint textureId, GLenum wrapMode,
                         bool colourKey, int keyRed, int keyGreen, int keyBlue) {
    PictureLoad picture;
    picture.assetName = assetName;
    picture.textureId = textureId;
    picture.wrapMode = wrapMode;
    picture.colourKey = colourKey;
    picture.keyRed = keyRed;
    picture.keyGreen = keyGreen;
    picture.keyBlue = keyBlue;
    readPicture(picture, archive);
    buffer = picture.bytes;  // the inflated entry while it is decoded
    decodePicture(picture);
    buffer = nullptr;
    uploadPicture(picture);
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

// Bind, unpack alignment 1, the linear filter both ways and the wrap mode both ways.
static void prepareUpload(GLuint textureId, GLenum wrapMode) {
    glBindTexture(GL_TEXTURE_2D, textureId);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)wrapMode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)wrapMode);
}

void uploadTexture(const unsigned char* pixels, int width, int height, GLuint textureId,
                   GLint internalFormat, GLenum wrapMode) {
    prepareUpload(textureId, wrapMode);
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

void uploadLevelZero(const unsigned char* pixels, int width, int height, GLuint textureId,
                     GLenum wrapMode) {
    prepareUpload(textureId, wrapMode);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

void drawTexturedQuad(float width, float height, GLuint texture) {
    drawTexturedQuadPart(width, height, texture, 0, 0, 1, 1);
}

// -w/2 + 0 w and -w/2 + 1 w are exactly -w/2 and w/2: the whole quad has the corners it
// always had.
void drawTexturedQuadPart(float width, float height, GLuint texture, float s0, float t0, float s1,
                          float t1) {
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
