// platform.h - everything the show needs from the operating system, behind one header.
//
// Nothing above src/platform includes SDL or mpg123, or calls the OS itself. The window,
// the GL context and the off-screen target, the message boxes, the event pump, the clock,
// the console, files and folders, the search path, child processes and signals, the 20 ms
// timer thread and the music stream live here; the backends (SDL2 + libmpg123 and POSIX;
// Win32 with waveOut and the ACM MP3 codec; a silent clock-driven audio device shared by
// both) never leak through this surface. GL itself comes to the code above through
// platform/gl.h.
//
// Threads: everything is main-thread only, except where a function says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "platform/sample_rate.h"

// ---- console ------------------------------------------------------------------------
// The process console: stdout, flushed after every call so lines interleave sanely with
// the timer thread and with test harnesses reading a pipe. Any thread.
void consolePrintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// --quiet: consolePrintf prints nothing from now on. Any thread.
void setConsoleQuiet(bool quiet);

// ---- clock --------------------------------------------------------------------------
// Monotonic milliseconds since an arbitrary start; wraps like a 32-bit tick count. Any thread.
uint32_t tickCount();
// The same clock in microseconds, not wrapping. Any thread.
uint64_t monotonicMicros();
// Tests: tickCount reads this source instead of the clock (null: back to the clock).
void setTickCountSource(uint32_t (*source)(void* user), void* user);

// ---- files and folders ----------------------------------------------------------------
// Where "data.avfs" and "music.mp3" are read from: the working directory unless a data
// directory was set (command line --data).
void setDataDirectory(const char* directory);
std::string dataPath(const char* fileName);
bool isDirectory(const char* path);
bool isRegularFile(const char* path);
// The folder and any missing parents; false with the reason in *error when `path` is not
// a folder afterwards.
bool makeDirectories(const char* path, std::string* error);
// `name` joined to `folder` with the system's separator.
std::string joinPath(const std::string& folder, const char* name);
// The folder that holds the running executable, absolute, or "" when the system cannot
// tell. Where an installed copy finds its data relative to itself.
std::string executableDirectory();
// True when `path` names a regular file that can be opened for reading.
bool readableFile(const char* path);
// Puts the file `from` in the place of `to` in one step, replacing a file already there;
// false with the reason in *error.
bool replaceFile(const char* from, const char* to, std::string* error);

// ---- environment ----------------------------------------------------------------------
// The full path of a program found on the search path, or "" when it is not there.
std::string findProgram(const char* name);

// ---- terminal -------------------------------------------------------------------------
// Whether stderr is a terminal (progress lines then rewrite themselves in place).
bool stderrIsTerminal();
// Called first thing by the program. A Windows GUI program, started from a console, has
// no standard output of its own: stdout and stderr that lead nowhere are then sent to the
// console it was started from (output already redirected to a file or pipe stays there).
// Nothing to do elsewhere.
void attachParentConsole();

// Whether work may go to threads beside the main thread: everywhere but in a web page,
// which runs on one thread only. Any thread.
bool workerThreadsAllowed();

// ---- signals --------------------------------------------------------------------------
// A child that stops reading shows as a failed write instead of ending the process.
void ignoreBrokenPipes();
// A write past the process's file-size limit fails (EFBIG) instead of ending the process.
void ignoreFileSizeLimitSignal();
// From now on SIGINT and SIGTERM (Ctrl+C, kill) do not end the process: they are noted for
// interruptSignal, so that a long job stops where it can leave its output whole.
void catchInterrupts();
// The signal that asked the process to stop (SIGINT 2, SIGTERM 15), or 0. Any thread.
int interruptSignal();
// Notes an interrupt as if that signal had come (the window's close button, tests).
void raiseInterrupt(int signal);
// "SIGINT", "SIGTERM", ... for a signal number.
std::string signalName(int signal);
// Flushes stdout and stderr and ends the process at once with `status`: no exit handlers,
// no destructors (after a lost display some of them would talk to the dead server).
[[noreturn]] void endProcess(int status);

// ---- a display that goes away -------------------------------------------------------------
// When the connection to the display breaks for good (the X server ended or was killed),
// `handler(user)` runs on the thread that met the break, which is the main thread (it makes
// every window call), and the process then ends with status 1 (endProcess). The handler may
// make no window or GL call: it stops what must be stopped (music, timer, an encoder) and
// says in one line what happened. Null: the process still ends with 1, with our own line.
// Windows has no such break: the handler is kept and never called.
void setDisplayLostHandler(void (*handler)(void* user), void* user);

