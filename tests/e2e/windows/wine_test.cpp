// The Windows build under Wine, held against this Linux build: the Win32 platform suites,
// real message boxes, full screen in a virtual desktop, the ACM MP3 decoding against
// libmpg123's gapless decoding, the show itself (its timeline trace, its frames, the
// refused full-screen question, video through a pipe, a real-time run, the viewer's keys, a
// damaged archive), and avfs.exe against the Linux avfs.
// scripts/windows.sh makes the Windows build and its Wine prefix; the display is the one
// ctest runs under (Xvfb).
#include <gtest/gtest.h>

#include <mpg123.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/files.h"
#include "support/process.h"
#include "support/tone_mp3.h"

namespace {

const std::string windowsBuild = KV_WINDOWS_BUILD;
const std::string dataDir = KV_DATA_DIR;
const int rate = 44100;

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Runs a program, under Wine or not, with Wine's settings: the prefix scripts/windows.sh
// made, and nothing on the output but the programs' own.
RunResult run(const std::vector<std::string>& argv, double timeoutSeconds,
              const std::function<void()>& poll = nullptr,
              std::vector<std::string> environment = {}) {
    RunOptions options;
    options.timeoutSeconds = timeoutSeconds;
    options.poll = poll;
    options.environment = {"WINEPREFIX=" + windowsBuild + "/wineprefix", "WINEDEBUG=-all",
                           "WINEDLLOVERRIDES=mscoree,mshtml="};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    return runProgram(argv, options);
}

const char* const xdotool = "/usr/bin/xdotool";

// Answers the message boxes a Windows program shows, one key each, in order: whenever a
// window of the program that was not answered yet is on the screen, it gets the next key.
// Wine names the X windows of a program after its executable, and takes keys only from
// the X focus; another test's window may take the focus meanwhile, so a box still there a
// second after its answer gets the key again.
class BoxAnswerer {
public:
    BoxAnswerer(std::string program, std::deque<std::string> keys)
        : program_(std::move(program)), keys_(std::move(keys)) {}
    void operator()() {
        std::string id =
            firstLine(run({xdotool, "search", "--onlyvisible", "--class", program_}, 10).out);
        if (id.empty()) return;
        if (id == answered_) {
            if (std::chrono::steady_clock::now() - answeredAt_ > std::chrono::seconds(1))
                press(id, lastKey_);
            return;
        }
        if (keys_.empty()) return;
        lastKey_ = keys_.front();
        keys_.pop_front();
        answered_ = id;
        press(id, lastKey_);
    }
    size_t left() const { return keys_.size(); }

private:
    void press(const std::string& id, const std::string& key) {
        run({xdotool, "windowfocus", "--sync", id, "key", key}, 10);
        answeredAt_ = std::chrono::steady_clock::now();
    }
    static std::string firstLine(const std::string& text) {
        return text.substr(0, text.find('\n'));
    }
    std::string program_, answered_, lastKey_;
    std::chrono::steady_clock::time_point answeredAt_;
    std::deque<std::string> keys_;
};

std::vector<std::string> wine(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), {KV_WINE, windowsBuild + "/" + program});
    return args;
}

std::string withoutCarriageReturns(std::string text) {
    std::string plain;
    for (char c : text)
        if (c != '\r') plain += c;
    return plain;
}

// libmpg123's gapless decoding: the music as the Linux build plays it.
std::vector<int16_t> decodeWithMpg123(const std::string& path) {
    std::vector<int16_t> pcm;
    mpg123_init();
    mpg123_handle* decoder = mpg123_new(nullptr, nullptr);
    if (!decoder) return pcm;
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    mpg123_format_none(decoder);
    mpg123_format(decoder, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(decoder, path.c_str()) == MPG123_OK) {
        unsigned char buffer[65536];
        for (;;) {
            size_t got = 0;
            int result = mpg123_read(decoder, buffer, sizeof buffer, &got);
            pcm.insert(pcm.end(), (int16_t*)buffer, (int16_t*)(buffer + got - got % 2));
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
        }
        mpg123_close(decoder);
    }
    mpg123_delete(decoder);
    return pcm;
}

