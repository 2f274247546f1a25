// scene5.cpp - the ending cards, one per phase; phase 0 leaves the scene black.
#include <GL/glew.h>

#include "assets/show_assets.h"
#include "scenes/scenes.h"
#include "timeline/timeline.h"

void drawScene5() {
    glDisable(GL_LIGHTING);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPushMatrix();
    glTranslatef(0.0f, -1.0f, -5.0f);
    // Blending and depth test are off as every frame leaves them: the card is opaque.
    if (relaxed(timelineState.phase) == 1) drawTexturedQuad(10.0f, 10.0f, textureOf(texEnding1));
    if (relaxed(timelineState.phase) == 2) drawTexturedQuad(10.0f, 10.0f, textureOf(texEnding2));
    if (relaxed(timelineState.phase) == 3) drawTexturedQuad(10.0f, 10.0f, textureOf(texEnding3));
    glPopMatrix();
}
