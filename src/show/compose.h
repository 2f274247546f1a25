// compose.h - one frame of the show: the current scene rendered into the scene texture,
// composed through the glow program with the film look, framed by the letterbox bars.
// Main thread only, GL context current.
#pragma once

#include "scenes/scenes.h"
#include "show/picture_layout.h"
#include "show/resources.h"
#include "timeline/frame_state.h"

// What the viewer chose for the picture: the same for every frame it is passed to.
struct ComposeSettings {
    // Samples a pixel the scene pass is asked for (1: one, as the show was first drawn; up
    // to sceneSamplesMax), and whether it may draw larger to make up what the driver's
    // multisampling lacks (renders; the live show keeps its frame rate instead).
    int samples = 1;
    bool supersampling = false;
    // Curved things (the blobs) as smooth as the picture is large; off: as first drawn.
    bool smoothCurves = true;
    // With smoothCurves: 0 (renders) cuts the blobs' silhouettes to a few pixels; above 0
    // (the live show) only where they would stray from the surface by that many pixels.
    float blobStrayPixels = 0.0f;
    // The live show: a scene drawn with one sample a pixel has its edges smoothed in the
    // compose pass (see edge_smoothing.h).
    bool edgeSmoothing = false;
    // Renders: the repeating surfaces drawn at finer levels when multisampled
    // (show/surface_detail.h), as sharp as the edges.
    bool sharpSurfaces = false;
    // On (the default): the scene is drawn straight into its texture and the grain and
    // frame picture are folded into the compose pass. Off: drawn on screen and copied,
    // every layer a blended quad of its own, as the show was first drawn; tests compare
    // the two.
    bool shortcuts = true;
};

// `state` is the frame's, made once for it (frame_state.h). `layout` is the output's: its
// size in pixels and where the picture sits in it (layoutPicture); the scene texture
// follows its size. `settings` are what the viewer chose; what the compositor keeps from
// frame to frame is in r.compose.
void drawFrame(const FrameState& state, ShowResources& r, const PictureLayout& layout,
               const ComposeSettings& settings);
// Loading, after the glow program, the scene texture and the compose quad: the glow
// program's variants and the scene's own framebuffer. The compositor owns the scene pass
// and the compose pass; the film look's passes over the picture are the film look's.
void prepareCompose(ShowResources& r);
// Internal steps, visible for tests.
void renderSceneToTexture(SceneRenderer renderer, const FrameState& state, ShowResources& r,
                          const PictureLayout& layout, const ComposeSettings& settings);
void composeScene(SceneRenderer renderer, int scene, int phase, const FrameState& state,
                  ShowResources& r, const PictureLayout& layout, const ComposeSettings& settings);
