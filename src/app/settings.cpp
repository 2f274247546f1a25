// settings.cpp - the command line and the environment made into the settings the show
// reads: the one place that knows what --classic means.
#include "app/settings.h"

#include "app/gl_check.h"

// Begins from the default record and overrides it, so a field added to ShowBehaviour keeps today's
// value under --classic until it is also set here.
ShowBehaviour firstDrawnBehaviour() {
    ShowBehaviour b;
    b.framesAtOwnTime = false;
    b.modelsOneDrawBehind = true;
    b.fit = fitFixed;
    b.smoothCurves = false;
    b.sharpPictures = false;
    b.viewerKeys = false;
    b.window = windowFixed;
    b.pictureFollowsFrameRate = false;
    b.renderSamples = b.liveSamples = 1;
    b.renderFps = 50.0;  // one frame a tick
    b.renderWidth = classicPictureWidth;
    b.renderHeight = classicPictureHeight;
    return b;
}

Settings makeSettings(const Options& options, const std::string& glCheckValue,
                      const std::string& syncTraceValue) {
    Settings s;
    s.options = options;
    s.behaviour = options.classic ? firstDrawnBehaviour() : ShowBehaviour();
    s.glCheck = glCheckAsked(glCheckValue);
    // Only an empty value or exactly "0" turns the trace off; "00" or "no" turns it on.
    s.syncTrace = !syncTraceValue.empty() && syncTraceValue != "0";
    return s;
}

double renderFps(const Settings& s) {
    // Zero or less counts as not given; the fallback is 60, or 50 under --classic, so renderRun
    // can divide by the result.
    return s.options.fps > 0.0 ? s.options.fps : s.behaviour.renderFps;
}

int renderSamples(const Settings& s) {
    // One --samples value overrides both this count and liveSamples; without it they differ, 16
    // against 4, unless --classic makes both 1.
    return s.options.samples > 0 ? s.options.samples : s.behaviour.renderSamples;
}

int liveSamples(const Settings& s) {
    return s.options.samples > 0 ? s.options.samples : s.behaviour.liveSamples;
}

void outputSize(const Settings& s, int* width, int* height) {
    // Width alone decides, so a nonzero width must come with its height.
    if (s.options.width) {
        *width = s.options.width;
        *height = s.options.height;
    } else if (!s.options.renderOut.empty()) {
        *width = s.behaviour.renderWidth;
        *height = s.behaviour.renderHeight;
    } else {
        *width = classicPictureWidth;
        *height = classicPictureHeight;
    }
}