std::vector<int16_t> readPcm(const std::string& path) {
    std::vector<uint8_t> bytes = readBytes(path);
    std::vector<int16_t> pcm(bytes.size() / 2);
    if (!pcm.empty()) memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

// Mean |a - b| of the left channel with b shifted by `lag` frames, over the frames both have.
double meanDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, long lag) {
    long frames = (long)std::min(a.size(), b.size()) / 2;
    double sum = 0;
    long count = 0;
    for (long i = 0; i < frames; i += 3) {
        long j = i + lag;
        if (j < 0 || j >= frames) continue;
        sum += std::abs(a[2 * i] - b[2 * j]);
        ++count;
    }
    return count ? sum / count : 1e9;
}

double meanLevel(const std::vector<int16_t>& a) {
    double sum = 0;
    for (int16_t s : a) sum += std::abs(s);
    return a.empty() ? 0 : sum / a.size();
}

class WinePlatform : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* exe : {"win32_platform_tests.exe", "mp3_acm_dump.exe"})
            ASSERT_TRUE(exists(windowsBuild + "/" + exe))
                << windowsBuild << "/" << exe << " is missing: run scripts/windows.sh";
    }
};

}  // namespace

TEST_F(WinePlatform, Win32SuitesPass) {
    TempDir dir("kv-wine-suites");
    std::string tone = dir / "tone2s.mp3";
    ASSERT_TRUE(writeToneMp3(tone, 2 * rate));
    RunResult suites =
        run(wine("win32_platform_tests.exe", {}), 240, nullptr, {"KV_TEST_MP3=" + tone});
    EXPECT_EQ(suites.status, 0) << suites.out << suites.err;
    EXPECT_NE(suites.out.find("[  PASSED  ]"), std::string::npos) << suites.out;
}

// A box on the screen gives back the button the viewer pressed.
TEST_F(WinePlatform, RealBoxReturnsTheButtonPressed) {
    ASSERT_TRUE(exists(xdotool)) << "xdotool answers the boxes (scripts/windows.sh installs it)";
    for (auto [key, answer] : {std::pair<const char*, const char*>{"y", "6"}, {"n", "7"}}) {
        BoxAnswerer answerer("win32_platform_tests.exe", {key});
        RunResult suite = run(wine("win32_platform_tests.exe", {"--gtest_filter=Win32Boxes.*"}), 60,
                              std::ref(answerer), {std::string("KV_BOX_ANSWER=") + answer});
        EXPECT_EQ(answerer.left(), 0u) << "no box appeared";
        EXPECT_EQ(suite.status, 0) << key << "\n" << suite.out << suite.err;
        EXPECT_NE(suite.out.find("[       OK ] Win32Boxes."), std::string::npos) << suite.out;
    }
}

// Inside Wine's virtual desktop a full-screen mode can be had, so the mode change, the
// borderless window and the way back are checked there.
TEST_F(WinePlatform, FullScreenInAVirtualDesktop) {
    RunResult suite =
        run({KV_WINE, "explorer", "/desktop=kordalvimmer_test,1024x768",
             windowsBuild + "/win32_platform_tests.exe", "--gtest_filter=Win32FullScreen.*"},
            120, nullptr, {"KV_VIRTUAL_DESKTOP=1"});
    EXPECT_EQ(suite.status, 0) << suite.out << suite.err;
    EXPECT_NE(suite.out.find("[       OK ] Win32FullScreen."), std::string::npos) << suite.out;
}

