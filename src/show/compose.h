// compose.h - one frame of the show: the current scene rendered into the scene texture,
// composed through the glow program with the film look, framed by the letterbox bars.
// Main thread only, GL context current.
#pragma once

#include "scenes/scenes.h"
#include "show/picture_layout.h"
#include "show/resources.h"
#include "timeline/frame_state.h"

// `state` is the frame's, made once for it (frame_state.h). `layout` is the output's: its
// size in pixels and where the picture sits in it (layoutPicture); the scene texture
// follows its size.
void drawFrame(const FrameState& state, ShowResources& r, const PictureLayout& layout);
// Loading, after the glow program, the scene texture and the compose quad: the glow
// program's variants and the scene's own framebuffer. The compositor owns the scene pass
// and the compose pass; the film look's passes over the picture are the film look's.
void prepareCompose(ShowResources& r);
// Internal steps, visible for tests.
void renderSceneToTexture(SceneRenderer renderer, const FrameState& state, ShowResources& r,
                          const PictureLayout& layout);
void composeScene(SceneRenderer renderer, int scene, int phase, const FrameState& state,
                  ShowResources& r, const PictureLayout& layout);
