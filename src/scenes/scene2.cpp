// scene2.cpp - the model flythrough: "zu_p.3ds" through its own camera under lightingII.
#include <GL/glew.h>

#include "assets/show_assets.h"
#include "scenes/scenes.h"
#include "timeline/timeline.h"

void drawLitModel(SceneModel* model) {
    glDisable(GL_BLEND);
    lightingProgram.use();
    glEnable(GL_LIGHTING);
    glPushMatrix();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // One read: the whole model is drawn at one frame even if a tick lands meanwhile.
    float frame = relaxed(timelineState.animFrame);
    if (model) model->draw(frame);
    glPopMatrix();
    lightingProgram.stopUsing();
}

void drawScene2() { drawLitModel(flythroughModel); }
