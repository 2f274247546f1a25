// storm.cpp - the storm's keys from a seed (xorshift64*, the same on every machine) and
// the show's console read back.
#include "storm.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dirent.h>

#include <cstdlib>
#include <regex>
#include <sstream>

#include "e2e_support.h"

// Turns a seed into a repeatable run of key names, and turns the text a show printed back into
// values that gtest expectations can check. StormKeys carries its state from one burst to the
// next, so the order and size of the bursts decide the keys as much as the seed does. The log
// readers keep nothing between calls: each scans the whole log it is handed from the top. The
// closing check presses Space, then Escape, waits for the process to end, and only then hands one
// final log to the other checks.
uint64_t stormSeed() {
    const char* value = getenv("KV_STORM_SEED");
    if (value && *value) return strtoull(value, nullptr, 10);
    return 35;
}

StormKeys::StormKeys(uint64_t seed) : state_(seed * 2654435761u + 0x9e3779b97f4a7c15ull) {
    // Zero is the one state the shifts and xors can never leave: every later key would be the
    // first in the table.
    if (state_ == 0) state_ = 1;
}

uint64_t StormKeys::next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    // The product is only the output; the state itself goes on unmultiplied.
    return state_ * 0x2545f4914f6cdd1dull;
}

std::vector<std::string> StormKeys::burst(int count, bool withPause, bool withHome) {
    // Seeks the most, as a viewer looking for a moment presses them.
    static const char* const weighted[] = {
        "Left", "Right", "Right", "shift+Left", "shift+Right", "shift+Right",
        "F12",  "s",     "space", "space",      "Home",
    };
    std::vector<std::string> keys;
    while ((int)keys.size() < count) {
        // The high bits choose one of 11 slots, 6 of them seeks; a repeated entry doubles a key's
        // chance, so Right comes up about 2 times in 11.
        const std::string key = weighted[(next() >> 33) % (sizeof weighted / sizeof *weighted)];
        // A refused key still uses up a draw, so the flags change which keys follow as well as
        // leaving some out. The seeks are never refused, so the loop can fill the count.
        if ((key == "space" && !withPause) || (key == "Home" && !withHome)) continue;
        keys.push_back(key);
    }
    return keys;
}

ShowState lastShowState(const std::string& log) {
    static const std::regex paused("^(Paused at|At) ([0-9.]+) s(, paused)?$");
    static const std::regex playing("^(Playing on from|At) ([0-9.]+) s$");
    ShowState state;
    std::istringstream lines(log);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (line == "Playing again from the start") {
            // The restart line carries no time, so the defaults stand for it: playing, at 0 s.
            state = ShowState();
        } else if (std::regex_match(line, m, paused) && (m[1] == "Paused at" || m[3].matched)) {
            // "At 12.5 s" fits both patterns. Without ", paused" the third group is unmatched, so
            // the line falls through to the playing branch.
            state.paused = true;
            state.seconds = std::stod(m[2]);
        } else if (std::regex_match(line, m, playing)) {
            state.paused = false;
            state.seconds = std::stod(m[2]);
        }
    }
    return state;
}

std::vector<SyncLine> syncLines(const std::string& log) {
    static const std::regex seekLine(
        "sync: seek to ([0-9]+): tick at ([0-9]+), music clock at ([0-9.-]+)$");
    static const std::regex firstLine(
        "sync: first tick after the seek to ([0-9]+): at ([0-9]+), music clock at ([0-9.-]+)$");
    static const std::regex endLine("sync: the end: tick at ([0-9]+), music clock at ([0-9.-]+)$");
    std::vector<SyncLine> out;
    std::istringstream lines(log);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        SyncLine s;
        // A search, not a full match, lets a prefix stand before "sync:"; the $ still ties the
        // pattern to the line's end.
        if (std::regex_search(line, m, seekLine)) {
            s.kind = SyncLine::seek;
        } else if (std::regex_search(line, m, firstLine)) {
            s.kind = SyncLine::firstTick;
        } else if (std::regex_search(line, m, endLine)) {
            s.kind = SyncLine::end;
            // The end line has no target, so its groups sit one lower than in the other two kinds;
            // sharing the code below would read the clock as the tick.
            s.tick = std::stoull(m[1]);
            s.clock = std::stod(m[2]);
            s.text = line;
            out.push_back(s);
            continue;
        } else {
            continue;
        }
        s.target = std::stoull(m[1]);
        s.tick = std::stoull(m[2]);
        s.clock = std::stod(m[3]);
        s.text = line;
        out.push_back(s);
    }
    return out;
}

