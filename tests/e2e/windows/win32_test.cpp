// The Win32 backend where the other backend's suites cannot reach: the window class and
// WGL context with the entry points the show loads itself, window messages turned into
// events, and the music stream (the silent device on a fake clock, and the ACM decoder).
// Runs under Wine; the MP3 comes from the Linux side in KV_TEST_MP3 (2 s of a quiet tone).
#include <gtest/gtest.h>

#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/music_stream.h"
#include "audio/win32/mp3_acm.h"
#include "audio/win32/wave_out.h"
#include "gl/win32/loader.h"
#include "os/console.h"
#include "os/files.h"
#include "os/process.h"
#include "os/win32/process.h"
#include "window/events.h"
#include "window/message_box.h"
#include "window/window.h"

namespace {

const int rate = 44100;

std::string testMp3() {
    const char* path = getenv("KV_TEST_MP3");
    return path ? path : "";
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return bytes;
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(file);
    return bytes;
}

uint64_t fakeNowUs = 0;
uint64_t fakeClock(void*) { return fakeNowUs; }

class Win32Music : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(testMp3().empty()) << "KV_TEST_MP3 names no MP3 (the Linux side sets it)";
        fakeNowUs = 7000000;
        audioUseSilentDevice(fakeClock, nullptr);
        EXPECT_FALSE(audioInit(rate));
    }
    void TearDown() override { audioStop(); }
};

}  // namespace

TEST_F(Win32Music, SilentStreamHasTheDeclaredLengthAndFollowsTheClockToItsEnd) {
    uint32_t stream = musicStreamCreate(testMp3().c_str(), true);
    ASSERT_NE(stream, 0u);
    uint64_t frames = 0;
    ASSERT_TRUE(musicLengthFrames(stream, &frames));
    EXPECT_EQ(frames, 2u * rate);
    ASSERT_TRUE(musicSeekSeconds(stream, 1.5));
    EXPECT_EQ(musicPosition(stream), 66150u);
    ASSERT_TRUE(audioStart());
    ASSERT_TRUE(musicPlay(stream));
    EXPECT_FALSE(musicSeekSeconds(stream, 0.5));  // not while playing
    fakeNowUs += 20000;                           // one tick: 882 frames
    EXPECT_EQ(musicPosition(stream), 66150u + 882u);
    fakeNowUs += 480000;  // past the end: the stream frees itself
    EXPECT_EQ(musicPosition(stream), musicPositionFailed);
    EXPECT_EQ(musicPosition(stream), musicPositionFailed);
}

