// texture_registry.h - which archive picture goes into which texture, with which wrap mode
// and colour key, in load order. Renderers name textures by registry row.
#pragma once

#include "gl/gl.h"

class Archive;

enum TextureRow {
    texLoading,   // "loading2.png"  loading screen
    texScene,     // "black.png"     the scene texture, black until the first frame
    texParental,  // scene 1
    texKordal2Mask,
    texKordal2,
    texFlag,
    texCloud,
    texKordal1,
    texKordal1Mask,  // scene 4
    texGreet0,
    texGreet1,
    texGreet2,
    texGreet3,
    texGreet4,
    texGreet5,
    texGreet6,
    texGreet7,
    texGreet8,
    texGreet9,
    texGreet10,
    texIntro1,
    texIntro2,
    texIntro3,  // scene 3
    texDust1,
    texDust2,
    texDust3,
    texFrame,  // film look
    texCredits1,
    texCredits2,
    texCredits3,
    texCredits4,
    texCredits5,
    texCredits6,
    texCredits7,
    texStar,
    texCloud2,  // scene 4
    texEnding1,
    texEnding2,
    texEnding3,  // scene 5
    textureRowCount
};
static_assert(textureRowCount == 39, "the registry has 39 rows");

struct RegistryEntry {
    const char* assetName;
    GLenum wrapMode;
    bool colourKey;
    // The picture's sharp twin, or null: the same drawing with twice the pixels a side,
    // for pictures a large screen magnifies. The classic picture keeps assetName.
    const char* sharpAssetName = nullptr;
};
extern const RegistryEntry textureRegistry[textureRowCount];

// The picture a row loads: its sharp twin when sharp pictures are wanted and the archive
// holds the twin, else its own picture. An archive made before the twins thus shows its
// own pictures at every size rather than naming each missing twin as damage.
const char* registryPictureName(const RegistryEntry& entry, bool sharp, Archive* archive);