// Not classic: in a 1920x1080 virtual desktop, full screen covers the desktop at its own
// resolution with no mode change.
TEST_F(WinePlatform, NativeFullScreenCoversA1920x1080Desktop) {
    RunResult suite =
        run({KV_WINE, "explorer", "/desktop=kordalvimmer_hd,1920x1080",
             windowsBuild + "/win32_platform_tests.exe", "--gtest_filter=Win32NativeFullScreen.*"},
            120, nullptr, {"KV_VIRTUAL_DESKTOP=1", "KV_DESKTOP_WIDTH=1920"});
    EXPECT_EQ(suite.status, 0) << suite.out << suite.err;
    EXPECT_NE(suite.out.find("[       OK ] Win32NativeFullScreen."), std::string::npos)
        << suite.out;
}

// The system's MP3 codec trims nothing itself; with the declared delay and padding trimmed
// by us, it must give what libmpg123 gives: the same length, the same alignment, and the
// same samples but for rounding. Checked on a short tone and on the show's own music.
TEST_F(WinePlatform, AcmDecodingLinesUpWithMpg123) {
    TempDir dir("kv-wine-acm");
    std::string tone = dir / "tone_odd.mp3";
    ASSERT_TRUE(writeToneMp3(tone, 12345));
    for (const std::string& mp3 : {tone, dataDir + "/music.mp3"}) {
        SCOPED_TRACE(mp3);
        ASSERT_TRUE(exists(mp3));
        std::string pcmPath = dir / "acm.pcm";
        RunResult dump = run(wine("mp3_acm_dump.exe", {mp3, pcmPath}), 120);
        ASSERT_EQ(dump.status, 0) << dump.out << dump.err;
        std::vector<int16_t> acm = readPcm(pcmPath), reference = decodeWithMpg123(mp3);
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(acm.size(), reference.size());
        // Misalignments a decoder could plausibly have: a sample or two, the filter bank's
        // 529, the encoder's 576, both together (1105), a whole frame (1152).
        double aligned = meanDifference(reference, acm, 0);
        EXPECT_LT(aligned, 0.01 * meanLevel(reference) + 1.0);
        for (long lag : {1L, 2L, 529L, 576L, 1105L, 1152L}) {
            EXPECT_GT(meanDifference(reference, acm, lag), aligned * 10) << "lag " << lag;
            EXPECT_GT(meanDifference(reference, acm, -lag), aligned * 10) << "lag " << -lag;
        }
    }
}

// ---- the show ------------------------------------------------------------------------------

namespace {

class WineShow : public ::testing::Test {
protected:
    std::string exe = windowsBuild + "/kordalvimmer.exe";
    void SetUp() override {
        if (!exists(exe))
            GTEST_SKIP() << exe << " is not built: scripts/windows.sh builds the show for Windows "
                         << "once nothing above the OS rooms needs a Linux-only library";
        ASSERT_TRUE(exists(dataDir + "/data.avfs") && exists(dataDir + "/music.mp3"))
            << "no data in " << dataDir;
    }
};

}  // namespace

TEST_F(WineShow, TimelineTraceEqualsTheLinuxOne) {
#ifdef KV_SHOW_BINARY
    for (const char* start : {"0", "20.5", "63"}) {
        SCOPED_TRACE(start);
        RunResult onLinux =
            run({KV_SHOW_BINARY, "--timeline-csv", "-", "--start", start, "--data", dataDir}, 60);
        RunResult onWindows = run(
            wine("kordalvimmer.exe", {"--timeline-csv", "-", "--start", start, "--data", dataDir}),
            120);
        ASSERT_EQ(onLinux.status, 0) << onLinux.err;
        ASSERT_EQ(onWindows.status, 0) << onWindows.err;
        ASSERT_GT(onLinux.out.size(), 1000u);
        EXPECT_EQ(onWindows.err, "");  // the archive read, so the scenes' frame counts are in
        EXPECT_TRUE(withoutCarriageReturns(onWindows.out) == onLinux.out)
            << "the traces differ; Windows begins:\n"
            << onWindows.out.substr(0, 400);
    }
#else
    GTEST_SKIP() << "no Linux show in this build";
#endif
}

