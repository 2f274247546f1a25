// scene_model.h - .3ds scenes read from an archive entry and drawn through a named camera
// at an animation frame.
#pragma once

#include "gl/gl.h"

#include <cstdint>

#include "assets/camera_names.h"
#include "assets/model3ds.h"
#include "assets/texture.h"

class Archive;

struct MaterialTexture {
    GLuint textureId;  // 0 marks an empty entry
    char materialName[64];
    char textureName[64];
};

class SceneModel {
public:
    void load(const char* assetName, Archive* archive);  // needs the GL context
    // Replaces the current matrix with the view transform and draws the scene at `frame`
    // (evaluateBeforeDrawing), or draws the pose the last draw evaluated and evaluates
    // `frame` after drawing, for the next draw to show.
    void draw(float frame);
    void destroy();

    Scene3ds* scene = nullptr;                   // null when the entry could not be read
    MaterialTexture materialTextures[128] = {};  // entries 1..127
    int32_t frameCount = 0;
    // false: the one-draw lag the show was first drawn with; true: every draw
    // shows its own frame.
    bool evaluateBeforeDrawing = false;
    // The camera the next draw looks through (camera01..camera03): its scene's choice,
    // from the frame's values.
    const char* cameraName = camera01;
};

// Reads a .3ds scene from memory; null on failure, with the reason in `reason` when given.
// Never reads outside [bytes, bytes+length).
Scene3ds* readFromMemory(const unsigned char* bytes, int32_t length, char* reason = nullptr,
                         size_t reasonSize = 0);
// The frame count of an archive scene without touching GL (0 when it cannot be read; a
// damaged entry is named on stderr).
int32_t sceneFrameCount(Archive* archive, const char* assetName);