// ---- processes ------------------------------------------------------------------------
// A program started with its standard input fed by the caller; its output goes where the
// caller's goes. It runs in a process group of its own, so Ctrl+C at the terminal reaches
// only the caller, which decides how the child ends. Main thread only.
struct ChildProcess;
// argv[0] is the program's path. Null with the reason in *error when it cannot start.
ChildProcess* startProcessWithInput(const std::vector<std::string>& argv, std::string* error);
// false when the child no longer takes input.
bool writeToProcess(ChildProcess* child, const void* bytes, size_t size);
// Closes the input, waits for the child and frees the handle: its exit status (0 for
// success; a child ended by a signal counts as a failure, 128 + the signal). When it
// failed, *failure (if given) says how in words: "exited with status 1", "was ended by
// SIGKILL".
int finishProcess(ChildProcess* child, std::string* failure = nullptr);

// ---- message boxes --------------------------------------------------------------------
enum BoxIcon { boxIconNone, boxIconQuestion, boxIconExclamation, boxIconInformation, boxIconHand };
enum BoxButtons { boxButtonsOk, boxButtonsYesNo };
enum BoxAnswer { boxAnswerNone = 0, boxAnswerOk = 1, boxAnswerYes = 6, boxAnswerNo = 7 };

// A modal box; returns the button pressed, or boxAnswerNone when no box could be shown
// (no display). The text and caption are shown exactly as given (also on stderr).
int showMessageBox(const char* text, const char* caption, BoxIcon icon, BoxButtons buttons);
// Answers a future box whose text equals `text` without showing it (tests, --windowed).
void presetMessageBoxAnswer(const char* text, int answer);
// Makes every box return at once without blocking (headless runs): boxes that have no
// preset answer return boxAnswerNone after printing their text on stderr.
void setMessageBoxesSilent(bool silent);

// ---- window and GL context -----------------------------------------------------------
// The steps mirror the order a native window is built in, so that the shell can report
// each failure with its own text and release what was made before it.
bool platformInit();  // video subsystem ("window class")
void platformShutdown();
bool changeDisplayMode(int width, int height, int bits);  // full-screen mode available?
void restoreDisplayMode();
void showCursor(bool visible);
// How a window is made. Classic: a fixed window whose client area is width x height, and
// full screen in the display mode changeDisplayMode accepted (the window then takes the
// size of the mode it gets). Native: a resizable, HiDPI-aware window of width x height
// points, and full screen as a borderless window over the whole monitor the show starts
// on (the one under the mouse), at the desktop's resolution, with no mode change.
enum WindowStyle { windowClassic, windowNative };
// Hidden windows never appear on screen (offline rendering). The GL pixel format (double
// buffer, RGBA 8888, depth 24+) is fixed here.
bool createWindow(const char* title, int width, int height, int colourBits, bool fullscreen,
                  bool hidden, WindowStyle style = windowClassic);
void destroyWindow();
bool windowExists();
bool windowSurfaceExists();  // the window has a native surface to draw on
bool createGlContext();      // compatibility profile, or ES 3.0 with glLayerUseEs(true)
bool makeGlContextCurrent();
bool releaseGlContext();  // no context current any more; false when that failed
void destroyGlContext();
bool glContextExists();
// The GL the show calls is carried out by the driver itself (false, the default) or by the
// GLES 3 layer over an ES 3.0 context (true; always so in the web build). Chosen before
// createGlContext.
void glLayerUseEs(bool es);
bool glLayerEs();
void swapBuffers();
// What a window manager does when the user drags the window's edge (tests).
void setWindowSize(int width, int height);
void setWindowTitle(const char* title);
const char* windowTitle();
void disableScreenSaver();
// The size, in pixels, the show draws at. 0 x 0 (the start): the window's drawable pixels
// themselves (HiDPI: pixels, not points). Any other size: a surface of exactly that size,
// which swapBuffers shows whole, centred and scaled with its aspect, black around it (the
// classic picture on a screen of another size; a smaller picture when frames come slowly).
// Needs the GL context for a size other than the drawable's; without framebuffer objects
// the show draws at the drawable's size after all.
void setPictureSize(int width, int height);
// The surface the show draws into, in pixels (see setPictureSize); screenSize is the
// window's drawable in pixels, which the picture is shown on.
void drawableSize(int* width, int* height);
void screenSize(int* width, int* height);