TEST_F(WineShow, FramesMatchTheLinuxFrames) {
#ifdef KV_SHOW_BINARY
    const std::string times = "2.5,8,21,30,45,62";
    TempDir dir("kv-wine-frames");
    std::string linuxDir = dir / "linux", windowsDir = dir / "windows";
    RunResult onLinux = run(
        {KV_SHOW_BINARY, "--render", linuxDir, "--at", times, "--data", dataDir, "--classic"}, 240);
    ASSERT_EQ(onLinux.status, 0) << onLinux.err;
    RunResult onWindows = run(wine("kordalvimmer.exe", {"--render", windowsDir, "--at", times,
                                                        "--data", dataDir, "--classic"}),
                              400);
    ASSERT_EQ(onWindows.status, 0) << onWindows.err;
    const Region whole = {0, 0, 1024, 768};
    for (const char* name : {"at_2.500.png", "at_8.000.png", "at_21.000.png", "at_30.000.png",
                             "at_45.000.png", "at_62.000.png"}) {
        SCOPED_TRACE(name);
        Image a = readPng(linuxDir + "/" + name), b = readPng(windowsDir + "/" + name);
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        // The same llvmpipe draws both, and the grain and the dust speck come from the
        // show's own generator: only the C libraries' maths may tell the two apart.
        EXPECT_GE(psnr(a, b, whole), 50.0);
    }
#else
    GTEST_SKIP() << "no Linux show in this build";
#endif
}

// Plain Xvfb has no mode but its own, so the classic full-screen request (a mode change) is
// refused and the show asks whether to go on in a window: Yes plays the show in a window, No
// says goodbye in a second box and ends with the failure status.
TEST_F(WineShow, RefusedFullScreenAsksWhetherToGoOnInAWindow) {
    ASSERT_TRUE(exists(xdotool)) << "xdotool answers the boxes (scripts/windows.sh installs it)";
    struct Case {
        std::deque<std::string> keys;
        int status;
        const char* lastBox;
    } cases[] = {
        {{"y"}, 0, "Nie ma fulskrina. W oknie?"},
        {{"n", "Return"}, 1, "To ja znikam."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.front());
        BoxAnswerer answerer("kordalvimmer.exe", c.keys);
        RunResult show =
            run(wine("kordalvimmer.exe",
                     {"--fullscreen", "--classic", "--start", "64", "--data", dataDir}),
                120, std::ref(answerer));
        EXPECT_EQ(answerer.left(), 0u) << "a box did not appear\n" << show.err;
        EXPECT_EQ(show.status, c.status) << show.out << show.err;
        EXPECT_NE(show.err.find(c.lastBox), std::string::npos) << show.err;
    }
}

TEST_F(WineShow, RealTimeRunFromNearTheEndEndsByItself) {
    // The music's last seconds: the silent device (Wine has no sound card here) plays them
    // on the clock, the timeline ends the show, and the window goes without a question.
    RunResult show =
        run(wine("kordalvimmer.exe", {"--windowed", "--start", "64", "--data", dataDir}), 120);
    EXPECT_EQ(show.status, 0) << show.out << show.err;
    EXPECT_NE(show.err.find("answered in advance"), std::string::npos) << show.err;
}

