// Shader programs: creation from archive sources, uniforms by count, failure reports.
#include "assets/archive.h"
#include "assets/shader.h"
#include "assets/damage.h"
#include "gl_context.h"
#include "test_archive.h"
#include "console_capture.h"

#include <cmath>

namespace {

// The probe sources are stored in the archive and later searched for in the console output, so
// they serve as both input and expected text.
const char* probeVertex =
    "#version 110\n"
    "void main() { gl_Position = ftransform(); }\n";
// Every uniform feeds the output, so the linker keeps them all active.
const char* probeFragment =
    "#version 110\n"
    "uniform float one; uniform vec2 two; uniform vec3 three; uniform vec4 four;\n"
    "void main() { gl_FragColor = vec4(one) + vec4(two, 0.0, 0.0) + vec4(three, 0.0) + four; }\n";
// The undeclared name is distinctive so that the test can find it in the driver's log.
const char* brokenFragment =
    "#version 110\n"
    "void main() { gl_FragColor = undeclaredThing; }\n";

class ShaderTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        std::string path =
            writeTestArchive("shaders.avfs", {{"probe.vert", bytesOf(probeVertex)},
                                              {"probe.frag", bytesOf(probeFragment)},
                                              {"broken.frag", bytesOf(brokenFragment)}});
        ASSERT_TRUE(archive.open(path.c_str()));
    }
    // Googletest runs TearDown even after SetUp has stopped early, when no file may be open, and
    // fclose does not accept null.
    void TearDown() override {
        if (archive.file) std::fclose(archive.file);
        glUseProgramObjectARB(0);
    }
    // GL writes as many floats as the uniform has components, so the buffer holds four, the
    // largest case in the probe. A vec2 of 1.5 and 2.5 reads back as 1.5, 2.5, -1, -1 and is then
    // cut to count. The name must be an active uniform.
    std::vector<float> uniform(const ShaderProgram& program, const char* name, int count) {
        std::vector<float> values(4, -1.0f);
        GLint at = glGetUniformLocationARB(program.programHandle, name);
        glGetUniformfvARB(program.programHandle, at, values.data());
        values.resize(count);
        return values;
    }
    Archive archive;
};

}  // namespace

TEST_F(ShaderTest, PrintsFragmentThenVertexSourceAndLinks) {
    ShaderProgram program;
    std::string console = consoleOf([&] { program.create("probe.vert", "probe.frag", &archive); });
    ASSERT_NE(program.programHandle, 0u);
    // The source already ends in a newline, so the extra one requires a further line end after the
    // printed text.
    size_t fragment = console.find(std::string(probeFragment) + "\n");
    size_t vertex = console.find(std::string(probeVertex) + "\n");
    ASSERT_NE(fragment, std::string::npos) << console;
    // Both positions must be known before they are compared: npos is the largest size_t, so a
    // missing vertex source would otherwise pass as coming later.
    ASSERT_NE(vertex, std::string::npos) << console;
    EXPECT_LT(fragment, vertex);
    GLint linked = 0;
    glGetObjectParameterivARB(program.programHandle, GL_OBJECT_LINK_STATUS_ARB, &linked);
    EXPECT_TRUE(linked);
}

