// scenes.h - the five scene renderers and what they draw with. Each is called inside the
// render-to-texture pass with an identity modelview, the 95 degree scene projection and a
// square viewport the size of the scene texture (1024x1024 for the classic picture, as
// wide as the picture at other sizes), and sets the GL state it needs itself. Main thread
// only.
#pragma once

#include "assets/scene_model.h"
#include "assets/shader.h"
#include "assets/texture.h"
#include "assets/texture_registry.h"
#include "gl/gl.h"
#include "scenes/cards.h"
#include "scenes/embedded_mesh.h"
#include "scenes/metaballs.h"
#include "scenes/smooth_blobs.h"
#include "timeline/frame_state.h"

// The scenes' lens: the vertical angle of the perspective over the square scene texture.
static const double sceneLensDegrees = 95.0;

// Where scene 4 draws its blobs: the shadow moved by this, flattened and scaled in x and
// y, and the lit blobs moved by that.
static const float blobShadowOffset[3] = {18.0f, -3.0f, -20.0f};
static const float blobShadowScale = 1.8f;
static const float blobLitOffset[3] = {8.0f, -3.0f, -15.0f};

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
    // The blobs as smooth as the picture is large, drawn instead of `blobs` when the view
    // asks for smooth curves.
    SmoothBlobs smoothBlobs;
};

// What a renderer is told about the picture it draws into, beyond the frame's values.
struct SceneView {
    // Curved things (the blobs) as smooth as this side of the scene texture (in texels)
    // makes them look; 0: the grid the show was first drawn with.
    int smoothSide = 0;
    // BlobView::strayPixels of both passes: 0 for renders, whose silhouettes are cut to a
    // few pixels; above 0 the live show's, cut only where the picture needs it.
    float blobStrayPixels = 0.0f;
};

inline GLuint textureOf(const SceneResources& r, TextureRow row) { return r.textures[row]; }

// Each draws the frame's values, made once for the frame: nothing moves under a renderer.
typedef void (*SceneRenderer)(const FrameState& state, SceneResources& r, const SceneView& view);
void drawScene1(const FrameState& state, SceneResources& r, const SceneView&);  // opening card
void drawScene2(const FrameState& state, SceneResources& r,
                const SceneView&);  // model flythrough
void drawScene3(const FrameState& state, SceneResources& r,
                const SceneView&);  // corridor and intro cards
void drawScene4(const FrameState& state, SceneResources& r,
                const SceneView& view);  // flag, blobs, credits, greetings, star
void drawScene5(const FrameState& state, SceneResources& r, const SceneView&);  // ending cards
