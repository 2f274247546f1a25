// surface_detail.h - how sharply a render draws the scenes' repeating surfaces (the
// temple's and the corridor's materials, the floors, walls and clouds): their mipmap
// level chosen finer than the trilinear filter's own when the scene pass has more than one
// sample a pixel.
// Main thread only, GL context current (surfaceBiasFor: any thread, no GL).
#pragma once

#include "scenes/scenes.h"
#include "show/scene_samples.h"

// The level-of-detail bias of the repeating surfaces for a scene pass drawn with
// `sampling`: 0 (the filter's own level) with one sample a pixel or outside renders
// (`render` false: the live show keeps its look), below 0 (finer levels) in a render with
// more samples.
float surfaceBiasFor(const SceneSampling& sampling, bool render);
// The bias set on every mipmapped texture of the scenes: the registry's repeating
// pictures and the models' materials. Nothing on GL ES, which has no such parameter; the
// surfaces are then drawn at the filter's own level.
void setSurfaceBias(SceneResources& r, float bias);
