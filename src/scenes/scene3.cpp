// scene3.cpp - the corridor and the three intro cards laid over it, by phase.
#include <GL/glew.h>

#include "assets/show_assets.h"
#include "scenes/scenes.h"
#include "timeline/timeline.h"

// Phase 1 and 3 cards sit right of the view axis, phase 2 left.
static void drawIntroCard(float x, TextureRow card) {
    glPushMatrix();
    glTranslatef(x, -0.6f, -3.0f);
    colorkeyProgram.use();
    colorkeyProgram.setUniform("rgba", 4, 0.0, 0.0, 0.0,
                               (double)relaxed(timelineState.overlayLevel));
    drawTexturedQuad(5.0f, 5.0f, textureOf(card));
    colorkeyProgram.stopUsing();
    glPopMatrix();
}

void drawScene3() {
    drawLitModel(corridorModel);

    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // No colour is set for the cards: they take the model's last material colour.
    // phase is read afresh for each test, so a change mid-frame can show two cards.
    if (relaxed(timelineState.phase) == 1) drawIntroCard(2.5f, texIntro1);
    if (relaxed(timelineState.phase) == 2) drawIntroCard(-2.5f, texIntro2);
    if (relaxed(timelineState.phase) == 3) drawIntroCard(2.5f, texIntro3);
}
