// lit_model.h - a .3ds model drawn under the lightingII program (scenes 2 and 3).
// Main thread only.
#pragma once

class SceneModel;
class ShaderProgram;

// The model at keyframe time `frame`, lighting on and blending off.
void drawLitModel(SceneModel& model, ShaderProgram& lighting, float frame);