// The viewer's keys reach the show through the Win32 window procedure: Space pauses, Right
// seeks 5 s, S keeps a screenshot in the Pictures folder Windows knows, Escape ends the show.
TEST_F(WineShow, KeysPauseSeekAndKeepAScreenshotInThePicturesFolder) {
    TempDir dir;
    KeyedShow show(wine("kordalvimmer.exe", {"--windowed", "--start", "20", "--data", dataDir}),
                   {"WINEPREFIX=" + windowsBuild + "/wineprefix", "WINEDEBUG=-all",
                    "WINEDLLOVERRIDES=mscoree,mshtml="},
                   dir / "show.log");
    ASSERT_TRUE(show.waitUntilPlaying()) << show.log();
    std::smatch m;
    show.press("space");
    ASSERT_TRUE(show.waitForLine(std::regex("^Paused at ([0-9.]+) s$"), &m)) << show.log();
    const double pausedAt = std::stod(m[1]);
    show.press("Right");
    ASSERT_TRUE(show.waitForLine(std::regex("^At ([0-9.]+) s, paused$"), &m)) << show.log();
    EXPECT_NEAR(std::stod(m[1]), pausedAt + 5, 1e-5);
    show.press("s");
    ASSERT_TRUE(show.waitForLine(std::regex("^Screenshot [0-9]+x[0-9]+: (.*)$"), &m)) << show.log();
    const std::string kept = m[1];
    show.press("Escape");
    EXPECT_TRUE(show.waitForEnd()) << "Escape did not end the show";
    // C:\users\<name>\Pictures (Wine may lead it to the XDG folder): the file is there.
    EXPECT_NE(kept.find("\\Pictures\\kordalvimmer-"), std::string::npos) << kept;
    const RunResult unix = run({KV_WINE, "winepath", "-u", kept}, 60);
    std::string path = unix.out.substr(0, unix.out.find('\n'));
    EXPECT_TRUE(exists(path)) << kept << " -> " << path;
    remove(path.c_str());
}

// Video goes to ffmpeg.exe through a pipe: a stand-in on Wine's PATH (WINEPATH) counts the
// bytes of the frames and keeps the arguments; without one the render is refused at once.
TEST_F(WineShow, VideoFramesGoToFfmpegThroughAPipe) {
    TempDir dir("kv-wine-video");
    std::string out = dir / "show.mp4";
    RunResult render =
        run(wine("kordalvimmer.exe", {"--render", out, "--from", "60", "--to", "60.2", "--fps",
                                      "25", "--data", dataDir, "--classic"}),
            120, nullptr, {"WINEPATH=" + windowsBuild + "/fake-ffmpeg"});
    ASSERT_EQ(render.status, 0) << render.out << render.err;
    std::string record = readFile(out);
    EXPECT_EQ(record.substr(0, record.find('\n')), "bytes " + std::to_string(5L * 1024 * 768 * 3))
        << record;
    for (const char* argument :
         {"\nrawvideo\n", "\n1024x768\n", "\n25\n", "\npipe:0\n", "music.mp3\n"})
        EXPECT_NE(record.find(argument), std::string::npos) << argument << " in\n" << record;

    RunResult refused =
        run(wine("kordalvimmer.exe", {"--render", dir / "none.mp4", "--data", dataDir}), 60);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("ffmpeg"), std::string::npos) << refused.err;
    EXPECT_FALSE(exists(dir / "none.mp4"));
}

// Lines of the console output that report damage, without line-end differences.
std::string damageLines(const std::string& output) {
    std::string lines, plain = withoutCarriageReturns(output);
    size_t begin = 0;
    while (begin < plain.size()) {
        size_t end = plain.find('\n', begin);
        if (end == std::string::npos) end = plain.size();
        std::string line = plain.substr(begin, end - begin);
        if (line.find("uszkodzone") != std::string::npos) lines += line + "\n";
        begin = end + 1;
    }
    return lines;
}

