// storm.h - the keys of a storm drawn from a seed, and what the live show's console says
// read back: the state its last line leaves it in, and its clock trace (KV_SYNC_TRACE).
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

class KeyedShow;

// The show's last sample frame, where the seeks stop (66.89 s at 44100 Hz).
static const uint64_t showEndFrameForTests = 2950000;
static const uint64_t framesPerTick = 882;  // 20 ms

// KV_STORM_SEED from the environment, else the gate's own.
uint64_t stormSeed();

// The viewer's keys as xdotool names them, drawn from a seed: the same seed draws the same
// keys on every machine.
class StormKeys {
public:
    explicit StormKeys(uint64_t seed);
    // `count` keys: seeks both ways with and without Shift, screenshots, and, when asked
    // for, Space and Home.
    std::vector<std::string> burst(int count, bool withPause = true, bool withHome = true);

private:
    uint64_t next();
    uint64_t state_;
};

// Where the console's last state line leaves the show: paused or playing, at what time
// (the time of that line; 0 when none told one).
struct ShowState {
    bool paused = false;
    double seconds = 0.0;
};
ShowState lastShowState(const std::string& log);

// A line of the clock trace.
struct SyncLine {
    enum Kind { seek, firstTick, end } kind = seek;
    uint64_t target = 0;  // the seek's target (seek, firstTick)
    uint64_t tick = 0;    // the published tick's music position
    double clock = 0.0;   // the music clock: now (seek), at the tick (firstTick, end)
    std::string text;
};
std::vector<SyncLine> syncLines(const std::string& log);

// "Screenshot WxH: PATH": the size, the path, and the show time in its name.
const std::regex& screenshotLine();

// The X server's own key repeat off: a key that xdotool holds down longer than the repeat
// delay on a busy machine would otherwise repeat, and a held arrow seeks again.
void stopKeyRepeat(const std::string& displayName);

// ---- what every run of the storm must leave (gtest expectations) ----------------------
// Waits until the show has taken `keys` of the viewer's keys in all (its trace's count);
// false when the show ends or stops answering first.
bool waitForKeys(KeyedShow& show, long keys);
// Every screenshot the log names is a whole PNG of the size it says, and `folder` holds
// those and nothing else (no piece of one left behind).
void expectWholeScreenshots(const std::string& log, const std::string& folder);
// After every seek the published tick and the music clock agree within a tick, and the
// first tick after it reads the music from where the seek landed or later.
void expectClocksInStep(const std::string& log);
// The lines on stderr are the trace, the notice of a software rasteriser and lines that
// begin with one of `allowed`: no other complaint.
void expectNoComplaint(const std::string& log, const std::vector<std::string>& allowed = {});
// The show answers the next key (Space), ends on Escape with status 0, and its console
// passes the three checks above (pictures in `folder`).
void expectAnswersAndEndsCleanly(KeyedShow& show, const std::string& folder);
