// loading.cpp - the loading sequence: archive, loading picture, programs, scene texture,
// compose quad, models, the texture registry, grain, blobs and meshes, in that order.
#include "app/loading.h"

#include <GL/glew.h>

#include <cstdlib>
#include <vector>

#include "assets/show_assets.h"
#include "platform/platform.h"
#include "scenes/embedded_mesh.h"
#include "scenes/metaballs.h"
#include "timeline/compose.h"
#include "timeline/timeline.h"

static const int grainSize = 512;   // texels a side
static const int grainImages = 22;  // grain table entries 1..22

static void loadRegistryRow(TextureRow row) {
    const RegistryEntry& entry = textureRegistry[row];
    showTextureLoader.load(entry.assetName, &showArchive, registryTexture[row], entry.wrapMode,
                           entry.colourKey, 0, 0, 0);
}

// One quad, 3.73 x 2.8 around the origin, t = 0 at the bottom. The name 3 is fixed: the
// compositor calls the list by number, so it is compiled under that name explicitly.
static void compileComposeQuad() {
    glNewList(composeQuadList, GL_COMPILE);
    glBegin(GL_QUADS);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(1.865f, -1.4f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(1.865f, 1.4f, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-1.865f, 1.4f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.865f, -1.4f, 0.0f);
    glEnd();
    glEndList();
}

// Grey noise from the unseeded rand(): the same images on every run. One 1 MiB buffer
// serves all images, since each is uploaded before the next is drawn.
static void generateGrain() {
    glGenTextures(23, grainTextures);
    std::vector<unsigned char> texels((size_t)grainSize * grainSize * 4);
    for (int image = 1; image <= grainImages; ++image) {
        for (size_t i = 0; i < texels.size(); i += 4) {
            unsigned char g = (unsigned char)(rand() % 255);
            texels[i] = g;
            texels[i + 1] = g;
            texels[i + 2] = g;
            texels[i + 3] = 255;
        }
        glBindTexture(GL_TEXTURE_2D, grainTextures[image]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, grainSize, grainSize, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, texels.data());
    }
}

void drawLoadingScreen() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glLoadIdentity();
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -5.0f);
    drawTexturedQuad(3.0f, 3.0f, registryTexture[texLoading]);
    glPopMatrix();
    swapBuffers();
}

void loadAll() {
    showArchive.open(dataPath("data.avfs").c_str());

    glGenTextures(1, &registryTexture[texLoading]);
    loadRegistryRow(texLoading);
    drawLoadingScreen();

    glowProgram.create("glow.vert", "glow.frag", &showArchive);
    sinusProgram.create("sinus.vert", "sinus.frag", &showArchive);
    lightingProgram.create("lightingII.vert", "lightingII.frag", &showArchive);
    colorkeyProgram.create("colorkey.vert", "colorkey.frag", &showArchive);
    rednblueProgram.create("rednblue.vert", "rednblue.frag", &showArchive);

    glGenTextures(1, &registryTexture[texBlack]);
    loadRegistryRow(texBlack);

    compileComposeQuad();
    prepareCompose();

    flythroughModel->load("zu_p.3ds", &showArchive);
    corridorModel->load("koryt1.3ds", &showArchive);
    timelineState.animFrameLimit.store(flythroughModel->frameCount, std::memory_order_relaxed);

    // The asset block is 64 names of which rows 3..39 use 37.
    GLuint assetNames[64];
    glGenTextures(64, assetNames);
    for (int row = texParental; row < textureRowCount; ++row) {
        registryTexture[row] = assetNames[row - texParental];
        loadRegistryRow((TextureRow)row);
    }

    generateGrain();
    initBlobs();
    setupEmbeddedMeshes();
    buildVertexNormals(&flagMesh);
    buildVertexNormals(&starMesh);
}

void releaseAll() {
    // The archive closes its file; the object itself is static and stays empty.
    if (showArchive.file) {
        fclose(showArchive.file);
        showArchive.file = nullptr;
    }
    showArchive.entryCount = 0;
    if (flythroughModel) {
        flythroughModel->destroy();
        delete flythroughModel;
        flythroughModel = nullptr;
    }
    if (corridorModel) {
        corridorModel->destroy();
        delete corridorModel;
        corridorModel = nullptr;
    }
}