TEST_F(Win32Music, FilesThatAreNotMusicGiveNoStream) {
    char dir[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof dir, dir), 0u);
    std::string broken = std::string(dir) + "kv_win32_not_music.mp3";
    FILE* file = fopen(broken.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("ID3 this is no MPEG audio at all, just text", file);
    fclose(file);
    std::string truncated = std::string(dir) + "kv_win32_truncated.mp3";
    std::vector<uint8_t> mp3 = readAll(testMp3());
    ASSERT_GT(mp3.size(), 300u);
    file = fopen(truncated.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(mp3.data(), 1, 3, file);  // "ID3"-less start of a frame header, cut short
    fclose(file);
    for (const std::string& path : {broken, truncated, std::string(dir) + "kv_no_such_file.mp3"}) {
        EXPECT_EQ(musicStreamCreate(path.c_str(), true), 0u) << path;
        EXPECT_EQ(musicPosition(0), musicPositionFailed);
    }
    remove(broken.c_str());
    remove(truncated.c_str());
}

// ---- a waveOut device that fails on cue -----------------------------------------------------
// It plays the one buffer it is given on the test's fake clock, and can be made to stop
// moving (as a device pulled out mid-show) or to answer the position query with an error.
namespace {

struct FakeWaveOut {
    WAVEHDR* header = nullptr;
    uint64_t startUs = 0;
    bool failPosition = false;
    bool paused = false;
    DWORD pausedAt = 0;
} fakeDevice;

DWORD fakeSamplesPlayed() {
    if (!fakeDevice.header) return 0;
    if (fakeDevice.paused) return fakeDevice.pausedAt;
    const uint64_t samples = (fakeNowUs - fakeDevice.startUs) * rate / 1000000u;
    const DWORD length = fakeDevice.header->dwBufferLength / 4;
    if (samples >= length) {
        fakeDevice.header->dwFlags |= WHDR_DONE;
        return length;
    }
    return (DWORD)samples;
}

MMRESULT WINAPI fakeOpen(LPHWAVEOUT device, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD) {
    *device = (HWAVEOUT)&fakeDevice;
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI fakePrepare(HWAVEOUT, LPWAVEHDR header, UINT) {
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI fakeWrite(HWAVEOUT, LPWAVEHDR header, UINT) {
    fakeDevice.header = header;
    fakeDevice.startUs = fakeNowUs;
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI fakePosition(HWAVEOUT, LPMMTIME time, UINT) {
    if (fakeDevice.failPosition) return MMSYSERR_NODRIVER;
    time->wType = TIME_SAMPLES;
    time->u.sample = fakeSamplesPlayed();
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI fakeReset(HWAVEOUT) {
    if (fakeDevice.header) fakeDevice.header->dwFlags |= WHDR_DONE;
    fakeDevice.header = nullptr;
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI fakeUnprepare(HWAVEOUT, LPWAVEHDR header, UINT) {
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}
MMRESULT WINAPI fakeClose(HWAVEOUT) { return MMSYSERR_NOERROR; }
MMRESULT WINAPI fakePause(HWAVEOUT) {
    fakeDevice.pausedAt = fakeSamplesPlayed();
    fakeDevice.paused = true;
    return MMSYSERR_NOERROR;
}
const WaveOutCalls fakeCalls = {fakeOpen,  fakePrepare,   fakeWrite, fakePosition,
                                fakeReset, fakeUnprepare, fakeClose, fakePause};

}  // namespace

// The fault comes half a second in. A device that errs is lost at once, one that stops
// after a quarter of a second without progress: either way the stream goes on on the clock
// from the last frame the device told, says so once on stderr, and ends at its own end (2 s
// of music). A device that plays through says nothing and ends there too.
TEST(Win32MusicDevice, ALostDeviceHandsTheStreamToTheClockFromWhereItWas) {
    ASSERT_FALSE(testMp3().empty()) << "KV_TEST_MP3 names no MP3 (the Linux side sets it)";
    enum Fault { none, positionFails, stops };
    const struct {
        const char* what;
        Fault fault;
        uint64_t lostAtUs;  // after play began: when the fault shows in the position
        const char* line;   // on stderr
    } cases[] = {
        {"no fault", none, 0, ""},
        {"the position query fails", positionFails, 520000,
         "kordalvimmer: the sound device no longer tells its position; the show goes on "
         "silently\n"},
        {"the position stops", stops, 760000,  // the first tick a quarter second on
         "kordalvimmer: the sound device stopped playing; the show goes on silently\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fakeDevice = FakeWaveOut();
        fakeNowUs = 3000000;
        setSilentClock(fakeClock, nullptr);
        useWaveOutCalls(&fakeCalls);
        ASSERT_TRUE(audioInit(rate));
        const uint32_t stream = musicStreamCreate(testMp3().c_str(), true);
        ASSERT_NE(stream, 0u);
        ASSERT_TRUE(audioStart());
        testing::internal::CaptureStderr();
        ASSERT_TRUE(musicPlay(stream));
        const uint64_t playUs = fakeNowUs;
        // Ticks of 20 ms; the fault right after the tick at 500 ms.
        uint64_t last = 0, position = 0, lostAt = 0;
        for (uint64_t t = 20000; t <= 3000000; t += 20000) {
            fakeNowUs = playUs + t;
            position = musicPosition(stream);
            if (t == 500000 && c.fault == positionFails) fakeDevice.failPosition = true;
            if (t == 500000 && c.fault == stops) fakePause(nullptr);
            if (position == musicPositionFailed) break;
            EXPECT_GE(position, last) << t;
            if (c.fault != none && t == c.lostAtUs) lostAt = position;
            if (c.fault != none && t == c.lostAtUs + 20000) {
                EXPECT_EQ(position, lostAt + 882) << "on the clock, from where it was";
            }
            last = position;
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(position, musicPositionFailed) << "the stream ended";
        EXPECT_EQ(errors, c.line);
        if (c.fault != none) {
            // From the last frame the device told, or up to one of its steps (20 ms) beyond
            // where the frames' clock had run ahead of it.
            EXPECT_GE(lostAt, (uint64_t)rate / 2);
            EXPECT_LE(lostAt, (uint64_t)(rate / 2 + 882));
            // Ended at the music's own end: the 1.5 s of it left after the half second
            // reached, less what the clock was ahead.
            EXPECT_EQ(fakeNowUs - playUs, c.lostAtUs + 1500000 - (lostAt - rate / 2) / 882 * 20000);
        }
        audioStop();
        useWaveOutCalls(nullptr);
        setSilentClock(nullptr, nullptr);
    }
}

TEST(Win32Acm, DecodesTheDeclaredLengthWithTheToneInIt) {
    std::vector<uint8_t> mp3 = readAll(testMp3());
    ASSERT_FALSE(mp3.empty()) << "KV_TEST_MP3: " << testMp3();
    Mp3Layout layout;
    const char* why = "";
    ASSERT_TRUE(readMp3Layout(mp3.data(), mp3.size(), &layout, &why)) << why;
    std::vector<int16_t> pcm;
    std::string reason;
    ASSERT_TRUE(decodeMp3WithAcm(mp3.data(), layout, &pcm, &reason)) << reason;
    ASSERT_EQ(pcm.size(), 2u * rate * 2);
    // The tone's peak is 1500; silence (a codec that gave nothing) would be 0. The middle
    // second is well inside the music whatever the trim.
    int peak = 0;
    for (size_t i = rate * 2 / 2; i < (size_t)rate * 2 * 3 / 2; ++i)
        peak = std::max(peak, abs((int)pcm[i]));
    EXPECT_GT(peak, 1200);
    EXPECT_LT(peak, 1800);
}

// ---- the window --------------------------------------------------------------------------

namespace {

class Win32Window : public ::testing::Test {
protected:
    void open(bool hidden) {
        ASSERT_TRUE(platformInit());
        ASSERT_TRUE(createWindow("kv win32 test", 320, 240, 32, false, hidden));
        ASSERT_TRUE(windowSurfaceExists());
        ASSERT_TRUE(createGlContext());
        ASSERT_TRUE(makeGlContextCurrent());
    }
    void TearDown() override {
        if (glContextExists()) {
            EXPECT_TRUE(releaseGlContext());
            destroyGlContext();
        }
        destroyWindow();
        platformShutdown();
        PlatformEvent event;
        while (pollEvent(&event)) {
        }
    }
};

// Events until one of the kinds that a test posts; window activation, sizes and "other"
// messages come and go with the window system.
bool nextPostedKind(PlatformEvent* event) {
    for (int i = 0; i < 1000; ++i) {
        if (!pollEvent(event)) {
            Sleep(1);
            continue;
        }
        if (event->kind != eventOther && event->kind != eventActivate && event->kind != eventResize)
            return true;
    }
    return false;
}

}  // namespace

TEST_F(Win32Window, ContextHasWhatTheShowLoadsAndDraws) {
    open(true);
    EXPECT_EQ(glewInit(), (unsigned)GLEW_OK) << "missing: " << glLoaderMissing();
    EXPECT_TRUE(GLEW_ARB_vertex_program);
    EXPECT_TRUE(glewGetExtension("GL_ARB_fragment_program"));
    EXPECT_TRUE(glewGetExtension("GL_ARB_shader_objects"));
    EXPECT_FALSE(glewGetExtension("GL_ARB_shader"));  // a prefix of a name is not the name

    // A GLSL program through the ARB shader objects, as the show builds its five.
    const char* vertex = "void main() { gl_Position = ftransform(); }";
    const char* fragment = "uniform vec4 colour; void main() { gl_FragColor = colour; }";
    GLhandleARB program = glCreateProgramObjectARB();
    for (auto [type, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER_ARB, vertex},
                                {GL_FRAGMENT_SHADER_ARB, fragment}}) {
        GLhandleARB shader = glCreateShaderObjectARB(type);
        glShaderSourceARB(shader, 1, &source, nullptr);
        glCompileShaderARB(shader);
        GLint compiled = 0;
        glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
        EXPECT_EQ(compiled, 1) << source;
        glAttachObjectARB(program, shader);
    }
    glLinkProgramARB(program);
    GLint linked = 0;
    glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    ASSERT_EQ(linked, 1);
    GLint colour = glGetUniformLocationARB(program, "colour");
    ASSERT_GE(colour, 0);

    // Drawn into the off-screen target (a hidden window keeps no pixels) and read back.
    const char* reason = "";
    ASSERT_TRUE(createOffscreenTarget(16, 16, &reason)) << reason;
    glViewport(0, 0, 16, 16);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgramObjectARB(program);
    glUniform4fARB(colour, 1.0f, 0.5f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glUseProgramObjectARB(0);
    unsigned char pixel[4] = {};
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    destroyOffscreenTarget();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Win32Window, WindowMessagesComeOutAsTheShellsEvents) {
    open(false);
    int w = 0, h = 0;
    drawableSize(&w, &h);
    EXPECT_EQ(w, 320);  // the client area, whatever the frame around it
    EXPECT_EQ(h, 240);
    HWND window = FindWindowA("OpenGL", "kv win32 test");
    ASSERT_NE(window, nullptr);
    setWindowTitle("fps: 1");
    char title[32] = {};
    GetWindowTextA(window, title, sizeof title);
    EXPECT_STREQ(title, "fps: 1");

    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(window, WM_KEYUP, VK_ESCAPE, 0);
    PostMessageA(window, WM_LBUTTONDOWN, 0, 0);
    PostMessageA(window, WM_CLOSE, 0, 0);
    struct Expected {
        EventKind kind;
        int key;
    } expected[] = {{eventKeyDown, 27}, {eventKeyUp, 27}, {eventMouseDown, 0}, {eventClose, 0}};
    for (const Expected& e : expected) {
        PlatformEvent event;
        ASSERT_TRUE(nextPostedKind(&event)) << "no event of kind " << e.kind;
        EXPECT_EQ(event.kind, e.kind);
        if (e.kind == eventKeyDown || e.kind == eventKeyUp) {
            EXPECT_EQ(event.key, e.key);
        }
    }
    EXPECT_TRUE(windowExists());  // closing is the shell's business

    // The quit message of the thread carries the exit status, as the show's loop reads it.
    PostQuitMessage(7);
    PlatformEvent quit;
    ASSERT_TRUE(nextPostedKind(&quit));
    EXPECT_EQ(quit.kind, eventQuit);
    EXPECT_EQ(quit.code, 7);
}

TEST(Win32Paths, BackslashesEndADirectoryToo) {
    setDataDirectory("C:\\show\\");
    EXPECT_EQ(dataPath("music.mp3"), "C:\\show\\music.mp3");
    setDataDirectory("");
}

// The window named `title` is a borderless popup whose client area is width x height.
static void expectBorderlessWindow(const char* title, int width, int height) {
    HWND window = FindWindowA("OpenGL", title);
    ASSERT_NE(window, nullptr);
    LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CAPTION);  // borderless
    int w = 0, h = 0;
    drawableSize(&w, &h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
}

// Plain Xvfb offers Wine one display mode, its own; Wine's virtual desktop offers the usual
// list. The Linux side runs this suite a second time inside one (KV_VIRTUAL_DESKTOP set).
TEST(Win32FullScreen, ModeChangesForTheWindowAndComesBack) {
    if (!getenv("KV_VIRTUAL_DESKTOP")) GTEST_SKIP() << "runs inside Wine's virtual desktop only";
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN),
              screenHeight = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_TRUE(platformInit());
    ASSERT_TRUE(changeDisplayMode(800, 600, 32));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    ASSERT_TRUE(createWindow("kv full screen", 800, 600, 32, true, false));
    expectBorderlessWindow("kv full screen", 800, 600);
    destroyWindow();
    restoreDisplayMode();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screenWidth);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), screenHeight);
    platformShutdown();
    PlatformEvent event;
    while (pollEvent(&event)) {
    }
}

// Without a mode change (not classic): a borderless window over the whole monitor at the
// desktop's own resolution, which stays as it was. The Linux side runs this inside a
// 1920x1080 virtual desktop.
TEST(Win32NativeFullScreen, CoversTheMonitorWithNoModeChange) {
    if (!getenv("KV_VIRTUAL_DESKTOP")) GTEST_SKIP() << "runs inside Wine's virtual desktop only";
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN),
              screenHeight = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_TRUE(platformInit());
    ASSERT_TRUE(createWindow("kv native full screen", 1024, 768, 32, true, false, windowNative));
    expectBorderlessWindow("kv native full screen", screenWidth, screenHeight);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screenWidth) << "no mode change";
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), screenHeight);
    if (const char* expected = getenv("KV_DESKTOP_WIDTH")) {
        EXPECT_EQ(screenWidth, atoi(expected));
    }
    destroyWindow();
    platformShutdown();
    PlatformEvent event;
    while (pollEvent(&event)) {
    }
}

