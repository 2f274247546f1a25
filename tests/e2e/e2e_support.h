// e2e_support.h - reading the show's PNG frames, measuring regions, and reading window
// titles off the X display.
#pragma once

#include <csignal>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // top row first
    bool empty() const { return rgb.empty(); }
};

Image readPng(const std::string& path);

// A rectangle, top-first rows, [x0, x1) x [y0, y1).
struct Region {
    int x0, y0, x1, y1;
};
double meanLuma(const Image& image, Region r);
int maxChannel(const Image& image, Region r);
// Mean of |a - b| over the region, all three channels.
double meanAbsDiff(const Image& a, const Image& b, Region r);
// How often `piece` occurs in `text` (overlaps counted).
int countOf(const std::string& text, const std::string& piece);
// Peak signal to noise over r in dB; infinity for equal pictures.
double psnr(const Image& a, const Image& b, Region r);
// Mean |p(x, y) - p(x + 1, y)| of the luma: fine texture such as grain.
double meanNeighbourDiff(const Image& image, Region r);

// Fine texture of the change between two frames: the mean over the region of
// |D(x + 1, y) - D(x, y)| where D is the luma difference a - b. Film grain, new every
// tick, changes each texel on its own; motion changes whole areas and edges.
double changeGrain(const Image& a, const Image& b, Region r);
// Pixels of the region whose R, G, B satisfy `test`.
long countPixels(const Image& image, Region r, bool (*test)(int red, int green, int blue));

// The still the show's offline renderer (`binary` on `data`) draws at `seconds` at `size`
// ("WxH"), one sample a pixel, into a folder under `dir`, on `display` (empty when it could
// not be drawn: the run's failure is a test failure).
class PrivateDisplay;
Image stillAt(const std::string& binary, const std::string& data, const PrivateDisplay& display,
              const TempDir& dir, double seconds, const char* size);
// A screenshot (the band of the picture) against the still of the whole picture: the best
// PSNR of the band's rows at the middle, a row of rounding either way.
double bandPsnr(const Image& shot, const Image& still);

// A render stopped part way (a signal, a lost display) after `frames` frames keeps them,
// as its last words on stderr (`said`) tell: a video finalised with exactly that many, or a
// folder whose last frame is whole (1024 wide, as the fault tests render) and has none
// after it.
void expectStoppedRenderKept(const std::string& out, bool video, long frames,
                             const std::string& said);

// Titles of every window on the display named (null: $DISPLAY); none when it cannot be
// opened.
std::vector<std::string> windowTitles(const char* displayName = nullptr);

// The window on that display whose title matches, its client area's pixels read back
// from the X server (empty when there is none or it is not all on the screen), and its
// size changed as a window manager would change it, moved to the top left of the screen
// (false when there is no such window).
Image grabWindowTitled(const char* displayName, const std::regex& title);
bool resizeWindowTitled(const char* displayName, const std::regex& title, int width, int height);

// ---- a private X server --------------------------------------------------------------------
// An Xvfb of the test's own, with a screen of `screen` ("WxHxDEPTH"): killing it, or a
// full-screen window on it, touches no other test.
class PrivateDisplay {
public:
    explicit PrivateDisplay(const std::string& screen = "1280x1024x24");
    bool up() const { return up_; }
    const std::string& name() const { return name_; }
    std::string environment() const { return "DISPLAY=" + name_; }
    void kill() { server_->stop(SIGKILL); }
    // The show's window is on this display with its frame count in the title: it is past
    // its loading and drawing frames, with the music and the timer running.
    bool showIsRunning() const;

private:
    TempDir dir_;
    std::string name_;
    std::unique_ptr<BackgroundProcess> server_;
    bool up_ = false;
};

// ---- a live show driven by keys ----------------------------------------------------------
// A program (the show, or the show under Wine) left running on a display, its console in a
// log that the test reads as it grows, keys sent to its window as a keyboard sends them
// (xdotool, through XTest, to the window whose title is the frame count). The waits only
// keep a broken run from hanging a suite; nothing is timed.
class KeyedShow {
public:
    // `environment` as in RunOptions; `displayName` "" for $DISPLAY.
    KeyedShow(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
              const std::string& logPath, const std::string& displayName = "");
    // Past loading, with the frame count in the title (false when it never got there).
    bool waitUntilPlaying();
    // The keys, as xdotool names them ("space", "shift+Left"), pressed in the show's window.
    void press(const char* keys);
    // A burst of keys in one go, `delayMs` apart, to the window whose title matches
    // `title` (an extended regular expression: the loading window has no frame count yet).
    // false when no such window was there to take them.
    bool pressAll(const std::vector<std::string>& keys, int delayMs,
                  const std::string& title = "^fps: [0-9]+$");
    // The next line after the ones already taken that matches, its groups in *m; false when
    // the program ends or a minute passes without one.
    bool waitForLine(const std::regex& line, std::smatch* m);
    std::string log() const;
    bool running() { return process_->running(); }
    // Waits (a minute at most) for the program to end by itself.
    bool waitForEnd();
    // Its exit status once it has ended by itself (-1 before, or after a signal).
    int exitStatus() { return process_->exitStatus(); }
    void stop() { process_->stop(SIGTERM); }

private:
    std::string log_, display_;
    std::unique_ptr<BackgroundProcess> process_;
    std::vector<std::string> lines_;
    size_t taken_ = 0, next_ = 0;
};