TEST_F(WineShow, DamagedArchiveFailsCleanly) {
#ifdef KV_SHOW_BINARY
    TempDir temp("kv-wine-damaged");
    const std::string dir = temp.path();
    std::string archive = readFile(dataDir + "/data.avfs");
    ASSERT_GT(archive.size(), 4096u);
    // Cut in the middle of the entries: the table promises more than the file holds. The
    // show reports each entry it cannot read and goes on without it, and ends with the
    // status of a run that met damage, as on Linux.
    ASSERT_TRUE(writeFile(dir + "/data.avfs", archive.substr(0, archive.size() / 2)));
    ASSERT_TRUE(writeFile(dir + "/music.mp3", readBytes(dataDir + "/music.mp3")));
    RunResult onLinux =
        run({KV_SHOW_BINARY, "--render", dir + "/linux", "--at", "5", "--data", dir}, 120);
    RunResult onWindows = run(
        wine("kordalvimmer.exe", {"--render", dir + "/windows", "--at", "5", "--data", dir}), 240);
    ASSERT_NE(onLinux.status, -1) << onLinux.err;
    EXPECT_EQ(onWindows.status, onLinux.status) << onWindows.out << onWindows.err;
    EXPECT_FALSE(damageLines(onLinux.out).empty()) << onLinux.out;
    EXPECT_EQ(damageLines(onWindows.out), damageLines(onLinux.out));
#else
    GTEST_SKIP() << "no Linux show in this build";
#endif
}

// ---- avfs.exe ------------------------------------------------------------------------------

namespace {

class WineAvfs : public ::testing::Test {
protected:
    std::string exe = windowsBuild + "/avfs.exe";
    void SetUp() override {
        ASSERT_TRUE(exists(exe)) << exe << " is missing: run scripts/windows.sh";
    }
    // Both programs in a UTF-8 locale, so that Wine hands names outside ASCII to the Windows
    // program as the wide characters they are.
    RunResult onWindows(std::vector<std::string> args) {
        return run(wine("avfs.exe", std::move(args)), 120, nullptr, {"LC_ALL=C.UTF-8"});
    }
    RunResult onLinux(std::vector<std::string> args) {
        args.insert(args.begin(), KV_AVFS_BINARY);
        return run(args, 60, nullptr, {"LC_ALL=C.UTF-8"});
    }
};

// What a folder holds, by name, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The entry names of an archive, in order, as `avfs list` gives them.
std::vector<std::string> listedNames(const std::string& listing) {
    std::vector<std::string> names;
    size_t begin = 0;
    while (begin < listing.size()) {
        size_t end = listing.find('\n', begin);
        if (end == std::string::npos) end = listing.size();
        names.push_back(listing.substr(begin, listing.find('\t', begin) - begin));
        begin = end + 1;
    }
    return names;
}

}  // namespace

// Files packed by both programs give the same bytes (names outside ASCII, which only a
// wide-character path carries whole, and an entry larger than one inflation piece
// included); both list it alike, and avfs.exe extracts it whole, replacing a file already
// there under an entry's name (a plain rename would refuse to on Windows).
TEST_F(WineAvfs, PacksListsAndExtractsAsTheLinuxAvfs) {
    TempDir dir("kv-wine-avfs");
    std::vector<uint8_t> noise(200000);
    unsigned seed = 3;
    for (uint8_t& b : noise) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    const std::string names[] = {"glow.vert", "zażółć gęślą.txt", "noise.bin", "empty"};
    const std::string contents[] = {"void main() { gl_Position = ftransform(); }\n",
                                    "jaźń\n", std::string(noise.begin(), noise.end()), ""};
    ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
    std::vector<std::string> inputs;
    for (size_t i = 0; i < 4; ++i) {
        inputs.push_back(dir / "in/" + names[i]);
        ASSERT_TRUE(writeFile(inputs.back(), contents[i]));
    }
    auto pack = [&](const std::string& out) {
        std::vector<std::string> args = {"pack", out};
        args.insert(args.end(), inputs.begin(), inputs.end());
        return args;
    };
    const RunResult linuxPack = onLinux(pack(dir / "linux.avfs"));
    ASSERT_EQ(linuxPack.status, 0) << linuxPack.err;
    const RunResult windowsPack = onWindows(pack(dir / "windows.avfs"));
    ASSERT_EQ(windowsPack.status, 0) << windowsPack.err;
    const std::vector<uint8_t> packed = readBytes(dir / "linux.avfs");
    ASSERT_GT(packed.size(), 1000u);
    EXPECT_TRUE(readBytes(dir / "windows.avfs") == packed) << "the archives differ";

    const RunResult linuxList = onLinux({"list", dir / "linux.avfs"});
    const RunResult windowsList = onWindows({"list", dir / "linux.avfs"});
    ASSERT_EQ(windowsList.status, 0) << windowsList.err;
    EXPECT_EQ(withoutCarriageReturns(windowsList.out), linuxList.out);
    EXPECT_EQ(listedNames(linuxList.out), std::vector<std::string>(names, names + 4));

    ASSERT_EQ(mkdir((dir / "out").c_str(), 0755), 0);
    ASSERT_TRUE(writeFile(dir / "out/glow.vert", "an older file under the same name"));
    const RunResult extract = onWindows({"extract", dir / "windows.avfs", "-C", dir / "out"});
    ASSERT_EQ(extract.status, 0) << extract.err;
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(readFile(dir / "out/" + names[i]) == contents[i]) << names[i];
}