// A real box on the screen, answered by the Linux side with a key press (KV_BOX_ANSWER
// names the answer it will give: 6 Yes, 7 No).
TEST(Win32Boxes, TheButtonPressedComesBack) {
    const char* expected = getenv("KV_BOX_ANSWER");
    if (!expected) GTEST_SKIP() << "needs somebody to press a key (the Linux side does)";
    int answer =
        showMessageBox("Nie ma fulskrina. W oknie?", "", boxIconExclamation, boxButtonsYesNo);
    EXPECT_EQ(answer, atoi(expected));
}

// ---- child processes ------------------------------------------------------------------------

namespace {

std::string besideThisProgram(const char* name) {
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1) + name;
}

}  // namespace

TEST(Win32Process, PipeCarriesEveryByteAndTheArgumentsArriveWhole) {
    std::vector<std::string> argv = {besideThisProgram("stdin_check.exe"),
                                     "3000000",
                                     "plain",
                                     "two words",
                                     "",
                                     "quote\"inside",
                                     "trailing\\",
                                     "back\\\\slashes\\\"q",
                                     "tab\tx"};
    std::string reason;
    ChildProcess* child = startProcessWithInput(argv, &reason);
    ASSERT_NE(child, nullptr) << reason;
    // Bytes a text-mode pipe would mangle (CR, LF, ^Z) are in the pattern.
    std::vector<unsigned char> bytes(3000000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (unsigned char)(i % 251);
    for (size_t at = 0; at < bytes.size(); at += 786432)
        ASSERT_TRUE(
            writeToProcess(child, bytes.data() + at, std::min<size_t>(786432, bytes.size() - at)));
    EXPECT_EQ(finishProcess(child), 0);
}

TEST(Win32Process, ChildThatStopsReadingFailsTheWriteAndGivesItsStatus) {
    std::string reason;
    ChildProcess* child =
        startProcessWithInput({besideThisProgram("stdin_check.exe"), "0", "quit"}, &reason);
    ASSERT_NE(child, nullptr) << reason;
    std::vector<unsigned char> frame(1024 * 768 * 3, 7);
    bool failed = false;
    for (int i = 0; i < 100 && !failed; ++i)
        failed = !writeToProcess(child, frame.data(), frame.size());
    EXPECT_TRUE(failed);
    std::string failure;
    EXPECT_EQ(finishProcess(child, &failure), 5);
    EXPECT_EQ(failure, "exited with status 5");
    EXPECT_EQ(startProcessWithInput({besideThisProgram("no_such_program.exe")}, &reason), nullptr);
    EXPECT_NE(reason.find("no_such_program.exe"), std::string::npos) << reason;
}

TEST(Win32Process, ProgramsAreFoundOnPathWithTheirExtension) {
    std::string program = besideThisProgram("stdin_check.exe");
    std::string folder = program.substr(0, program.find_last_of("\\/"));
    const char* oldPath = getenv("PATH");
    std::string saved = oldPath ? oldPath : "";
    _putenv_s("PATH", ("C:\\nowhere;;" + folder).c_str());
    EXPECT_EQ(findProgram("stdin_check"), folder + "\\stdin_check.exe");
    EXPECT_EQ(findProgram("stdin_check.exe"), folder + "\\stdin_check.exe");
    EXPECT_EQ(findProgram("no_such_program"), "");
    EXPECT_EQ(findProgram("sub\\stdin_check"), "");  // a folder in the name: not a search
    EXPECT_EQ(findProgram(""), "");
    _putenv_s("PATH", saved.c_str());
}

TEST(Win32Process, ArgumentsAreQuotedOnlyWhenTheyNeedIt) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"C:\\dir\\file.mp4", "C:\\dir\\file.mp4"},
        {"two words", "\"two words\""},
        {"", "\"\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"end\\", "end\\"},
        {"end \\", "\"end \\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
    };
    for (const Case& c : cases) EXPECT_EQ(quoteWindowsArgument(c.in), c.out) << c.in;
}

