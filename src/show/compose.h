// compose.h - one frame of the show: the current scene rendered into the scene texture,
// composed through the glow program with the film look, framed by the letterbox bars.
// Main thread only, GL context current.
#pragma once

#include "scenes/scenes.h"
#include "show/resources.h"
#include "timeline/timeline.h"

// `scene` and `phase` are read once and serve every choice of the frame; the other values
// are read where they are used.
void drawFrame(const TimelineState& state, ShowResources& r);
// Internal steps, visible for tests.
void renderSceneToTexture(SceneRenderer renderer, const TimelineState& state, ShowResources& r);
void composeScene(SceneRenderer renderer, int scene, int phase, const TimelineState& state,
                  ShowResources& r);
