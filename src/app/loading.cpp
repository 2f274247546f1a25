// loading.cpp - the loading sequence: archive, loading picture, programs, scene texture,
// compose quad, models, the texture registry, grain, blobs and meshes, in that order.
#include "app/loading.h"

#include <vector>

#include "gl/gl.h"
#include "os/files.h"
#include "scenes/cards.h"
#include "show/compose.h"
#include "show/film_look.h"
#include "show/resources.h"
#include "timeline/timeline.h"
#include "window/window.h"

// Brings the show's resources up in a fixed order and takes down those that do not go with the GL
// context. The texture registry drives the pictures: a row's entry is turned into a load request,
// which is either loaded at once (the loading picture and the scene texture) or gathered into a
// batch that is read, decoded and uploaded together. Everything lands in the caller's
// ShowResources, and a row's GL name has to be in its texture table before a request is made for
// it. The archive is opened first because the later loads read from it.
static PictureLoad registryPicture(ShowResources& r, TextureRow row, bool sharp) {
    const RegistryEntry& entry = textureRegistry[row];
    PictureLoad load;
    load.assetName = registryPictureName(entry, sharp, &r.archive);
    const bool twin = load.assetName != entry.assetName;
    // A twin is recognised by its name differing from the entry's own, so a row without one keeps
    // its usual loading even when sharp pictures are asked for.
    load.levelZeroOnly = twin && entry.wrapMode != GL_REPEAT;
    load.textureId = r.scenes.textures[row];
    load.wrapMode = entry.wrapMode;
    load.colourKey = entry.colourKey;  // keyed on black
    return load;
}

// Loads one row immediately, always with the plain picture, whatever the caller of loadAll chose.
static void loadRegistryRow(ShowResources& r, TextureRow row) {
    PictureLoad load = registryPicture(r, row, false);
    r.textureLoader.load(load.assetName, &r.archive, load.textureId, load.wrapMode, load.colourKey,
                         0, 0, 0);
}

// Needs the loading picture's texture uploaded already. It swaps the buffers itself, so the
// picture is on screen while the slower loads run.
void drawLoadingScreen(const ShowResources& r) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glLoadIdentity();
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -5.0f);
    drawTexturedQuad(3.0f, 3.0f, textureOf(r.scenes, texLoading));
    glPopMatrix();
    swapBuffers();
}

void loadAll(ShowResources& r, TimelineState& timeline, bool sharpPictures) {
    SceneResources& scenes = r.scenes;
    r.archive.open(dataPath("data.avfs").c_str());

    glGenTextures(1, &scenes.textures[texLoading]);
    loadRegistryRow(r, texLoading);
    drawLoadingScreen(r);

    r.glow.create("glow.vert", "glow.frag", &r.archive);
    scenes.sinus.create("sinus.vert", "sinus.frag", &r.archive);
    scenes.lighting.create("lightingII.vert", "lightingII.frag", &r.archive);
    scenes.colorkey.create("colorkey.vert", "colorkey.frag", &r.archive);
    scenes.rednblue.create("rednblue.vert", "rednblue.frag", &r.archive);

    glGenTextures(1, &scenes.textures[texScene]);
    loadRegistryRow(r, texScene);

    compileComposeQuad();
    prepareCompose(r);

    scenes.flythrough.load("zu_p.3ds", &r.archive);
    scenes.corridor.load("koryt1.3ds", &r.archive);
    // The scene lengths come from the models, so they can be set only once both are loaded.
    timeline.animFrameLimit = scenes.flythrough.frameCount;
    timeline.corridorFrameCount = scenes.corridor.frameCount;

    // The asset block is 64 names of which rows 3..39 use 37.
    GLuint assetNames[64];
    glGenTextures(64, assetNames);
    // Read in row order, decoded on all cores, uploaded in row order.
    std::vector<PictureLoad> pictures;
    // The first row of the block, texParental, takes assetNames[0], so row 39 takes
    // assetNames[36].
    for (int row = texParental; row < textureRowCount; ++row) {
        // The name is stored before the request is built, because registryPicture copies it from
        // the table.
        scenes.textures[row] = assetNames[row - texParental];
        pictures.push_back(registryPicture(r, (TextureRow)row, sharpPictures));
        readPicture(pictures.back(), &r.archive);
    }
    decodeAndUpload(pictures.data(), (int)pictures.size());

    prepareCards(scenes);
    generateGrain(r);
    makeFilmLayers(r);
    scenes.blobs = createShowBlobs();
    setupEmbeddedMeshes(&scenes.flag, &scenes.star);
    // The normals are built from the meshes, so this has to follow their setup.
    buildVertexNormals(&scenes.flag);
    buildVertexNormals(&scenes.star);
}

void releaseAll(ShowResources& r) {
    // GL names go with the context.
    r.archive.close();
    r.scenes.flythrough.destroy();
    r.scenes.corridor.destroy();
    destroyMetaballGrid(r.scenes.blobs);
    // Cleared so that no pointer to the destroyed grid is left in the shared resources.
    r.scenes.blobs = nullptr;
    releaseSmoothBlobs(&r.scenes.smoothBlobs);
    freeVertexNormals(&r.scenes.flag);
    freeVertexNormals(&r.scenes.star);
}

void setSceneModelsLagged(ShowResources& r, bool lagged) {
    // The flag is the inverse of the argument: evaluating before drawing shows the current frame,
    // and not doing so leaves the previous draw's pose.
    r.scenes.flythrough.evaluateBeforeDrawing = !lagged;
    r.scenes.corridor.evaluateBeforeDrawing = !lagged;
}
