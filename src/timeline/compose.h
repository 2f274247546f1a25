// compose.h - one frame of the show: the current scene rendered into the scene texture,
// composed through the glow program with the film look, framed by the letterbox bars.
// Main thread only, GL context current.
#pragma once

typedef void (*SceneRenderer)();

void drawFrame();
// After the scene texture, the glow program and the film-look textures are loaded: the
// scene's own framebuffer and the glow program's film-look variant.
void prepareCompose();
// On (the default): the scene is drawn straight into its texture and the grain and frame
// picture are folded into the compose pass. Off: drawn on screen and copied, every layer
// a blended quad of its own; tests compare the two.
void setComposeShortcuts(bool on);
// Internal steps, visible for tests.
void renderSceneToTexture(SceneRenderer renderer);
void composeScene(SceneRenderer renderer, int scene, int phase);
void drawLetterbox();
