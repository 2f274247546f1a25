// scene1.cpp - the opening card. The fade is the compositor's; the card is drawn at full
// strength every frame.
#include "scenes/scenes.h"

void drawScene1(const FrameState&, SceneResources& r, const SceneView&) {
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPushMatrix();
    glTranslatef(0.0f, -0.3f, -1.7f);
    // Side 5 at distance 1.7 overfills the 95 degree view: the card is cropped all round.
    drawTexturedQuad(5.0f, 5.0f, textureOf(r, texParental));
    glPopMatrix();
}