// ---- off-screen target ----------------------------------------------------------------
// A width x height colour and depth surface that stands in for the window in every later
// drawing call (the offline renderer). Needs the GL context; false with a one-line reason
// when the driver cannot make it. Gone with destroyOffscreenTarget or the context.
bool createOffscreenTarget(int width, int height, const char** reason);
void destroyOffscreenTarget();

// ---- events -------------------------------------------------------------------------
enum EventKind {
    eventNone,
    eventQuit,      // the quit message; `code` is its exit status
    eventClose,     // close button / Alt+F4: the shell posts the quit message
    eventResize,    // new drawable size in width, height, in pixels (see drawableSize)
    eventActivate,  // minimised = true when the window was minimised
    eventKeyDown,   // key = virtual-key code (Escape is 27), 0..255
    eventKeyUp,
    eventMouseDown,
    eventOther,
};
struct PlatformEvent {
    EventKind kind;
    int width, height;
    bool minimised;
    int key;
    int code;
};
// Takes at most one waiting event; false when none is waiting. Never blocks.
bool pollEvent(PlatformEvent* event);
// Queues the quit message with an exit status (PostQuitMessage).
void postQuit(int code);
// Queues an arbitrary event as if it came from the window system (tests).
void postEvent(const PlatformEvent& event);

// ---- periodic timer ------------------------------------------------------------------
// A thread that calls `callback(user)` every periodMs milliseconds on absolute deadlines
// (late calls do not shift the grid). Calls are strictly serial. stopPeriodicTimer waits
// until a running call has returned; no call starts after it returns.
struct PeriodicTimer;
PeriodicTimer* startPeriodicTimer(uint32_t periodMs, void (*callback)(void* user), void* user);
void stopPeriodicTimer(PeriodicTimer* timer);
// The grid the timer keeps: the first deadline start + k * period strictly after now.
uint64_t periodicDeadline(uint64_t startUs, uint64_t periodUs, uint64_t nowUs);

// ---- music ---------------------------------------------------------------------------
// An audio device at showSampleRate (44100 Hz), stereo, 16-bit, and one MP3 stream on it. The
// position is the number of bytes actually played (4 per sample frame), device latency accounted.
// When no audio device can be opened the stream plays silently on the monotonic clock, so
// positions still advance in real time; a line on stderr says so. A device that stops
// playing mid-show (removed, its server gone: no progress for a quarter of a second while
// the music plays) hands the stream to that clock from the frame it reached, with one line
// on stderr; the stream still ends, and frees itself, at its own end. Positions may be read
// from any thread.
static const uint64_t musicPositionFailed = ~0ull;  // the stream is gone or never existed

bool audioInit(int frequency);  // false: no device; the silent device takes over
// Tests (sokol's dummy backend): the next audioInit opens no device and the silent device
// reads this clock in microseconds (null: the monotonic clock).
void audioUseSilentDevice(uint64_t (*clockMicros)(void* user), void* user);
// 0 on failure, with a console line and the reason in *reason (when given).
uint32_t musicStreamCreate(const char* path, bool autoFree, std::string* reason = nullptr);
// A stream of totalFrames sample frames with nothing to play: it runs on the silent
// device's clock, so that a show whose music cannot be played still runs in time.
uint32_t musicStreamCreateSilent(uint64_t totalFrames, bool autoFree);
bool musicSeekSeconds(uint32_t stream, double seconds);  // before musicPlay
// Before musicPlay: the stream lasts totalFrames sample frames when the music is shorter,
// the part past the music's end played on the silent device's clock.
bool musicExtendSilently(uint32_t stream, uint64_t totalFrames);
bool audioStart();
bool musicPlay(uint32_t stream);
uint64_t musicPosition(uint32_t stream);  // any thread
// The steady music clock that real-time frames are drawn at, in sample frames from the
// start of the music (with a fraction): the played position, smoothed between the device's
// position updates with the monotonic clock, never running backwards (music_clock.h).
// musicPosition stays what the ticks read. -1 when `stream` is not the stream. Any thread.
double musicClockFrames(uint32_t stream);
bool musicLengthBytes(uint32_t stream, uint64_t* bytes);
void audioStop();
// Tests: the open device stops taking music from now on, as one pulled out would.
void audioStallDevice();
