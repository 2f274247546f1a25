// The five programs of the show: they compile and link cleanly, take exactly the uniforms
// the show sets, and the compose and key programs do what the show relies on.
#include "gl_context.h"
#include "test_archive.h"
#include "console_capture.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "assets/archive.h"
#include "assets/shader.h"
#include "assets/texture.h"

namespace {

// The name doubles as the stem of two files, so "glow" stands for glow.vert and glow.frag. The
// uniform set is compared for equality, which means a uniform added to or dropped from a shader
// needs the same change in its row.
struct ProgramCase {
    const char* name;
    std::set<std::string> uniforms;  // what the show sets; samplers come on top
};

const ProgramCase programs[] = {
    {"glow", {"ile", "podzial", "Alpha", "Alpha2", "AvgLuminance"}},
    {"sinus", {"time"}},
    {"lightingII", {}},
    {"colorkey", {"rgba"}},
    {"rednblue",
     {"LightPosition", "DiffuseWarm", "DiffuseCool", "CoolColor", "WarmColor", "SurfaceColor"}},
};

// Taking each character as unsigned char matters: std::tolower is undefined for negative values
// other than EOF, and a driver's log may hold bytes above 127.
std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return (char)std::tolower(c); });
    return s;
}

// The reported length counts the terminating null, and the buffer has at least one character so
// that it can be addressed. Returning through c_str() cuts at the first null, so an object without
// a log gives an empty string.
std::string infoLog(GLhandleARB object) {
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    std::string log(length > 0 ? length : 1, '\0');
    if (length > 0) glGetInfoLogARB(object, length, nullptr, &log[0]);
    return log.c_str();
}

class ShowPrograms : public testing::Test {
protected:
    // Googletest calls this once per suite, and ProgramPicture inherits it, so the archive is
    // written and opened again for that suite. Without a context it returns early and archive
    // stays null.
    static void SetUpTestSuite() {
        if (!glContextReady()) return;
        std::vector<std::pair<std::string, Bytes>> entries;
        for (const ProgramCase& p : programs)
            for (const char* kind : {".vert", ".frag"}) {
                std::string file = std::string(p.name) + kind;
                entries.push_back({file, readBytes(std::string(KV_SHADER_DIR) + "/" + file)});
            }
        std::string path = writeTestArchive("show_shaders.avfs", entries);
        archive = new Archive;
        archive->open(path.c_str());
    }
    void SetUp() override {
        // This check has to precede the next one, which dereferences archive.
        REQUIRE_GL();
        ASSERT_NE(archive->file, nullptr);
    }
    // What create() prints is captured and dropped here; a failure shows in the returned handle
    // and in the GL status queries.
    ShaderProgram build(const char* name) {
        ShaderProgram program;
        std::string vertex = std::string(name) + ".vert", fragment = std::string(name) + ".frag";
        consoleOf([&] { program.create(vertex.c_str(), fragment.c_str(), archive); });
        return program;
    }
    static Archive* archive;
};
Archive* ShowPrograms::archive = nullptr;

}  // namespace

