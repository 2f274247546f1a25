// resources.h - the show's long-lived resources as one record: made empty at start-up,
// filled by the loading sequence, read by the compositor and the scene renderers.
// Main thread only.
#pragma once

#include "assets/archive.h"
#include "assets/shader.h"
#include "assets/texture.h"
#include "platform/gl.h"
#include "scenes/scenes.h"

static const int grainTableSize = 23;      // entries 1..22 hold images, entry 0 none
static const GLuint composeQuadList = 3;   // display list of the compose quad

struct ShowResources {
    Archive archive;
    TextureLoader textureLoader;
    ShaderProgram glow;
    // The registry's textures, the four scene programs and the two models. Row texBlack's
    // name is the scene texture, which the compositor overwrites every frame.
    SceneResources scenes;
    // Grain table: entries 1..22 hold 512x512 noise images; entry 0 has a name, no image.
    GLuint grainTextures[grainTableSize] = {};
};

extern ShowResources showResources;

inline GLuint sceneTexture(const ShowResources& r) { return r.scenes.textures[texBlack]; }
