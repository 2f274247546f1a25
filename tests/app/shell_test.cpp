// The window-event handler and the frame-count title, without a window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/shell.h"
#include "os/clock.h"
#include "window/events.h"
#include "window/window.h"

namespace {
uint32_t fakeTicks = 0;
uint32_t fakeTickSource(void*) { return fakeTicks; }
}  // namespace

// The count since the last update, shown when strictly more than a second has passed;
// the last time is kept as a 32-bit float, which shifts the boundaries slightly.
TEST(FpsTitle, CountsFramesAndUpdatesStrictlyAfterOneSecond) {
    setTickCountSource(fakeTickSource, nullptr);
    struct Step {
        uint32_t ticks;
        const char* title;
    } steps[] = {
        {5000, "fps: 1"},  // the first frame: 5.0 - 0 > 1
        {5500, "fps: 1"},  // unchanged between updates
        {6000, "fps: 1"},  // exactly 1.0 later: not yet
        {6001, "fps: 3"},  // three frames since 5.0, this one included
        {6500, "fps: 3"},
        // 6.001 kept as a float is 6.00099993, so 7.001 is just over a second later.
        {7001, "fps: 2"},
        {7001, "fps: 2"},  // a frame at the same tick counts towards the next update
        {7600, "fps: 2"},
        {8002, "fps: 3"},
    };
    setWindowTitle("");
    FpsTitle fps;
    for (const Step& step : steps) {
        fakeTicks = step.ticks;
        updateFpsTitle(fps);
        EXPECT_STREQ(windowTitle(), step.title) << "frame at " << step.ticks;
    }
    setTickCountSource(nullptr, nullptr);
}

TEST(WindowEvents, MessagesMoveTheShellState) {
    ShellInput input;
    PlatformEvent e = {};
    e.kind = eventResize;  // no context yet: must do nothing and not fail
    e.width = 1024;
    e.height = 0;
    handleWindowEvent(input, e);

    e = {};
    e.kind = eventActivate;
    e.minimised = false;
    handleWindowEvent(input, e);
    EXPECT_TRUE(input.windowActive);
    e.minimised = true;
    handleWindowEvent(input, e);
    EXPECT_FALSE(input.windowActive);

    struct KeyCase {
        EventKind kind;
        int key;
        unsigned char expected27;
    } keys[] = {
        {eventKeyDown, 27, 1}, {eventKeyDown, 300, 1},  {eventKeyDown, -1, 1},
        {eventKeyUp, 27, 0},   {eventMouseDown, 27, 0},
    };
    for (const KeyCase& k : keys) {
        e = {};
        e.kind = k.kind;
        e.key = k.key;
        handleWindowEvent(input, e);
        EXPECT_EQ(input.keyDown[27], k.expected27) << "kind " << k.kind << " key " << k.key;
    }

    e = {};
    e.kind = eventClose;
    handleWindowEvent(input, e);
    PlatformEvent quit;
    ASSERT_TRUE(pollEvent(&quit));
    EXPECT_EQ(quit.kind, eventQuit);
    EXPECT_EQ(quit.code, 0);
}