TEST_F(ShowPrograms, EachCompilesAndLinksWithoutErrors) {
    for (const ProgramCase& p : programs) {
        ShaderProgram program = build(p.name);
        ASSERT_NE(program.programHandle, 0u) << p.name << ": sources missing";
        // There is room for more than the two expected shaders, because the count returned never
        // exceeds the capacity given: with room for two, a third attachment would go unnoticed.
        GLhandleARB attached[4];
        GLsizei count = 0;
        glGetAttachedObjectsARB(program.programHandle, 4, &count, attached);
        EXPECT_EQ(count, 2) << p.name;
        for (GLsizei i = 0; i < count; i++) {
            GLint compiled = 0;
            glGetObjectParameterivARB(attached[i], GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
            std::string log = infoLog(attached[i]);
            EXPECT_TRUE(compiled) << p.name << ": " << log;
            // The log is searched even when the status is good, so a driver that reports an error
            // yet accepts the shader still fails the test.
            EXPECT_EQ(lowered(log).find("error"), std::string::npos) << p.name << ": " << log;
        }
        GLint linked = 0;
        glGetObjectParameterivARB(program.programHandle, GL_OBJECT_LINK_STATUS_ARB, &linked);
        std::string log = infoLog(program.programHandle);
        EXPECT_TRUE(linked) << p.name << ": " << log;
        EXPECT_EQ(lowered(log).find("error"), std::string::npos) << p.name << ": " << log;
    }
}

// GL lists just the active uniforms, so one that is declared but optimised away counts as missing.
// Equality therefore catches both a value the show sets in vain and one it would leave unset.
TEST_F(ShowPrograms, EachTakesExactlyTheUniformsTheShowSets) {
    for (const ProgramCase& p : programs) {
        ShaderProgram program = build(p.name);
        GLint active = 0;
        glGetObjectParameterivARB(program.programHandle, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &active);
        std::set<std::string> own;
        int samplers = 0;
        for (GLint i = 0; i < active; i++) {
            char name[128];
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniformARB(program.programHandle, i, sizeof name, nullptr, &size, &type,
                                  name);
            if (std::string(name).rfind("gl_", 0) == 0) continue;  // built-in state
            // Samplers are counted apart from the table's names.
            if (type == GL_SAMPLER_2D) samplers++;
            else own.insert(name);
        }
        EXPECT_EQ(own, p.uniforms) << p.name;
        EXPECT_LE(samplers, 1) << p.name << " reads the one bound texture";
    }
}

// Draws a 2x2 texture of one colour over the whole target through the program.
class ProgramPicture : public ShowPrograms {
protected:
    void SetUp() override {
        ShowPrograms::SetUp();
        target.reset(new OffscreenTarget(16));
        plainView();
        glEnable(GL_TEXTURE_2D);
        glGenTextures(1, &texture);
    }
    void TearDown() override {
        // Tests leave their program current, and GL state outlives the fixture, so both the
        // program and blending are reset for whatever runs next.
        glUseProgramObjectARB(0);
        glDisable(GL_BLEND);
        glDeleteTextures(1, &texture);
        target.reset();
    }
    // All four texels are equal, so filtering cannot change the sampled colour. Texel i starts at
    // byte 4 * i, the last one filling bytes 12 to 15.
    void fill(unsigned char r, unsigned char g, unsigned char b) {
        unsigned char pixels[2 * 2 * 4];
        for (int i = 0; i < 2 * 2; i++) {
            pixels[4 * i + 0] = r;
            pixels[4 * i + 1] = g;
            pixels[4 * i + 2] = b;
            pixels[4 * i + 3] = 255;
        }
        uploadTexture(pixels, 2, 2, texture, GL_RGB, GL_CLAMP_TO_EDGE);
    }
    // Nothing is cleared between calls, so each quad must replace the pixel left by the one
    // before. The pixel read lies in the middle of the 16-pixel target, away from the quad's
    // edges.
    std::vector<unsigned char> drawn() {
        drawTexturedQuad(2, 2, texture);
        return target->pixel(8, 8);
    }
    std::unique_ptr<OffscreenTarget> target;
    GLuint texture = 0;
};

TEST_F(ProgramPicture, GlowFadesFromBlackThroughThePictureToAWhiteFlash) {
    ShaderProgram glow = build("glow");
    fill(100, 150, 200);
    glow.use();
    glow.setUniform("ile", 1.0f, 0.001);
    glow.setUniform("Alpha", 1.0f, 1.0);
    glow.setUniform("Alpha2", 1.0f, 1.0);
    glow.setUniform("AvgLuminance", 3.0f, 0.0, 0.0, 0.0);
    struct Level {
        double podzial;
        int low, high;
    };
    // Only podzial changes between rounds; the other uniforms keep their values in the program.
    // The middle range, 90 to 210, is the filled colour's 100 to 200 with ten to spare on either
    // side.
    for (Level level : {Level{0.0, 0, 2}, Level{1.0, 90, 210}, Level{8.0, 250, 255}}) {
        glow.setUniform("podzial", 1.0f, level.podzial);
        std::vector<unsigned char> p = drawn();
        for (int k = 0; k < 3; k++) {
            EXPECT_GE(p[k], level.low) << "podzial " << level.podzial << " channel " << k;
            EXPECT_LE(p[k], level.high) << "podzial " << level.podzial << " channel " << k;
        }
    }
    // Full colour keeps the picture's hue order; the film look (0.8) pulls it together.
    glow.setUniform("podzial", 1.0f, 1.0);
    // podzial had to go back to 1 first, since the loop left it at 8, where all channels sit at
    // 250 or more and their order may be lost.
    std::vector<unsigned char> full = drawn();
    EXPECT_LT(full[0], full[1]);
    EXPECT_LT(full[1], full[2]);
    glow.setUniform("Alpha", 1.0f, 0.8);
    std::vector<unsigned char> film = drawn();
    // The spread from red to blue measures saturation: an unchanged 100, 150, 200 would give 100,
    // and the film look must come out below the full-colour spread.
    EXPECT_LT(film[2] - film[0], full[2] - full[0]) << "less saturated";
}

TEST_F(ProgramPicture, ColorkeyKeysBlackOutAndScalesByRgbaAlpha) {
    ShaderProgram key = build("colorkey");
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);  // keep the program's alpha in the target
    key.use();
    key.setUniform("rgba", 4.0f, 0.0, 0.0, 0.0, 1.0);
    fill(0, 0, 0);
    // Opacity is still 1 here and the texture is uploaded as GL_RGB, without alpha of its own, so
    // a zero can come only from the key.
    EXPECT_EQ(drawn()[3], 0) << "black is keyed out";
    fill(200, 180, 160);
    EXPECT_EQ(drawn()[3], 255);
    key.setUniform("rgba", 4.0f, 0.0, 0.0, 0.0, 0.5);
    // Half of 255 is 127.5, so the tolerance absorbs either rounding.
    EXPECT_NEAR(drawn()[3], 128, 2);
    key.setUniform("rgba", 4.0f, 0.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(drawn()[3], 0) << "opacity 0 hides the card";
}
