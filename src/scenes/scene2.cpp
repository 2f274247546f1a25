// scene2.cpp - the model flythrough: "zu_p.3ds" through its own camera under lightingII.
#include "scenes/lit_model.h"
#include "scenes/scenes.h"

void drawScene2(const FrameState& state, SceneResources& r, const SceneView&) {
    drawLitModel(r.flythrough, r.lighting, state.animFrame);
}