TEST_F(ShaderTest, SetsUniformsByExactCount) {
    ShaderProgram program;
    consoleOf([&] { program.create("probe.vert", "probe.frag", &archive); });
    // Uniform values go to the current program, so use() has to come before the first
    // setUniform().
    program.use();
    program.setUniform("one", 1.0f, 0.5);
    program.setUniform("two", 2.0f, 1.5, 2.5);
    program.setUniform("three", 3.0f, -4.0, 0.0, 1.16);
    program.setUniform("four", 4.0f, 0.1, 0.2, 0.3, 0.4);
    EXPECT_NE(program.lastUniformLocation, -1);
    // Exact comparison works because the values are stored as floats and the expected ones are
    // float literals; 1.16 as a double would not equal the stored value.
    EXPECT_EQ(uniform(program, "one", 1), std::vector<float>({0.5f}));
    EXPECT_EQ(uniform(program, "two", 2), std::vector<float>({1.5f, 2.5f}));
    EXPECT_EQ(uniform(program, "three", 3), std::vector<float>({-4.0f, 0.0f, 1.16f}));
    EXPECT_EQ(uniform(program, "four", 4), std::vector<float>({0.1f, 0.2f, 0.3f, 0.4f}));

    // Not exactly 1..4: the name is still looked up, nothing is set.
    program.setUniform("two", 2.5f, 9.0, 9.0, 9.0);
    EXPECT_NE(program.lastUniformLocation, -1);
    // A count of zero comes with no values at all, so none may be read from the argument list.
    program.setUniform("one", 0.0f);
    program.setUniform("four", 5.0f, 9.0, 9.0, 9.0, 9.0, 9.0);
    program.setUniform("two", 2.0 + 1e-6, 9.0, 9.0);  // still 2.000001 as a float
    program.setUniform("one", std::nan(""), 9.0);
    // The rejected calls passed nines, so a value that slipped through would show up here.
    EXPECT_EQ(uniform(program, "two", 2), std::vector<float>({1.5f, 2.5f}));
    EXPECT_EQ(uniform(program, "one", 1), std::vector<float>({0.5f}));
    EXPECT_EQ(uniform(program, "four", 4), std::vector<float>({0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // A count that is exact only once narrowed to a float, as it always was judged.
    program.setUniform("three", 3.0 + 1e-9, 7.0, 8.0, 9.0);
    // Floats near 3 lie about 2.4e-7 apart, so 3.0 + 1e-9 narrows to exactly 3 and all three
    // values are set.
    EXPECT_EQ(uniform(program, "three", 3), std::vector<float>({7.0f, 8.0f, 9.0f}));

    program.setUniform("nothingCalledThis", 1.0f, 3.0);
    EXPECT_EQ(program.lastUniformLocation, -1);
    // GL silently ignores a uniform set at location -1, so an unknown name raises no error.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(ShaderTest, StopUsingLeavesNoProgramCurrent) {
    ShaderProgram program, other;
    consoleOf([&] { program.create("probe.vert", "probe.frag", &archive); });
    program.use();
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ((GLuint)current, program.programHandle);
    // This record was never created, which shows that stopUsing() does not depend on its own
    // handle.
    other.stopUsing();  // any record will do
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

TEST_F(ShaderTest, CompileFailurePrintsTheLogNamingTheSourceAndCarriesOn) {
    ShaderProgram program;
    // The damage mark outlives a single load, so it is cleared first; otherwise an earlier test's
    // damage could satisfy the check below.
    forgetDamage();
    testing::internal::CaptureStderr();
    std::string console = consoleOf([&] { program.create("probe.vert", "broken.frag", &archive); });
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("kordalvimmer: shader broken.frag is damaged (it does not compile)\n"),
              std::string::npos)
        << errors;
    EXPECT_TRUE(damageSeen());
    // A failed compile differs from a missing source, which leaves the handle at 0.
    EXPECT_NE(program.programHandle, 0u) << "the program object still exists";
    EXPECT_NE(console.find("broken.frag"), std::string::npos) << console;
    EXPECT_NE(console.find("undeclaredThing"), std::string::npos)
        << "the driver's log: " << console;
}

TEST_F(ShaderTest, MissingSourceCreatesNothingAndSaysSo) {
    ShaderProgram program;
    std::string console = consoleOf([&] { program.create("absent.vert", "probe.frag", &archive); });
    EXPECT_EQ(program.programHandle, 0u);
    EXPECT_NE(console.find("absent.vert"), std::string::npos) << console;
    // From here on the record has handle 0, and callers may still use it: the lookup must yield -1
    // and no GL error may be raised.
    program.use();
    program.setUniform("one", 1.0f, 2.0);
    EXPECT_EQ(program.lastUniformLocation, -1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
