// The settings made once at the top: what --classic changes as behaviours named for what
// they do, the defaults that follow them, and what the environment asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "app/settings.h"
#include "parse_args.h"

namespace {
Settings settingsOf(const std::vector<std::string>& args, const std::string& glCheck = "") {
    Options options;
    std::string error;
    EXPECT_TRUE(parseArgs(args, &options, &error)) << error;
    return makeSettings(options, glCheck);
}
}  // namespace

// Every behaviour --classic changes, with and without it, for the live show and renders.
TEST(Settings, ClassicChoosesEveryFirstDrawnBehaviourAndNothingElseDoes) {
    const struct {
        std::vector<std::string> args;
        bool firstDrawn;
    } cases[] = {
        {{}, false},
        {{"--windowed"}, false},
        {{"--render", "x", "--size", "640x360", "--samples", "2"}, false},
        {{"--classic"}, true},
        {{"--fullscreen", "--classic"}, true},
        {{"--render", "x", "--classic"}, true},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += "[" + a + "]";
        const ShowBehaviour b = settingsOf(c.args).behaviour;
        const bool fd = c.firstDrawn;
        EXPECT_EQ(b.framesAtOwnTime, !fd) << line;
        EXPECT_EQ(b.modelsOneDrawBehind, fd) << line;
        EXPECT_EQ(b.fit, fd ? fitFixed : fitBand) << line;
        EXPECT_EQ(b.smoothCurves, !fd) << line;
        EXPECT_EQ(b.sharpPictures, !fd) << line;
        EXPECT_EQ(b.viewerKeys, !fd) << line;
        EXPECT_EQ(b.window, fd ? windowFixed : windowNative) << line;
        EXPECT_EQ(b.pictureFollowsFrameRate, !fd) << line;
        EXPECT_EQ(b.renderSamples, fd ? 1 : renderDefaultSamples) << line;
        EXPECT_EQ(b.liveSamples, fd ? 1 : liveDefaultSamples) << line;
        EXPECT_EQ(b.renderFps, fd ? 50.0 : 60.0) << line;
        EXPECT_EQ(b.renderWidth, fd ? 1024 : renderDefaultWidth) << line;
        EXPECT_EQ(b.renderHeight, fd ? 768 : renderDefaultHeight) << line;
    }
}

// A record made with no options at all is today's show, not the first-drawn one.
TEST(Settings, DefaultsAreTodaysShow) {
    const ShowBehaviour today;
    const ShowBehaviour first = firstDrawnBehaviour();
    EXPECT_TRUE(today.framesAtOwnTime);
    EXPECT_EQ(today.fit, fitBand);
    EXPECT_EQ(today.window, windowNative);
    EXPECT_NE(today.framesAtOwnTime, first.framesAtOwnTime);
    EXPECT_NE(today.fit, first.fit);
    const Settings made;
    EXPECT_TRUE(made.behaviour.viewerKeys);
    EXPECT_FALSE(made.glCheck);
}

// What the options say wins over what the behaviour would choose.
TEST(Settings, OptionsOverrideTheBehavioursDefaults) {
    const Settings s = settingsOf({"--render", "x", "--fps", "25", "--samples", "2"});
    EXPECT_EQ(renderFps(s), 25.0);
    EXPECT_EQ(renderSamples(s), 2);
    EXPECT_EQ(liveSamples(s), 2);
    int w = 0, h = 0;
    outputSize(settingsOf({"--render", "x", "--size", "320x200"}), &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    // The live show's window is the 1024x768 one whatever the behaviour.
    outputSize(settingsOf({"--windowed"}), &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
}

// KV_GL_CHECK is read once at the top; its value becomes one flag of the settings.
TEST(Settings, TheGlCheckIsAskedForByAnyValueButNothingAndZero) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true}};
    for (const auto& c : cases) EXPECT_EQ(settingsOf({}, c.value).glCheck, c.on) << c.value;
}
