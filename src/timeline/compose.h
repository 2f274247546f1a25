// compose.h - one frame of the show: the current scene rendered into the scene texture,
// composed through the glow program with the film look, framed by the letterbox bars.
// Main thread only, GL context current.
#pragma once

typedef void (*SceneRenderer)();

void drawFrame();
// Internal steps, visible for tests.
void renderSceneToTexture(SceneRenderer renderer);
void composeScene(SceneRenderer renderer, int scene, int phase);
void drawLetterbox();
