// The show's frames on each GL implementation this machine runs: Mesa's llvmpipe (what
// every other test draws on), softpipe, and zink over Vulkan on lavapipe. Each renders the
// same instants (a few, at a modest size: softpipe draws several times slower) with the
// show's GL check on (KV_GL_CHECK: the renderer named, every GL error told and failing the
// run) and MESA_DEBUG (Mesa names the call behind an error). The renderer the run names
// must be the one asked for: Mesa falls back to llvmpipe silently, and such a run is
// skipped, saying what to install, never counted as the other implementation's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/files.h"
#include "support/process.h"

namespace {

const std::string showBinary = KV_SHOW_BINARY;
const std::string dataDir =
    getenv("KV_DATA_DIR") && *getenv("KV_DATA_DIR") ? getenv("KV_DATA_DIR") : KV_DATA_DIR;
const std::string workDir = KV_WORK_DIR;

bool haveData() {
    struct stat st;
    return stat((dataDir + "/data.avfs").c_str(), &st) == 0 &&
           stat((dataDir + "/music.mp3").c_str(), &st) == 0;
}

struct Implementation {
    const char* name;   // Mesa's gallium driver, and the test's
    const char* needs;  // what installs it (Debian)
    // Frames drawn with one sample a pixel must lie this close to llvmpipe's (PSNR over
    // the whole frame); 0: the reference itself. Measured at these instants and size:
    // softpipe 50.4 to 60.7 dB (it rounds and filters its own way), zink 98.7 dB to
    // identical. With more samples the drivers take different roads (softpipe has no
    // multisampling and draws the scene larger instead: 37 to 40 dB from llvmpipe's 4x
    // multisampling), so the frames are compared at one sample and the smoothed
    // drawing is held to drawing without a GL error.
    double decibels;
};
const Implementation llvmpipe{"llvmpipe", "libgl1-mesa-dri", 0};
const Implementation softpipe{"softpipe", "libgl1-mesa-dri", 46};
const Implementation zink{"zink", "libgl1-mesa-dri and, for lavapipe, mesa-vulkan-drivers", 90};

// The card with the film look, scene 3's intro card, its lit model graded, scene 4's flag
// and blobs, its second phase, scene 5's card: every program of the show at work.
const double instants[] = {2.5, 13.3, 35.5, 41.0, 52.0, 61.6};
const int width = 640, height = 360;

struct Rendering {
    RunResult run;
    std::string renderer;  // GL_RENDERER, as the check named it; "" when it did not
    std::map<double, Image> frames;
};

std::string rendererOf(const std::string& err) {
    static const std::string mark = "kordalvimmer: GL check: renderer ";
    const size_t at = err.find(mark);
    if (at == std::string::npos) return "";
    const size_t from = at + mark.size();
    const size_t to = err.find(", version ", from);
    return err.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Each implementation renders once per sample count and process, whichever test asks
// first.
const Rendering& rendered(const Implementation& gl, int samples) {
    static std::map<std::string, Rendering> done;
    const std::string key = std::string(gl.name) + "-" + std::to_string(samples);
    auto found = done.find(key);
    if (found != done.end()) return found->second;
    Rendering& r = done[key];
    const std::string dir = workDir + "/implementation-" + key;
    const std::string runtime = workDir + "/implementation-runtime";
    mkdir(runtime.c_str(), 0700);
    std::string times;
    for (double t : instants) times += (times.empty() ? "" : ",") + std::to_string(t);
    char size[32];
    snprintf(size, sizeof size, "%dx%d", width, height);
    RunOptions options;
    options.timeoutSeconds = 400;
    // LIBGL_ALWAYS_SOFTWARE takes Mesa's software route, where GALLIUM_DRIVER chooses;
    // lavapipe's window-system part wants a runtime folder even for a hidden window.
    options.environment = {"LIBGL_ALWAYS_SOFTWARE=1",
                           std::string("GALLIUM_DRIVER=") + gl.name,
                           "MESA_LOADER_DRIVER_OVERRIDE",
                           "MESA_DEBUG=1",
                           "KV_GL_CHECK=1",
                           "XDG_RUNTIME_DIR=" + runtime};
    r.run = runProgram(
        {showBinary, "--render", dir, "--at", times, "--size", size, "--samples",
         std::to_string(samples), "--data", dataDir},
        options);
    r.renderer = rendererOf(r.run.err);
    for (double t : instants) {
        char name[64];
        snprintf(name, sizeof name, "/at_%.3f.png", t);
        r.frames[t] = readPng(dir + name);
    }
    return r;
}

// Empty when the implementation drew, else why it is skipped here.
std::string unavailable(const Implementation& gl, const Rendering& r) {
    if (r.renderer.empty())
        return std::string("no GL context on ") + gl.name + " (needs " + gl.needs + "):\n" +
               r.run.err;
    if (r.renderer.compare(0, strlen(gl.name), gl.name) != 0)
        return std::string("asked for ") + gl.name + ", Mesa gave \"" + r.renderer + "\" (needs " +
               gl.needs + ")";
    return "";
}

// What the run said of GL errors: the check's lines and Mesa's own.
std::string errorLines(const std::string& err) {
    std::istringstream lines(err);
    std::string line, found;
    while (std::getline(lines, line)) {
        const bool check = line.find("GL check: ") != std::string::npos &&
                           line.find("GL check: renderer ") == std::string::npos;
        if (check || line.find("Mesa: User error") != std::string::npos) found += line + "\n";
    }
    return found;
}

class GlImplementation : public testing::TestWithParam<Implementation> {
protected:
    void SetUp() override {
        if (!haveData()) GTEST_SKIP() << "no data.avfs / music.mp3 in " << dataDir;
    }
};

std::string nameOf(const testing::TestParamInfo<Implementation>& info) { return info.param.name; }

}  // namespace

TEST_P(GlImplementation, DrawsEveryInstantWithoutAGlError) {
    const Implementation& gl = GetParam();
    // Four samples: the multisampled scene pass where the driver has it, the larger
    // scene averaged down where it has not (softpipe).
    const Rendering& r = rendered(gl, 4);
    const std::string why = unavailable(gl, r);
    if (!why.empty()) GTEST_SKIP() << why;
    EXPECT_EQ(errorLines(r.run.err), "");
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    for (double t : instants) {
        EXPECT_EQ(r.frames.at(t).width, width) << "at " << t << " s:\n" << r.run.err;
        EXPECT_EQ(r.frames.at(t).height, height) << "at " << t << " s";
    }
    printf("%s: %s\n", gl.name, r.renderer.c_str());
}
INSTANTIATE_TEST_SUITE_P(Mesa, GlImplementation, testing::Values(llvmpipe, softpipe, zink), nameOf);

using GlImplementationFrames = GlImplementation;

TEST_P(GlImplementationFrames, EveryInstantMatchesLlvmpipes) {
    const Implementation& gl = GetParam();
    const Rendering& reference = rendered(llvmpipe, 1);
    std::string why = unavailable(llvmpipe, reference);
    if (!why.empty()) GTEST_SKIP() << "no reference: " << why;
    const Rendering& r = rendered(gl, 1);
    why = unavailable(gl, r);
    if (!why.empty()) GTEST_SKIP() << why;
    EXPECT_EQ(errorLines(r.run.err), "");
    for (double t : instants) {
        const Image& a = reference.frames.at(t);
        const Image& b = r.frames.at(t);
        ASSERT_FALSE(a.empty() || b.empty()) << "at " << t << " s:\n" << r.run.err;
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        const double db = psnr(a, b, Region{0, 0, a.width, a.height});
        printf("%s at %.1f s: %.1f dB from llvmpipe's\n", gl.name, t, db);
        EXPECT_GE(db, gl.decibels) << gl.name << " at " << t << " s";
    }
}
INSTANTIATE_TEST_SUITE_P(Mesa, GlImplementationFrames, testing::Values(softpipe, zink), nameOf);