const std::regex& screenshotLine() {
    // Group 3 is the path and group 4 the time: a name ending "-t12.34-2.png" gives 12.34, the
    // "-2" going to group 5.
    static const std::regex line(
        "^Screenshot ([0-9]+)x([0-9]+): (.*kordalvimmer-.*-t([0-9.]+)(-[0-9]+)?\\.png)$");
    return line;
}

// Waits until the show has taken `keys` of the viewer's keys in all (its trace's count).
bool waitForKeys(KeyedShow& show, long keys) {
    static const std::regex count("sync: keys ([0-9]+)$");
    std::smatch m;
    // The count runs over the show's whole life, so a caller passes its running total, not the
    // size of the last burst. Passing the total is enough, as the exact number need not be seen.
    while (show.waitForLine(count, &m))
        if (std::stol(m[1]) >= keys) return true;
    return false;
}

// Every screenshot the log names is a whole PNG of the size it says, and the folder holds
// those and nothing else (no piece of one left behind).
void expectWholeScreenshots(const std::string& log, const std::string& folder) {
    int named = 0;
    std::string::size_type start = 0;
    // Only lines closed by a newline are read; a last line still unfinished is left out.
    for (std::string::size_type end; (end = log.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const std::string line = log.substr(start, end - start);
        std::smatch m;
        if (!std::regex_match(line, m, screenshotLine())) continue;
        ++named;
        const Image image = readPng(m[3]);
        EXPECT_EQ(image.width, std::stoi(m[1])) << m[3];
        EXPECT_EQ(image.height, std::stoi(m[2])) << m[3];
    }
    int files = 0;
    // A folder that cannot be opened counts as empty, which passes only when the log names no
    // screenshot.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            ++files;
            EXPECT_EQ(name.find(".part"), std::string::npos) << name << " was left behind";
        }
        closedir(dir);
    }
    EXPECT_EQ(files, named) << log;
}

// After every seek the published tick and the music clock agree within a tick, and the
// first tick after it reads the music from where it landed on.
void expectClocksInStep(const std::string& log) {
    const std::vector<SyncLine> lines = syncLines(log);
    int seeks = 0;
    for (const SyncLine& line : lines) {
        SCOPED_TRACE(line.text);
        if (line.kind == SyncLine::seek) {
            ++seeks;
            EXPECT_NEAR(line.clock, (double)line.target, 1.0);
            EXPECT_LE(line.tick, line.target);
            // With a target of 1000, a tick at 882 is 118 behind and passes, while one at 0 is
            // 1000 behind and fails. The values are unsigned, so a tick past the target wraps to a
            // huge difference and fails here too.
            EXPECT_LT(line.target - line.tick, framesPerTick);
        } else if (line.kind == SyncLine::firstTick) {
            EXPECT_GE(line.tick, line.target);
            EXPECT_GE(line.clock, (double)line.target);
        }
    }
    // Without this a log with no trace in it would pass, the loop having nothing to check.
    EXPECT_GT(seeks, 0) << "no seek was traced:\n" << log;
}

// stderr holds the trace and the notice of a software rasteriser, nothing else.
void expectNoComplaint(const std::string& log, const std::vector<std::string>& allowed) {
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        // Only lines opening with the program's name are judged, so the console's own state lines
        // pass by.
        if (line.rfind("kordalvimmer: ", 0) != 0 || line.rfind("kordalvimmer: sync: ", 0) == 0)
            continue;
        bool known = line.rfind("kordalvimmer: drawing on ", 0) == 0;
        // Matched from the start of the line, so an allowed prefix must include "kordalvimmer: ".
        for (const std::string& prefix : allowed) known = known || line.rfind(prefix, 0) == 0;
        EXPECT_TRUE(known) << line;
    }
}

void expectAnswersAndEndsCleanly(KeyedShow& show, const std::string& folder) {
    show.press("space");
    std::smatch m;
    // Space toggles, so either answer will do. A failed ASSERT leaves only this function; a caller
    // with more to do must look at HasFatalFailure().
    ASSERT_TRUE(show.waitForLine(std::regex("^(Paused at|Playing on from) "), &m)) << show.log();
    show.press("Escape");
    ASSERT_TRUE(show.waitForEnd()) << "Escape did not end the show\n" << show.log();
    EXPECT_EQ(show.exitStatus(), 0) << show.log();
    const std::string log = show.log();
    expectClocksInStep(log);
    expectWholeScreenshots(log, folder);
    expectNoComplaint(log);
}

void stopKeyRepeat(const std::string& displayName) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) return;
    // Key repeat is a setting of the server, not of this connection, so it stays off after the
    // display is closed.
    XAutoRepeatOff(display);
    XSync(display, False);
    XCloseDisplay(display);
}
