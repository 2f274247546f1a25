// scenes.h - the five scene renderers and what they draw with. Each is called inside the
// render-to-texture pass with an identity modelview, the 95 degree scene projection and a
// 1024x1024 viewport, and sets the GL state it needs itself. Main thread only.
#pragma once

#include "assets/scene_model.h"
#include "assets/shader.h"
#include "assets/texture.h"
#include "assets/texture_registry.h"
#include "gl/gl.h"
#include "scenes/cards.h"
#include "scenes/embedded_mesh.h"
#include "scenes/metaballs.h"
#include "timeline/timeline.h"

// Filled by the loading sequence, drawn with by the renderers.
struct SceneResources {
    GLuint textures[textureRowCount] = {};  // GL names by registry row
    ShaderProgram sinus, lighting, colorkey, rednblue;
    CardExtent cardExtents[textureRowCount];  // by registry row; whole but for the cards
    // Scene 4's character cards, each mask and its colours as one picture; 0 where they
    // do not combine, and the two are drawn one after the other.
    GLuint maskedCharacters[2] = {};
    CardExtent maskedCharacterExtents[2];
    SceneModel flythrough;  // "zu_p.3ds", scene 2
    SceneModel corridor;    // "koryt1.3ds", scene 3
    // Scene 4's blobs, flag and star.
    MetaballGrid* blobs = nullptr;
    EmbeddedMesh flag, star;
};

inline GLuint textureOf(const SceneResources& r, TextureRow row) { return r.textures[row]; }

// The timeline's values are read where they are used, as the timer thread may move them
// during a frame.
typedef void (*SceneRenderer)(const TimelineState& state, SceneResources& r);
void drawScene1(const TimelineState& state, SceneResources& r);  // opening card
void drawScene2(const TimelineState& state, SceneResources& r);  // model flythrough
void drawScene3(const TimelineState& state, SceneResources& r);  // corridor and intro cards
void drawScene4(const TimelineState& state,
                SceneResources& r);  // flag, blobs, credits, greetings, star
void drawScene5(const TimelineState& state, SceneResources& r);  // ending cards
