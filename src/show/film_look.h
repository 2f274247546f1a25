// film_look.h - the old-film treatment laid over the composed scene: grain, scratches, a
// dust speck and the frame picture, and the letterbox bars over everything.
// Main thread only, GL context current.
#pragma once

#include "show/resources.h"
#include "timeline/timeline.h"

// Loading: the grain table's names and images 1..22 from the unseeded rand(), so the same
// images on every run.
void generateGrain(ShowResources& r);
// Loading: the compose quad as display list composeQuadList.
void compileComposeQuad();

// In the compose matrix, with the glow program in use: the grain over the composed scene,
// blended, drawn with the fixed function (the glow program is left).
void drawGrain(const TimelineState& state, ShowResources& r);
// After the compose matrix: four scratches, the dust speck, the frame picture.
void drawScratches(const TimelineState& state);
void drawDust(const ShowResources& r);
void drawFramePicture(const ShowResources& r);
void drawLetterbox();
