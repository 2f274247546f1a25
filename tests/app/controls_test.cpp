// The viewer's keys: what each asks for, how a burst folds into one ask, where a seek
// lands, and what a screenshot is called.
#include "app/controls.h"

#include <gtest/gtest.h>

#include "app/shell.h"
#include "audio/sample_rate.h"
#include "timeline/timeline.h"
#include "window/events.h"

TEST(ViewerKeys, EachKeyAsksForItsActionAndEscapeOnlyKeepsEscapeAlone) {
    const struct {
        int key;
        bool shift, repeat, escapeOnly;
        ViewerAction action;
        double seconds;
    } cases[] = {
        {keyEscape, false, false, false, viewerQuit, 0},
        {keyEscape, false, false, true, viewerQuit, 0},
        {keySpace, false, false, false, viewerPause, 0},
        {keySpace, false, true, false, viewerNothing, 0},  // held: once
        {keySpace, false, false, true, viewerNothing, 0},
        {keyLeft, false, false, false, viewerSeek, -5},
        {keyLeft, true, false, false, viewerSeek, -1},
        {keyRight, false, false, false, viewerSeek, 5},
        {keyRight, true, true, false, viewerSeek, 1},  // held arrows keep seeking
        {keyRight, false, false, true, viewerNothing, 0},
        {keyHome, false, false, false, viewerSeekStart, 0},
        {keyHome, false, true, false, viewerNothing, 0},
        {keyF12, false, false, false, viewerScreenshot, 0},
        {'S', true, false, false, viewerScreenshot, 0},
        {'S', false, true, false, viewerNothing, 0},  // held: one picture, not dozens
        {'S', false, false, true, viewerNothing, 0},
        {'P', false, false, false, viewerNothing, 0},
        {keyF12 + 1, false, false, false, viewerNothing, 0},
    };
    for (const auto& c : cases) {
        double seconds = 99;
        EXPECT_EQ(viewerActionForKey(c.key, c.shift, c.repeat, c.escapeOnly, &seconds), c.action)
            << "key " << c.key << " shift " << c.shift << " repeat " << c.repeat << " escape only "
            << c.escapeOnly;
        EXPECT_EQ(seconds, c.seconds) << "key " << c.key;
    }
}

// A burst of keys (a slow frame, a held arrow) makes one seek of their sum; two pauses
// cancel; Home starts the count from 0 and later arrows count on from there.
TEST(ViewerKeys, ABurstFoldsIntoOneAskAndLandsWithinTheShow) {
    const double now = 20.0 * showSampleRate;
    const uint64_t end = showEndFrame;
    const struct {
        std::vector<ViewerAction> actions;
        std::vector<double> seconds;
        bool pause, seek;
        uint64_t target;  // from 20 s
    } cases[] = {
        {{viewerPause}, {0}, true, false, 0},
        {{viewerPause, viewerPause}, {0, 0}, false, false, 0},
        {{viewerSeek, viewerSeek, viewerSeek}, {5, 5, -1}, false, true, 29 * 44100},
        {{viewerSeek}, {-5}, false, true, 15 * 44100},
        {{viewerSeek, viewerSeek, viewerSeek, viewerSeek, viewerSeek},
         {-5, -5, -5, -5, -5},
         false,
         true,
         0},                                     // past the start: the start
        {{viewerSeek}, {60}, false, true, end},  // past the end: its last frame
        {{viewerSeekStart}, {0}, false, true, 0},
        {{viewerSeek, viewerSeekStart, viewerSeek}, {5, 0, 1}, false, true, 44100},
        {{viewerScreenshot, viewerNothing, viewerQuit}, {0, 0, 0}, false, false, 0},
    };
    for (const auto& c : cases) {
        ViewerRequests asked;
        for (size_t i = 0; i < c.actions.size(); ++i)
            requestViewerAction(&asked, c.actions[i], c.seconds[i]);
        EXPECT_EQ(asked.togglePause, c.pause);
        EXPECT_EQ(asked.seek, c.seek);
        if (c.seek) {
            EXPECT_EQ(seekTargetFrames(asked, now), c.target);
        }
    }
    ViewerRequests bar;
    requestSeekTo(&bar, 33.5);  // the page's seek bar
    EXPECT_EQ(seekTargetFrames(bar, now), 33.5 * 44100);
    // Before the music has a position (-1), a seek counts from the start.
    ViewerRequests on;
    requestViewerAction(&on, viewerSeek, 5);
    EXPECT_EQ(seekTargetFrames(on, -1.0), 5u * 44100);
}

// The shell notes the viewer's keys only once the show runs, and a key the page's bar
// sends as a seek to a time.
TEST(ViewerKeys, TheShellNotesKeysOnlyWhileControlsAreOn) {
    ShellInput input;
    PlatformEvent e = {};
    e.kind = eventKeyDown;
    e.key = keySpace;
    handleWindowEvent(input, e);
    EXPECT_FALSE(input.requests.togglePause);  // loading: nothing to pause yet
    input.controls = true;
    handleWindowEvent(input, e);
    EXPECT_TRUE(input.requests.togglePause);
    e.key = keyF12;
    e.repeat = true;
    handleWindowEvent(input, e);
    EXPECT_FALSE(input.requests.screenshot);
    e = {};
    e.kind = eventSeekTo;
    e.code = 12500;
    handleWindowEvent(input, e);
    EXPECT_TRUE(input.requests.seek);
    EXPECT_EQ(seekTargetFrames(input.requests, 0), 12.5 * 44100);
}

TEST(Screenshots, NamesSortByTheDayAndNameTheShowTime) {
    const struct {
        CalendarTime when;
        double seconds;
        const char* name;
    } cases[] = {
        {{2026, 12, 18, 10, 45, 1}, 41.2049, "kordalvimmer-2026-12-18-104501-t041.20.png"},
        {{2027, 1, 2, 3, 4, 5}, 0.0, "kordalvimmer-2027-01-02-030405-t000.00.png"},
        {{2027, 1, 2, 23, 59, 59}, 66.8999, "kordalvimmer-2027-01-02-235959-t066.89.png"},
        {{2027, 1, 2, 0, 0, 0}, -1.0, "kordalvimmer-2027-01-02-000000-t000.00.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(screenshotName(c.when, c.seconds), c.name);
}

TEST(Screenshots, TheSignsTimeReadsMinutesSecondsAndTenths) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "0:00.0"}, {41.29, "0:41.2"}, {66.89, "1:06.8"}, {-3, "0:00.0"}, {600.05, "10:00.0"}};
    for (const auto& c : cases) EXPECT_EQ(showTimeText(c.seconds), c.text) << c.seconds;
}
