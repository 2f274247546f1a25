/*
 * Defines the storage behind the shared show resources: a constant table of pictures, the GL
 * texture names, and the global objects used to load and draw. Table and name array run in
 * parallel, so row i of textureRegistry describes the picture whose GL name is registryTexture[i].
 * Only the table has its content from the start; the names and programs stay 0 until loading sets
 * them.
 */
#include "assets/show_assets.h"

// Rows are matched to TextureRow by position alone: texFlag is 5, so the sixth row must be
// flaga_usa.jpg. A row too many does not compile, but a missing one shifts its successors and
// leaves a null assetName at the end.
const RegistryEntry textureRegistry[textureRowCount] = {
    {"loading2.png", GL_CLAMP_TO_EDGE, true},
    {"black.png", GL_CLAMP_TO_EDGE, false},
    {"parental.png", GL_CLAMP_TO_EDGE, false},
    {"kordal2_b.png", GL_CLAMP_TO_EDGE, true},
    {"kordal2.png", GL_CLAMP_TO_EDGE, true},
    {"flaga_usa.jpg", GL_REPEAT, false},
    {"cloud.jpg", GL_REPEAT, false},
    {"kordal1.png", GL_CLAMP_TO_EDGE, true},
    {"kordal1_b.png", GL_CLAMP_TO_EDGE, true},
    {"greet0.png", GL_CLAMP_TO_EDGE, true},
    {"greet1.png", GL_CLAMP_TO_EDGE, true},
    {"greet2.png", GL_CLAMP_TO_EDGE, true},
    {"greet3.png", GL_CLAMP_TO_EDGE, true},
    {"greet4.png", GL_CLAMP_TO_EDGE, true},
    {"greet5.png", GL_CLAMP_TO_EDGE, true},
    {"greet6.png", GL_CLAMP_TO_EDGE, true},
    {"greet7.png", GL_CLAMP_TO_EDGE, true},
    {"greet8.png", GL_CLAMP_TO_EDGE, true},
    {"greet9.png", GL_CLAMP_TO_EDGE, true},
    {"greet10.png", GL_CLAMP_TO_EDGE, true},
    {"intro1.png", GL_CLAMP_TO_EDGE, true},
    {"intro2.png", GL_CLAMP_TO_EDGE, true},
    {"intro3.png", GL_CLAMP_TO_EDGE, true},
    {"brudek1.png", GL_CLAMP_TO_EDGE, true},
    {"brudek2.png", GL_CLAMP_TO_EDGE, true},
    {"brudek3.png", GL_CLAMP_TO_EDGE, true},
    {"ramka.png", GL_CLAMP_TO_EDGE, true},
    {"credits1.png", GL_CLAMP_TO_EDGE, true},
    {"credits2.png", GL_CLAMP_TO_EDGE, true},
    {"credits3.png", GL_CLAMP_TO_EDGE, true},
    {"credits4.png", GL_CLAMP_TO_EDGE, true},
    {"credits5.png", GL_CLAMP_TO_EDGE, true},
    {"credits6.png", GL_CLAMP_TO_EDGE, true},
    {"credits7.png", GL_CLAMP_TO_EDGE, true},
    {"gwiazda.png", GL_CLAMP_TO_EDGE, true},
    {"cloud2.jpg", GL_REPEAT, false},
    {"br1.png", GL_REPEAT, false},
    {"br2.png", GL_REPEAT, false},
    {"br3.png", GL_REPEAT, false},
};

// Zero until names are stored, so textureOf gives 0 before that, which binds GL's default texture.
GLuint registryTexture[textureRowCount];
GLuint grainTextures[23];

Archive showArchive;
TextureLoader showTextureLoader;
ShaderProgram glowProgram, sinusProgram, lightingProgram, colorkeyProgram, rednblueProgram;
// Constructing a SceneModel only sets its member defaults, so this can run before a GL context
// exists; load cannot.
SceneModel* flythroughModel = new SceneModel;
SceneModel* corridorModel = new SceneModel;
