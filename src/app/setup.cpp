// setup.cpp - the one way a show opens: window, driver, GL check, layout, loading.
#include "app/setup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/driver.h"
#include "app/loading.h"
#include "gl/gl.h"
#include "os/files.h"
#include "window/message_box.h"
#include "window/window.h"

static const char* const showTitle = ".: Zumbrel's KordalVimmer :.";

static bool fail(SetupFailure* failure, int status, const std::string& reason) {
    if (failure) {
        failure->status = status;
        failure->reason = reason;
    }
    return false;
}

// A hidden target and the scene texture that goes with it (`l`, its layout) must fit the
// driver's largest renderbuffer, texture and viewport. Empty when they do, else why not.
static std::string sizePastDriver(const ShowTarget& target, const PictureLayout& l) {
    GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    const int side = std::max(target.width, target.height);
    const int limit = std::min({texture, renderbuffer, viewport[0], viewport[1]});
    if (side <= renderbuffer && l.sceneSize <= std::min(texture, renderbuffer) &&
        l.width <= viewport[0] && l.height <= viewport[1])
        return "";
    char reason[160];
    snprintf(reason, sizeof reason,
             "--size %dx%d is past what this GL driver draws (at most %d pixels a side, and "
             "a band at most %d wide)",
             target.width, target.height, renderbuffer, limit);
    return reason;
}

// The driver can run the show's programs. An on-screen show says it in a box, as it
// always did; nobody would see one over a hidden window.
static bool driverAccepted(const ShowTarget& target) {
    if (driverHasArbPrograms()) return true;
    if (!target.hidden)
        showMessageBox("No support for ARB vertex'n'fragment program!\nI can't work this way!",
                       ".: We Are Sorry, We Are Zumbrel :.", boxIconInformation, boxButtonsOk);
    return false;
}

// The window and its context, checked; the layout of the size the show starts at; for a
// hidden show the off-screen target. false (with nothing left open) when a step fails.
static bool openTarget(ShowSetup& show, const Settings& settings, const ShowTarget& target,
                       SetupFailure* failure) {
    if (target.hidden) setMessageBoxesSilent(true);
    if (!openWindow(show.window, showTitle, target.width, target.height, 32, target.fullscreen,
                    target.hidden, settings.behaviour.window))
        return fail(failure, 1,
                    target.hidden ? "no hidden window with a GL context (is there an X display? "
                                    "try xvfb-run)"
                                  : "no window with a GL context");
    if (target.fixedPicture) setPictureSize(target.width, target.height);
    if (!driverAccepted(target)) {
        closeWindow(show.window);
        return fail(failure, 1, "the GL driver lacks ARB programs");
    }
    startGlCheck(&show.glCheck, settings.glCheck);
    // Said once, before the loading: whoever wonders at the frame rate reads why here.
    if (target.noticeSoftware) noticeSoftwareRasteriser();
    // The pictures for the size the show starts at: a window made larger later shows the
    // first ones magnified.
    int width = target.width, height = target.height;
    if (!target.hidden && !target.fixedPicture) drawableSize(&width, &height);
    show.layout = layoutPicture(width, height, settings.behaviour.fit);
    if (!target.hidden) return true;
    const std::string past = sizePastDriver(target, show.layout);
    if (!past.empty()) {
        closeWindow(show.window);
        return fail(failure, 2, past);
    }
    // A hidden window's own framebuffer need not keep its pixels, and the fixed picture's
    // scene copy (of the scene's square) would read undefined rows from a shorter one:
    // draw off screen, on a target that holds both.
    const char* reason = nullptr;
    const int square = settings.behaviour.fit == fitFixed ? show.layout.sceneSize : 0;
    if (!createOffscreenTarget(std::max(target.width, square), std::max(target.height, square),
                               &reason)) {
        closeWindow(show.window);
        return fail(failure, 1, reason);
    }
    show.offscreen = true;
    glViewport(0, 0, target.width, target.height);
    return true;
}

bool openShow(ShowSetup& show, const Settings& settings, const ShowTarget& target,
              SetupFailure* failure) {
    if (failure) *failure = SetupFailure();
    if (show.open) return true;
    const std::string archivePath = dataPath("data.avfs");
    if (target.archiveRequired && !isRegularFile(archivePath.c_str()))
        return fail(failure, 1, archivePath + " not found (see --data)");
    if (!openTarget(show, settings, target, failure)) return false;
    const ShowBehaviour& behaviour = settings.behaviour;
    show.timeline = TimelineState();
    // A live show that asks for more samples than one smooths the edges when it gives them
    // up: what does so is made with the rest.
    show.resources.compose.edgeSmoothing = !target.hidden && liveSamples(settings) > 1;
    const auto loadStart = std::chrono::steady_clock::now();
    loadAll(show.resources, show.timeline,
            behaviour.sharpPictures && wantsSharpPictures(show.layout));
    setSceneModelsLagged(show.resources, behaviour.modelsOneDrawBehind);
    glFinish();
    sweepGlErrors(&show.glCheck, "while loading");
    show.loadMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart)
            .count();
    show.open = true;
    return true;
}

void closeShow(ShowSetup& show) {
    if (!show.open) return;
    if (show.offscreen) destroyOffscreenTarget();
    show.offscreen = false;
    closeWindow(show.window);
    releaseAll(show.resources);
    show.open = false;
}
