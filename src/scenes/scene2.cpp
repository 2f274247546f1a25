// scene2.cpp - the model flythrough: "zu_p.3ds" through its own camera under lightingII.
#include "scenes/lit_model.h"
#include "scenes/scenes.h"

void drawScene2(const TimelineState& state, SceneResources& r) {
    // One read: the whole model is drawn at one frame even if a tick lands meanwhile.
    drawLitModel(r.flythrough, r.lighting, relaxed(state.animFrame));
}
