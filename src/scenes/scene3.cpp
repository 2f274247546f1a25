// scene3.cpp - the corridor and the three intro cards laid over it, by phase.
#include "scenes/lit_model.h"
#include "scenes/scenes.h"

// Phase 1 and 3 cards sit right of the view axis, phase 2 left.
static void drawIntroCard(const FrameState& state, SceneResources& r, float x, TextureRow card) {
    glPushMatrix();
    glTranslatef(x, -0.6f, -3.0f);
    r.colorkey.use();
    r.colorkey.setUniform("rgba", 4, 0.0, 0.0, 0.0, (double)state.overlayLevel);
    drawCard(5.0f, 5.0f, textureOf(r, card), r.cardExtents[card]);
    r.colorkey.stopUsing();
    glPopMatrix();
}

void drawScene3(const FrameState& state, SceneResources& r, const SceneView&) {
    // The timeline moves the camera; the model draws through the one it was last given.
    r.corridor.cameraName = state.corridorCamera;
    drawLitModel(r.corridor, r.lighting, state.animFrame);

    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // No colour is set for the cards: they take the model's last material colour.
    if (state.phase == 1) drawIntroCard(state, r, 2.5f, texIntro1);
    if (state.phase == 2) drawIntroCard(state, r, -2.5f, texIntro2);
    if (state.phase == 3) drawIntroCard(state, r, 2.5f, texIntro3);
}