// ---- files and folders ----------------------------------------------------------------------

TEST(Win32Files, FoldersAreMadeWithTheirParentsAndTold) {
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
    std::string base =
        joinPath(temp, ("kv_files_" + std::to_string(GetCurrentProcessId())).c_str());
    std::string nested = base + "\\a/b\\c";  // both separators
    std::string error;
    ASSERT_TRUE(makeDirectories(nested.c_str(), &error)) << error;
    EXPECT_TRUE(isDirectory(nested.c_str()));
    EXPECT_TRUE(makeDirectories(nested.c_str(), &error)) << "again: " << error;
    std::string file = joinPath(nested, "frame.png");
    EXPECT_EQ(file, nested + "\\frame.png");
    EXPECT_EQ(joinPath(base + "\\", "x"), base + "\\x");
    EXPECT_EQ(joinPath("", "x"), "x");
    FILE* out = fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fclose(out);
    EXPECT_TRUE(isRegularFile(file.c_str()));
    EXPECT_FALSE(isDirectory(file.c_str()));
    EXPECT_FALSE(isRegularFile(nested.c_str()));
    EXPECT_FALSE(isRegularFile((base + "\\missing").c_str()));
    // A file in the way: not a folder afterwards, and a reason.
    EXPECT_FALSE(makeDirectories((file + "\\below").c_str(), &error));
    EXPECT_FALSE(error.empty());
    remove(file.c_str());
    for (const std::string& dir : {nested, base + "\\a\\b", base + "\\a", base})
        RemoveDirectoryA(dir.c_str());
    EXPECT_FALSE(isDirectory(base.c_str()));
}

