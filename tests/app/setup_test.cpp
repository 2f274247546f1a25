// The one way a show opens: its failures come back with a status and a reason (the
// process is never ended from inside), and it reads what the settings say, not the
// environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/offline.h"
#include "app/settings.h"
#include "app/setup.h"
#include "os/files.h"
#include "support/files.h"
#include "support/process.h"

namespace {

bool haveBuildData() {
    return isRegularFile((std::string(KV_BUILD_DATA_DIR) + "/data.avfs").c_str());
}

// Settings for a small render of the first-drawn show (the quickest to load and draw).
Settings smallRender() {
    Settings s;
    s.options.renderOut = "unused";
    s.options.width = 64;
    s.options.height = 36;
    s.options.samples = 1;
    return s;
}

}  // namespace

// A render without data.avfs stops before any window opens, and says where it looked.
TEST(ShowSetup, MissingArchiveIsAFailureWithItsPath) {
    TempDir empty("kv-setup-empty");
    ASSERT_FALSE(empty.path().empty());
    setDataDirectory(empty.path().c_str());
    std::unique_ptr<OfflineShow> show(new OfflineShow);
    SetupFailure failure;
    EXPECT_FALSE(openOffline(*show, smallRender(), &failure));
    EXPECT_EQ(failure.status, 1);
    EXPECT_NE(failure.reason.find(empty.path() + "/data.avfs not found"), std::string::npos)
        << failure.reason;
    EXPECT_FALSE(show->setup.open);
    closeOffline(*show);  // harmless on a show that never opened
}

// The settings decide the GL check: the environment saying otherwise is not read again
// below the top.
TEST(ShowSetup, TheGlCheckIsTheSettingsNotTheEnvironments) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
    if (!haveBuildData()) GTEST_SKIP() << "no data.avfs in " << KV_BUILD_DATA_DIR;
    setDataDirectory(KV_BUILD_DATA_DIR);
    const char* before = getenv("KV_GL_CHECK");
    const std::string saved = before ? before : "";
    setenv("KV_GL_CHECK", "1", 1);
    std::unique_ptr<OfflineShow> show(new OfflineShow);
    Settings settings = smallRender();
    settings.glCheck = false;
    SetupFailure failure;
    const bool opened = openOffline(*show, settings, &failure);
    const bool checking = show->setup.glCheck.on;
    closeOffline(*show);
    if (before) setenv("KV_GL_CHECK", saved.c_str(), 1);
    else unsetenv("KV_GL_CHECK");
    ASSERT_TRUE(opened) << failure.reason;
    EXPECT_FALSE(checking);
    EXPECT_FALSE(show->setup.open);
}

// A driver without the ARB programs (Mesa can be told to hide them) ends a render with
// status 1 and its reason, before anything is drawn: no crash, no exit from inside. (The
// live show takes the same path; its box could wait for an answer on a test's display.)
TEST(ShowSetup, DriverRefusalIsAFailureWithItsReason) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
    if (!haveBuildData()) GTEST_SKIP() << "no data.avfs in " << KV_BUILD_DATA_DIR;
    TempDir out("kv-setup-out");
    const std::vector<std::string> argv = {
        KV_SHOW_BINARY, "--data", KV_BUILD_DATA_DIR, "--render", out / "frames",
        "--at",         "1",      "--size",          "64x36"};
    RunOptions options;
    options.timeoutSeconds = 100;
    options.environment = {
        "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_program -GL_ARB_fragment_program"};
    const RunResult run = runProgram(argv, options);
    if (run.status == 0) GTEST_SKIP() << "this GL driver does not take MESA_EXTENSION_OVERRIDE";
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("kordalvimmer: cannot render: the GL driver lacks ARB programs\n"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(isRegularFile((out / "frames/at_1.000.png").c_str())) << "nothing drawn";
}
