// film_look.h - the old-film treatment laid over the composed scene: grain, scratches, a
// dust speck and the frame picture, and the letterbox bars over everything.
// Main thread only, GL context current.
#pragma once

#include "show/picture_layout.h"
#include "show/resources.h"
#include "timeline/frame_state.h"

// Loading: the grain table's names and images 1..22 from the show's own noise and seed
// (timeline/film_noise.h), so the same images on every run and platform.
void generateGrain(ShowResources& r);
// Loading: the compose quad as display list composeQuadList: composeQuadHalfWidth to
// each side and 1.4 up and down, drawn composeQuadDistance in front of the compose lens.
const float composeQuadHalfWidth = 1.865f, composeQuadDistance = 1.67f;
void compileComposeQuad();
// The compose pass's camera. The lens: the current matrix becomes a perspective of
// `degrees` for the classic 4:3 picture (80 for the compose pass, 95 for the scenes),
// its picture moved by (shiftX, shiftY) in units of the viewport's half-sides.
const double composeLensDegrees = 80.0;
void loadLens(double degrees, double shiftX = 0.0, double shiftY = 0.0);
// The compose quad where the compose pass sees it, in the current modelview matrix.
void drawComposeQuad();
// Loading, after the grain, the frame picture and the film program: r.filmLayers, one
// per grain entry, each the band of rows above with the frame picture in rgb and the
// grain in alpha, sampled where the compose quad samples them. Left empty when the
// driver cannot draw into a texture; the compositor then draws the layers one by one.
void makeFilmLayers(ShowResources& r);

// The film look of one frame. The grain entry is the timeline's; whether the grain and
// the frame picture ride in the compose pass (folded) is the compositor's choice, since
// the compose pass and its program are its own.
struct FilmLookFrame {
    GLuint grain = 0;         // the grain image, laid over the picture when not folded
    GLuint grainOrWhite = 0;  // the same, with entry 0's white texel for a program to read
    GLuint layer = 0;         // the same entry's film layer (0 when there are none)
    bool folded = false;      // the compose pass read `layer`: grain and frame picture are in
};
// Texture units 1 and 2 hold what a program reads of the film look (the film layer, or the
// grain image and the frame picture), and nothing else: 0 unbinds.
void bindFilmUnits(GLuint first, GLuint second);
FilmLookFrame filmLookFor(const FrameState& state, const ShowResources& r);
// After the compose pass, with no program in use, in the picture's view: the grain
// (unless folded), four scratches, the dust speck, the frame picture (unless folded), each
// blended over what is there.
// The scratches are as wide, for the band, at every size.
void drawFilmLook(const FrameState& state, const ShowResources& r, const FilmLookFrame& look,
                  const PictureLayout& layout);
// The scratches alone (tests), for a picture `pictureWidth` pixels wide.
void drawScratches(const FrameState& state, int pictureWidth = classicPictureWidth);
// The black bars above and below the picture. When the frame's clear has already made
// them black (`barsCleared`), only the state they leave behind is set.
void drawLetterbox(bool barsCleared = false);
