// The GLES 3 layer on an ES 3.0 context: legacy calls drawn and read back as the classic
// renderer would draw them.
#include <gtest/gtest.h>

#include <vector>

#include "gl/flavour.h"
#include "support/gl_context.h"

// Draws with legacy immediate-mode, display-list, attribute-stack and ARB shader-object calls on
// an ES 3.0 context, then checks the pixels, texels or state read back. Every test starts with
// REQUIRE_ES, because ES has to be chosen before the shared context is made. The drawing tests
// then set up a 16-pixel OffscreenTarget, call plainView, draw and read single pixels. GL state
// outlives a test, so the tests that enable texturing turn it off again at their end.
static bool esContextReady() {
    glLayerUseEs(true);  // before the binary's one context is made
    return glContextReady();
}
// A macro rather than a function: a failed ASSERT_TRUE returns from the function it stands in,
// which has to be the test body itself.
#define REQUIRE_ES() ASSERT_TRUE(esContextReady()) << "no GL ES 3.0 context (run under xvfb-run)"

using Rgba = std::vector<unsigned char>;

// Sets neither colour nor texture coordinates, so the quad takes whatever is current when it is
// drawn; the display-list test relies on this.
static void quad(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
    glEnd();
}

TEST(GlLayerEs, TheContextIsEsAndTheShowsDriverCheckPasses) {
    REQUIRE_ES();
    EXPECT_TRUE(glLayerEs());
    const char* version = (const char*)::glGetString(GL_VERSION);
    // Stops here on null, since building a std::string from a null pointer is undefined.
    ASSERT_NE(version, nullptr);
    EXPECT_NE(std::string(version).find("OpenGL ES"), std::string::npos) << version;
    EXPECT_TRUE(GLEW_ARB_vertex_program && glewGetExtension("GL_ARB_fragment_program"));
}

TEST(GlLayerEs, ImmediateQuadsTakeTheCurrentColourClampedAndTheMatrices) {
    REQUIRE_ES();
    OffscreenTarget target(16);
    ASSERT_TRUE(target.complete());
    plainView();
    glColor4f(2.0f, 0.0f, -1.0f, 1.0f);  // clamped to red, as the fixed function clamps
    glPushMatrix();
    glTranslatef(0.5f, 0.0f, 0.0f);  // the left half of the screen moved to the right half
    quad(-0.5f, -1.0f, 0.5f, 1.0f);
    glPopMatrix();
    // After the translation the quad spans x 0 to 1, columns 8 to 15 of 16: column 12 is inside it
    // and column 3 outside.
    EXPECT_EQ(target.pixel(12, 8), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(target.pixel(3, 8), (Rgba{0, 0, 0, 0}));
    // The pop brought the identity back.
    glColor4ub(0, 255, 0, 255);
    // Covers columns 0 to 3. With the translation still in force it would cover 4 to 7 and leave
    // column 1 unpainted.
    quad(-1.0f, -1.0f, -0.5f, 1.0f);
    EXPECT_EQ(target.pixel(1, 8), (Rgba{0, 255, 0, 255}));
}

TEST(GlLayerEs, DisplayListsTakeWhatTheyDoNotSetFromTheCallAndLeaveWhatTheySet) {
    REQUIRE_ES();
    OffscreenTarget target(16);
    plainView();
    // The two names are consecutive, so lists + 1 is the second; 0 would mean that none were made.
    GLuint lists = glGenLists(2);
    ASSERT_NE(lists, 0u);
    glNewList(lists, GL_COMPILE);
    quad(-1, -1, 1, 1);  // no colour of its own
    glEndList();
    glNewList(lists + 1, GL_COMPILE);
    glColor4f(1, 1, 0, 1);
    glTranslatef(1.0f, 0.0f, 0.0f);  // recorded, not done now
    glEndList();

    glColor4f(0, 0, 1, 1);
    glCallList(lists);
    EXPECT_EQ(target.pixel(8, 8), (Rgba{0, 0, 255, 255}));
    // A second colour for the same list shows that the colour is looked up at each call and not
    // frozen at compile time.
    glColor4f(0, 1, 0, 1);
    glCallList(lists);
    EXPECT_EQ(target.pixel(8, 8), (Rgba{0, 255, 0, 255}));

    // The list's quad filled the whole target, so without this clear column 3 would still be green
    // below.
    glClear(GL_COLOR_BUFFER_BIT);
    // White differs from the list's yellow, so a yellow pixel can only come from the list's own
    // glColor4f.
    glColor4f(1, 1, 1, 1);
    glPushMatrix();
    glCallList(lists + 1);          // yellow becomes current, the quad moves right
    quad(-1.0f, -1.0f, 0.0f, 1.0f);  // lands on the right half
    glPopMatrix();
    EXPECT_EQ(target.pixel(12, 8), (Rgba{255, 255, 0, 255}));
    EXPECT_EQ(target.pixel(3, 8), (Rgba{0, 0, 0, 0}));
}

TEST(GlLayerEs, TexturesWithoutAlphaReadBackOpaqueAndModulateTheColour) {
    REQUIRE_ES();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter wants mipmaps; with only level 0 uploaded the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The alpha of 7 is a marker: if it were stored in spite of GL_RGB8, it would read back as 7
    // and not 255.
    const unsigned char texels[2 * 2 * 4] = {200, 100, 50, 7, 200, 100, 50, 7,
                                             200, 100, 50, 7, 200, 100, 50, 7};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Desktop GL accepts RGBA data for an RGB8 texture, but ES 3.0 does not allow that pairing, so
    // the layer has to bridge it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    Rgba back(16, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // ES has no glGetTexImage, so this tests the layer's own way of reading texels back.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back[0], 200);
    EXPECT_EQ(back[3], 255);  // no alpha in the texture: it reads as one

    OffscreenTarget target(16);
    plainView();
    glEnable(GL_TEXTURE_2D);
    glColor4f(0.5f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    Rgba drawn = target.pixel(8, 8);
    // 200 * 0.5 = 100, with one step of slack for rounding; green and blue are multiplied by 1 and
    // must be exact.
    EXPECT_NEAR(drawn[0], 100, 1);
    EXPECT_EQ(drawn[1], 100);
    EXPECT_EQ(drawn[2], 50);
    // A texture without an image leaves the plain colour, as the fixed function does.
    glBindTexture(GL_TEXTURE_2D, 0);
    glColor4f(0, 1, 1, 1);
    quad(-1, -1, 1, 1);
    EXPECT_EQ(target.pixel(8, 8), (Rgba{0, 255, 255, 255}));
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
}

TEST(GlLayerEs, PopAttribPutsBackEnablesViewportAndBlending) {
    REQUIRE_ES();
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glViewport(1, 2, 30, 40);
    glBlendFunc(GL_ONE, GL_ONE);
    // The enable bit covers texturing and blending, the viewport bit the rectangle, and the
    // colour-buffer bit the blend factors.
    glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT);
    // Each saved value is changed before the pop, so a pop that did nothing would fail the checks.
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glViewport(0, 0, 5, 5);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glPopAttrib();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint viewport[4] = {}, source = 0, destination = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 30);
    EXPECT_EQ(viewport[3], 40);
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ONE);
    // The pop turned texturing back on, and later tests share this context.
    glDisable(GL_TEXTURE_2D);
}