TEST(Win32Files, StderrInATestIsNoTerminal) {
    // The Linux side runs this suite with stderr in a file.
    EXPECT_FALSE(stderrIsTerminal());
    ignoreBrokenPipes();  // nothing to do on Windows, and harmless
}

TEST(Win32Files, ExecutableDirectoryAndReadableFiles) {
    std::string self = besideThisProgram("win32_platform_tests.exe");
    std::string folder = self.substr(0, self.find_last_of("\\/"));
    EXPECT_EQ(executableDirectory(), folder);
    EXPECT_TRUE(readableFile(self.c_str()));
    EXPECT_FALSE(readableFile(folder.c_str()));  // a folder
    EXPECT_FALSE(readableFile((folder + "\\missing.bin").c_str()));
    EXPECT_FALSE(readableFile("NUL"));  // a device, never a file
}

// ---- interrupts -----------------------------------------------------------------------------

TEST(Win32Interrupts, TheFirstInterruptIsKeptAndNamed) {
    catchInterrupts();
    EXPECT_EQ(interruptSignal(), 0);
    raiseInterrupt(SIGTERM);
    raiseInterrupt(SIGINT);  // a later one does not replace it
    EXPECT_EQ(interruptSignal(), SIGTERM);
    EXPECT_EQ(signalName(SIGINT), "SIGINT");
    EXPECT_EQ(signalName(SIGTERM), "SIGTERM");
    EXPECT_EQ(signalName(77), "signal 77");
}

