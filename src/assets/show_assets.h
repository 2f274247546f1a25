// show_assets.h - the show's long-lived resources: made empty at start-up, filled by the
// loading sequence, read by the compositor and the scene renderers.
//
// The texture registry lists which archive picture goes into which texture, with which
// wrap mode and colour key, in load order. Renderers name textures by registry row.
#pragma once

#include <GL/glew.h>

#include "assets/archive.h"
#include "assets/scene_model.h"
#include "assets/shader.h"
#include "assets/texture.h"

enum TextureRow {
    texLoading,      // "loading2.png"  loading screen
    texBlack,        // "black.png"     first image of the scene texture
    texParental,     // scene 1
    texKordal2Mask, texKordal2, texFlag, texCloud, texKordal1, texKordal1Mask,   // scene 4
    texGreet0, texGreet1, texGreet2, texGreet3, texGreet4, texGreet5, texGreet6, texGreet7,
    texGreet8, texGreet9, texGreet10,
    texIntro1, texIntro2, texIntro3,                                         // scene 3
    texDust1, texDust2, texDust3, texFrame,                                  // film look
    texCredits1, texCredits2, texCredits3, texCredits4, texCredits5, texCredits6, texCredits7,
    texStar, texCloud2,                                                      // scene 4
    texEnding1, texEnding2, texEnding3,                                      // scene 5
    textureRowCount
};
static_assert(textureRowCount == 39, "the registry has 39 rows");

struct RegistryEntry {
    const char* assetName;
    GLenum wrapMode;
    bool colourKey;
};
extern const RegistryEntry textureRegistry[textureRowCount];

// GL names by registry row. Row texBlack's name is the scene texture, which the
// compositor overwrites every frame.
extern GLuint registryTexture[textureRowCount];
inline GLuint textureOf(TextureRow row) { return registryTexture[row]; }
inline GLuint sceneTexture() { return registryTexture[texBlack]; }

// Grain table: entries 1..22 hold 512x512 noise images; entry 0 has a name, no image.
extern GLuint grainTextures[23];
static const GLuint composeQuadList = 3;   // display list of the compose quad

extern Archive showArchive;
extern TextureLoader showTextureLoader;
extern ShaderProgram glowProgram, sinusProgram, lightingProgram, colorkeyProgram,
    rednblueProgram;
// Created at start-up, deleted by releaseAll.
extern SceneModel* flythroughModel;   // "zu_p.3ds", scene 2
extern SceneModel* corridorModel;     // "koryt1.3ds", scene 3
