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
// The picture's rows between the letterbox bars, bottom-up, of its 768 (the bars' edges
// fall at 174.25 and 612.82): the compose pass and the film look cover these only.
static const int pictureRowsFrom = 174, pictureRowsTo = 613;
// Loading, after the grain, the frame picture and the film program: r.filmLayers, one
// per grain entry, each the band of rows above with the frame picture in rgb and the
// grain in alpha, sampled where the compose quad samples them. Left empty when the
// driver cannot draw into a texture; the compositor then draws the layers one by one.
void makeFilmLayers(ShowResources& r);

// In the compose matrix, with the glow program in use: the grain over the composed scene,
// blended, drawn with the fixed function (the glow program is left).
void drawGrain(const TimelineState& state, ShowResources& r);
// The grain and the frame picture folded into the compose pass: bindFilmLayers puts the
// grain entry's film layer on texture unit 1 for the film program before the compose quad;
// unbindFilmLayers afterwards leaves the program and the units and sets the blending
// the grain layer left.
void bindFilmLayers(const TimelineState& state, const ShowResources& r);
void unbindFilmLayers(ShowResources& r);
// After the compose matrix: four scratches, the dust speck, the frame picture. With the
// frame picture folded into the compose pass (`folded`), the speck is multiplied by it as
// it is drawn, and the frame picture leaves only its blending state.
void drawScratches(const TimelineState& state);
void drawDust(const ShowResources& r, bool underFrame);
void drawFramePicture(const ShowResources& r, bool folded);
// The black bars above and below the picture. When the frame's clear has already made
// them black (`barsCleared`), only the state they leave behind is set.
void drawLetterbox(bool barsCleared = false);
