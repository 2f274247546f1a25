// cards.h - the flat pictures of scenes 3 and 4 that are laid over the picture (intro
// cards, character cards, credits, greetings), and what loading works out for them.
#pragma once

#include "gl/gl.h"

struct SceneResources;

// How a card is blended in, which says which of its texels leave the picture under them
// as it was: black under the colour key or added, and black over a white mask.
enum class CardBlend { keyed, added, masked };

// The part of a card, in its coordinates, outside which every texel the linear filter
// reads leaves the picture as it was. The whole card unless loading found such a frame.
struct CardExtent {
    float s0 = 0, t0 = 0, s1 = 1, t1 = 1;
};

// The extent of a picture drawn with the linear filter, clamped to its edge; the whole
// card for any other sampling.
CardExtent findCardExtent(GLuint texture, CardBlend blend);

// The part `extent` of the quad drawTexturedQuad draws, with the same coordinates at the
// same points: the same picture, without the pixels that would not change.
void drawCard(float width, float height, GLuint texture, const CardExtent& extent);

// Made at loading, once the registry's pictures are in: the extents of the cards, and
// each character card's mask and colours as one picture.
void prepareCards(SceneResources& r);
