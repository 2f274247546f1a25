// lit_model.cpp - a .3ds model under the lightingII program.
#include "scenes/lit_model.h"

#include "assets/scene_model.h"
#include "assets/shader.h"
#include "gl/gl.h"

void drawLitModel(SceneModel& model, ShaderProgram& lighting, float frame) {
    glDisable(GL_BLEND);
    lighting.use();
    glEnable(GL_LIGHTING);
    glPushMatrix();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    model.draw(frame);
    glPopMatrix();
    lighting.stopUsing();
}
