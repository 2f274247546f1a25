// cards.cpp - card extents and masked character cards. A card is a quad a third of the
// screen or more, most of it black around the letters or the figure: on a software
// rasteriser every pixel of it is paid for, and the black frame changes nothing.
#include "scenes/cards.h"

#include <cstdlib>

#include "scenes/scenes.h"

// Level 0 of a picture as RGBA rows from t = 0 up; null when it has none.
static unsigned char* readLevel0(GLuint texture, GLint* width, GLint* height) {
    glBindTexture(GL_TEXTURE_2D, texture);
    *width = *height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
    if (*width <= 0 || *height <= 0) return nullptr;
    auto* texels = (unsigned char*)std::malloc((size_t)*width * (size_t)*height * 4);
    if (!texels) return nullptr;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    return texels;
}

// A texel that leaves the picture under it as it was, and so does any blend of such
// texels. Keyed: the colour key's alpha is 0 up to 0.01, and 2 / 255 is below it.
static bool changesNothing(const unsigned char* t, CardBlend blend) {
    switch (blend) {
    case CardBlend::keyed: return t[0] <= 2 && t[1] <= 2 && t[2] <= 2;
    case CardBlend::added: return t[0] == 0 && t[1] == 0 && t[2] == 0;
    case CardBlend::masked: return t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 255;
    }
    return false;
}

static bool sampledPlainAndClamped(GLuint texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint minFilter = 0, wrapS = 0, wrapT = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    bool plain = minFilter == GL_LINEAR || minFilter == GL_NEAREST;
    return plain && wrapS == GL_CLAMP_TO_EDGE && wrapT == GL_CLAMP_TO_EDGE;
}

CardExtent findCardExtent(GLuint texture, CardBlend blend) {
    CardExtent extent;
    if (!texture || !sampledPlainAndClamped(texture)) return extent;
    GLint width, height;
    unsigned char* texels = readLevel0(texture, &width, &height);
    if (!texels) return extent;
    int left = width, right = -1, bottom = height, top = -1;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            if (changesNothing(texels + ((size_t)y * width + x) * 4, blend)) continue;
            if (x < left) left = x;
            if (x > right) right = x;
            if (y < bottom) bottom = y;
            if (y > top) top = y;
        }
    }
    std::free(texels);
    if (right < 0) {
        extent.s1 = extent.t1 = 0;  // nothing that shows
        return extent;
    }
    // A point the linear filter reads texels i and i + 1 for lies between their centres:
    // one texel beyond the last that shows, every read is of texels that do not.
    auto edge = [](int texel, int size) {
        float at = (float)texel / (float)size;
        return at < 0 ? 0.0f : at > 1 ? 1.0f : at;
    };
    extent.s0 = edge(left - 1, width);
    extent.s1 = edge(right + 2, width);
    extent.t0 = edge(bottom - 1, height);
    extent.t1 = edge(top + 2, height);
    return extent;
}

void drawCard(float width, float height, GLuint texture, const CardExtent& extent) {
    if (extent.s1 <= extent.s0 || extent.t1 <= extent.t0) return;
    drawTexturedQuadPart(width, height, texture, extent.s0, extent.t0, extent.s1, extent.t1);
}

// The colours with a grey mask in their alpha, sampled as the cards are (linear, clamped
// to the edge, level 0 only): per channel, what the two pictures give. 0 when the two
// differ in size or the mask has colour.
static GLuint maskColours(GLuint mask, GLuint colours) {
    GLint maskWidth, maskHeight, width, height;
    unsigned char* masked = readLevel0(colours, &width, &height);
    unsigned char* grey = readLevel0(mask, &maskWidth, &maskHeight);
    bool combine = masked && grey && maskWidth == width && maskHeight == height;
    size_t bytes = combine ? (size_t)width * (size_t)height * 4 : 0;
    for (size_t i = 0; i < bytes && combine; i += 4) {
        combine = grey[i] == grey[i + 1] && grey[i] == grey[i + 2];
        masked[i + 3] = grey[i];
    }
    GLuint picture = 0;
    if (combine) {
        glGenTextures(1, &picture);
        glBindTexture(GL_TEXTURE_2D, picture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     masked);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    std::free(masked);
    std::free(grey);
    return picture;
}

void prepareCards(SceneResources& r) {
    static const TextureRow masks[2] = {texKordal2Mask, texKordal1Mask};
    static const TextureRow colours[2] = {texKordal2, texKordal1};
    for (int k = 0; k < 2; k++) {
        r.maskedCharacters[k] = maskColours(textureOf(r, masks[k]), textureOf(r, colours[k]));
        r.maskedCharacterExtents[k] = findCardExtent(r.maskedCharacters[k], CardBlend::masked);
    }
    static const struct {
        TextureRow first, last;
        CardBlend blend;
    } cards[] = {{texIntro1, texIntro3, CardBlend::keyed},
                 {texCredits1, texCredits7, CardBlend::keyed},
                 {texGreet0, texGreet10, CardBlend::added}};
    for (int row = 0; row < textureRowCount; row++) r.cardExtents[row] = CardExtent();
    for (const auto& run : cards)
        for (int row = run.first; row <= run.last; row++)
            r.cardExtents[row] = findCardExtent(textureOf(r, (TextureRow)row), run.blend);
    glBindTexture(GL_TEXTURE_2D, 0);
}