TEST_F(Win32Window, SetWindowSizeGivesThatClientArea) {
    open(false);
    setWindowSize(400, 300);
    int w = 0, h = 0;
    drawableSize(&w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
}

// A picture of another size than the client area (as dynamic resolution asks for when
// frames come slowly): the show draws into a surface of exactly that size, swapBuffers
// shows it whole, centred and scaled, black around it, a resize keeps it, and 0 x 0 gives
// the client area's own pixels back.
TEST_F(Win32Window, APictureOfAnotherSizeIsShownWholeAndCentred) {
    open(false);  // a 320 x 240 client area
    ASSERT_EQ(glewInit(), (unsigned)GLEW_OK) << "missing: " << glLoaderMissing();
    setPictureSize(160, 60);
    int w = 0, h = 0, sw = 0, sh = 0;
    drawableSize(&w, &h);
    screenSize(&sw, &sh);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 60);
    EXPECT_EQ(sw, 320);
    EXPECT_EQ(sh, 240);
    // Red, with a blue band along the picture's top; shown 320 x 120 from row 60 of 240.
    glViewport(0, 0, 160, 60);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 50, 160, 10);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    swapBuffers();
    // What the window was given, read from its own back buffer (the screen may show other
    // windows over it).
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    auto pixel = [](int x, int yFromTop) {
        unsigned char rgba[4] = {};
        glReadPixels(x, 239 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return std::to_string(rgba[0]) + "," + std::to_string(rgba[1]) + "," +
               std::to_string(rgba[2]);
    };
    EXPECT_EQ(pixel(160, 140), "255,0,0") << "the middle of the picture";
    EXPECT_EQ(pixel(160, 64), "0,0,255") << "the picture's top band";
    EXPECT_EQ(pixel(160, 30), "0,0,0") << "above the picture";
    EXPECT_EQ(pixel(160, 210), "0,0,0") << "below the picture";
    EXPECT_EQ(pixel(2, 140), "255,0,0") << "the picture spans the width";

    // The window made larger keeps the picture's size; the resize says so.
    PlatformEvent event = {};
    while (pollEvent(&event)) {
    }
    event = PlatformEvent{};
    setWindowSize(400, 300);
    for (int i = 0; i < 1000 && event.kind != eventResize; ++i)
        if (!pollEvent(&event)) Sleep(1);
    ASSERT_EQ(event.kind, eventResize);
    EXPECT_EQ(event.width, 160);
    EXPECT_EQ(event.height, 60);
    screenSize(&sw, &sh);
    EXPECT_EQ(sw, 400);
    EXPECT_EQ(sh, 300);
    setPictureSize(0, 0);
    drawableSize(&w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