// A GLSL 1.10 program as the show writes them, through the ARB shader objects: translated,
// linked, and fed the matrices and the front colour.
TEST(GlLayerEs, ShowProgramsRunOnTheBuiltinStateHandedOver) {
    REQUIRE_ES();
    const char* vertex =
        "#version 110\nvarying vec4 tint;\n"
        "void main() { tint = gl_LightSource[0].diffuse; gl_FrontColor = gl_Color;"
        " gl_Position = ftransform(); }\n";
    // Red comes from the current colour and green from the light's diffuse, so one pixel checks
    // both kinds of built-in state.
    const char* fragment =
        "#version 110\nvarying vec4 tint;\n"
        "void main() { gl_FragColor = vec4(gl_Color.r, tint.g, 0.0, 1.0); }\n";
    GLhandleARB program = glCreateProgramObjectARB();
    GLhandleARB shaders[2] = {glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB),
                              glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB)};
    const char* sources[2] = {vertex, fragment};
    for (int i = 0; i < 2; i++) {
        glShaderSourceARB(shaders[i], 1, &sources[i], nullptr);
        glCompileShaderARB(shaders[i]);
        GLint compiled = 0;
        glGetObjectParameterivARB(shaders[i], GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
        EXPECT_TRUE(compiled) << i;
        glAttachObjectARB(program, shaders[i]);
    }
    glLinkProgramARB(program);
    GLint linked = 0;
    glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    ASSERT_TRUE(linked);

    OffscreenTarget target(16);
    plainView();
    const GLfloat green[4] = {0, 0.5f, 0, 1};
    // The shader reads this value directly, so lighting itself need not be enabled.
    glLightfv(GL_LIGHT0, GL_DIFFUSE, green);
    glUseProgramObjectARB(program);
    EXPECT_EQ(glGetHandleARB(GL_PROGRAM_OBJECT_ARB), program);
    glColor4f(1, 0, 0, 1);
    // The scaled quad covers columns 4 to 11, so column 1 stays clear only if ftransform() gets
    // the current matrix.
    glScalef(0.5f, 1.0f, 1.0f);  // the quad covers the middle half only
    quad(-1, -1, 1, 1);
    glUseProgramObjectARB(0);
    Rgba middle = target.pixel(8, 8);
    EXPECT_EQ(middle[0], 255);
    // 0.5 * 255 = 127.5, which may round either way.
    EXPECT_NEAR(middle[1], 128, 1);
    EXPECT_EQ(target.pixel(1, 8), (Rgba{0, 0, 0, 0}));
    // Deleted only after it is unbound, since GL puts off deleting a program that is in use.
    glDeleteObjectARB(program);
}
