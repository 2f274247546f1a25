// scene5.cpp - the ending cards, one per phase; phase 0 leaves the scene black.
#include "scenes/scenes.h"

void drawScene5(const FrameState& state, SceneResources& r, const SceneView&) {
    glDisable(GL_LIGHTING);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPushMatrix();
    glTranslatef(0.0f, -1.0f, -5.0f);
    // Blending and depth test are off as every frame leaves them: the card is opaque.
    if (state.phase == 1) drawTexturedQuad(10.0f, 10.0f, textureOf(r, texEnding1));
    if (state.phase == 2) drawTexturedQuad(10.0f, 10.0f, textureOf(r, texEnding2));
    if (state.phase == 3) drawTexturedQuad(10.0f, 10.0f, textureOf(r, texEnding3));
    glPopMatrix();
}
