// resources.h - the show's long-lived resources as one record: owned by the app, made empty
// at start-up, filled by the loading sequence, read by the compositor and the scene
// renderers.
// Main thread only.
#pragma once

#include "assets/archive.h"
#include "assets/shader.h"
#include "assets/texture.h"
#include "gl/gl.h"
#include "scenes/scenes.h"
#include "show/edge_smoothing.h"
#include "show/scene_samples.h"

static const int grainTableSize = 23;     // entries 1..22 hold images, entry 0 none
static const GLuint composeQuadList = 3;  // display list of the compose quad

// What the compositor remembers from frame to frame, and what it learnt of the driver.
// What the viewer chose is not here: drawFrame takes it (ComposeSettings, compose.h).
// Main thread only.
struct ComposeState {
    // The still card in the scene texture: its scene (0: none) and phase, and how many
    // frames have drawn it since it began.
    int stillScene = 0, stillPhase = 0, stillFramesDrawn = 0;
    // The scene texture's side, in texels, as last made (it follows the output's size).
    int sceneSize = 0;
    // The most multisamples the driver takes for the scene: found when loading, lowered
    // when it refuses what it reported.
    int driverSamples = 0;
    // The driver would not take the scene that large: supersampling asked for is left out.
    bool supersampleRefused = false;
    // Edge smoothing asked for before the loading (the live show), which then makes its
    // programs; others get them at the first frame that smooths.
    bool edgeSmoothing = false;
    // What the last frame was drawn with: the scene's sampling and whether its edges
    // were smoothed (the frame statistics name them).
    SceneSampling drawnSampling;
    bool edgesSmoothed = false;
    // The level-of-detail bias last set on the repeating surfaces (show/surface_detail.h).
    float surfaceBias = 0.0f;
};

struct ShowResources {
    Archive archive;
    TextureLoader textureLoader;
    ShaderProgram glow;
    // The registry's textures, the four scene programs and the two models. Row texScene's
    // name is the scene texture, which the compositor overwrites every frame.
    SceneResources scenes;
    // Grain table: entries 1..22 hold 512x512 noise images; entry 0 has a name, no image.
    GLuint grainTextures[grainTableSize] = {};
    // The glow program with the grain and the frame picture folded in, for every scene
    // but 4; the scene's own framebuffer (0 without framebuffer objects) and its depth
    // buffer; a white texel that stands in for grain entry 0. Made by prepareCompose.
    ShaderProgram film;
    // The same two for the plain grades, without what is the identity there: scene 4's
    // full colour without a shoulder, and the film program without a shoulder.
    ShaderProgram glowPlain, filmUnbent;
    // The film program that reads the grain image and the frame picture themselves (units
    // 1 and 2) where no film layer has the picture's size; with and without the shoulder.
    ShaderProgram filmDirect, filmDirectUnbent;
    GLuint sceneFramebuffer = 0, sceneDepth = 0, white = 0;
    // Each of the compose pass's programs with the scene's edges smoothed.
    EdgeSmoothing edgeSmoothing;
    // What the scene is drawn into when it has more than one sample a pixel.
    SceneSampleBuffers sceneSamples;
    // What the film program reads for each grain entry: the frame picture and the grain
    // image as they fall on each pixel between the letterbox bars. None without
    // framebuffer objects. Made by makeFilmLayers.
    GLuint filmLayers[grainTableSize] = {};
    ComposeState compose;
};

inline GLuint sceneTexture(const ShowResources& r) { return r.scenes.textures[texScene]; }