// The show's own archive, taken apart by avfs.exe and packed again in its order, comes back
// byte for byte (the data build packs with the Linux avfs).
TEST_F(WineAvfs, TheShowsArchiveRoundTripsByteForByte) {
    TempDir dir("kv-wine-avfs-data");
    const std::string archive = dataDir + "/data.avfs";
    const RunResult listing = onWindows({"list", archive});
    ASSERT_EQ(listing.status, 0) << listing.err;
    const std::vector<std::string> names = listedNames(withoutCarriageReturns(listing.out));
    ASSERT_GT(names.size(), 10u);
    const RunResult extract = onWindows({"extract", archive, "-C", dir / "parts"});
    ASSERT_EQ(extract.status, 0) << extract.err;
    std::vector<std::string> args = {"pack", dir / "again.avfs"};
    for (const std::string& name : names) args.push_back(dir / "parts/" + name);
    const RunResult pack = onWindows(args);
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_TRUE(readBytes(dir / "again.avfs") == readBytes(archive)) << "the archives differ";
}

// Names that Windows would take as devices wherever they are, or change on the way, are
// refused with the others that would leave the folder; the good entry still comes out. Inputs
// that are no files are named for what they are.
TEST_F(WineAvfs, ExtractionRefusesNamesWindowsWouldNotKeepInTheFolder) {
    TempDir dir("kv-wine-avfs-names");
    const char* refused[] = {"NUL.txt", "com1", "Con", "trailing.", "what?.txt"};
    std::vector<std::string> args = {"pack", dir / "odd.avfs"};
    ASSERT_EQ(mkdir((dir / "in").c_str(), 0755), 0);
    for (const char* name : refused) {
        args.push_back(dir / "in/" + name);
        ASSERT_TRUE(writeFile(args.back(), "odd"));
    }
    args.push_back(dir / "in/good.txt");
    ASSERT_TRUE(writeFile(args.back(), "good"));
    ASSERT_EQ(onLinux(args).status, 0);

    const RunResult extract = onWindows({"extract", dir / "odd.avfs", "-C", dir / "out"});
    EXPECT_EQ(extract.status, 1);
    for (const char* name : refused)
        EXPECT_NE(extract.err.find(std::string("refusing entry \"") + name + "\""),
                  std::string::npos)
            << name << " in\n" << extract.err;
    EXPECT_EQ(readFile(dir / "out/good.txt"), "good");
    EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{"good.txt"});

    const struct {
        std::string path;
        const char* kind;
    } inputs[] = {{dir / "in", "a directory"}, {"NUL", "a character device"}};
    for (const auto& input : inputs) {
        const RunResult list = onWindows({"list", input.path});
        EXPECT_EQ(list.status, 1);
        EXPECT_EQ(withoutCarriageReturns(list.err),
                  "avfs: " + input.path + ": is " + input.kind + ", not a regular file\n");
    }
}
