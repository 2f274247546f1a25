// window.cpp - message boxes, the window class and window, the WGL context, the display
// mode and the message pump, on Win32 itself (the picture surface drawn through it:
// window/desktop/picture_surface.cpp).
//
// Threads: the main thread only (the window procedure runs inside pollEvent's dispatch, or
// inside the Win32 calls that send messages: CreateWindowEx, ShowWindow, ...).
#include "window/window.h"

#include "window/backend.h"
#include "window/events.h"
#include "window/message_box.h"
#include "window/desktop/picture_surface.h"

#include <windows.h>

#include <cstdio>
#include <deque>

// ---- message boxes -------------------------------------------------------------------

int nativeMessageBox(const char* text, const char* caption, BoxIcon icon, BoxButtons buttons,
                     std::string* why) {
    UINT type = buttons == boxButtonsYesNo ? MB_YESNO : MB_OK;
    switch (icon) {
    case boxIconQuestion: type |= MB_ICONQUESTION; break;
    case boxIconExclamation: type |= MB_ICONEXCLAMATION; break;
    case boxIconInformation: type |= MB_ICONINFORMATION; break;
    case boxIconHand: type |= MB_ICONHAND; break;
    default: break;
    }
    int pressed = MessageBoxA(nullptr, text, caption, type);
    if (pressed == 0) {
        char reason[64];
        snprintf(reason, sizeof reason, "MessageBoxA failed, error %lu", GetLastError());
        *why = reason;
        return boxAnswerNone;
    }
    // IDOK, IDYES and IDNO are the values BoxAnswer was given.
    return pressed;
}

// ---- window and GL context -----------------------------------------------------------

static const char* const className = "OpenGL";

static struct {
    HINSTANCE instance = nullptr;
    bool classRegistered = false;
    bool modeChanged = false;  // ChangeDisplaySettings accepted the full-screen mode
    HWND window = nullptr;
    HDC deviceContext = nullptr;  // the class has CS_OWNDC: one for the window's life
    HGLRC context = nullptr;
    int colourBits = 32;
    std::string title;
    bool screenSaverOff = false;
    std::deque<PlatformEvent> fromWindow;  // what the window procedure made of the messages
} win;

static LRESULT CALLBACK windowProcedure(HWND, UINT, WPARAM, LPARAM);

bool platformInit() {
    if (win.classRegistered) return true;
    win.instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = win.instance;
    // The program carries no icon resource of its own: ask for the system's default.
    windowClass.hIcon = LoadIconA(nullptr, (LPCSTR)IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    windowClass.lpszClassName = className;
    if (!RegisterClassA(&windowClass)) {
        fprintf(stderr, "RegisterClassA failed, error %lu\n", GetLastError());
        return false;
    }
    win.classRegistered = true;
    return true;
}

void platformShutdown() {
    if (!win.classRegistered) return;
    if (!UnregisterClassA(className, win.instance))
        fprintf(stderr, "UnregisterClassA failed, error %lu\n", GetLastError());
    win.classRegistered = false;
}

bool changeDisplayMode(int width, int height, int bits) {
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = (DWORD)width;
    mode.dmPelsHeight = (DWORD)height;
    mode.dmBitsPerPel = (DWORD)bits;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    win.modeChanged = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
    return win.modeChanged;
}

void restoreDisplayMode() {
    if (win.modeChanged) ChangeDisplaySettingsA(nullptr, 0);
    win.modeChanged = false;
}

void showCursor(bool visible) { ShowCursor(visible ? TRUE : FALSE); }

// The monitor the show starts on: the one under the mouse.
static RECT startMonitor() {
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    RECT whole = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoA(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &info))
        whole = info.rcMonitor;
    return whole;
}

// Pixels per 96 of a logical inch: the program declares itself DPI-aware in its manifest,
// so Windows reports the screen's real density and scales nothing behind its back.
static double screenScale() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 96 ? dpi / 96.0 : 1.0;
}

bool createWindow(const char* title, int width, int height, int colourBits, bool fullscreen,
                  bool hidden, WindowStyle windowStyle) {
    if (!win.classRegistered || win.window) return false;
    DWORD style, exStyle;
    int x = 0, y = 0;
    RECT frame = {0, 0, width, height};
    if (fullscreen) {
        exStyle = WS_EX_APPWINDOW;
        style = WS_POPUP;
        // Without a mode change: a borderless window over the whole monitor, at the
        // desktop's own resolution.
        if (windowStyle == windowNative && !win.modeChanged) {
            const RECT monitor = startMonitor();
            x = monitor.left;
            y = monitor.top;
            frame = {0, 0, monitor.right - monitor.left, monitor.bottom - monitor.top};
        }
    } else if (windowStyle == windowNative) {
        // Resizable, with minimise and maximise boxes; width x height in logical pixels,
        // so that it is as large on a dense screen as on any other.
        exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
        style = WS_OVERLAPPEDWINDOW;
        const double scale = screenScale();
        frame = {0, 0, (LONG)(width * scale + 0.5), (LONG)(height * scale + 0.5)};
        x = y = (int)CW_USEDEFAULT;
    } else {
        // A fixed-size window with a title bar and a close button only.
        exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
        style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    }
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    win.title = title;
    win.window =
        CreateWindowExA(exStyle, className, title, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, x, y,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                        win.instance, nullptr);
    if (!win.window) {
        fprintf(stderr, "CreateWindowExA failed, error %lu\n", GetLastError());
        return false;
    }
    win.deviceContext = GetDC(win.window);
    win.colourBits = colourBits;
    pictureWindowCreated();
    if (!hidden) {
        ShowWindow(win.window, SW_SHOW);
        SetForegroundWindow(win.window);
        SetFocus(win.window);
    }
    return true;
}

void destroyWindow() {
    if (!win.window) return;
    if (win.deviceContext && !ReleaseDC(win.window, win.deviceContext))
        fprintf(stderr, "ReleaseDC failed\n");
    win.deviceContext = nullptr;
    if (!DestroyWindow(win.window))
        fprintf(stderr, "DestroyWindow failed, error %lu\n", GetLastError());
    win.window = nullptr;
    // Whatever the dying window said is of no use to anybody now.
    win.fromWindow.clear();
}

bool windowExists() { return win.window != nullptr; }

bool windowSurfaceExists() { return win.deviceContext != nullptr; }

bool createGlContext() {
    if (!win.deviceContext || win.context) return false;
    // The format the show asks for: a double-buffered RGBA window surface with a 32-bit
    // depth buffer (ChoosePixelFormat gives the nearest the driver has, usually 24 bits).
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = (BYTE)win.colourBits;
    format.cDepthBits = 32;
    format.iLayerType = PFD_MAIN_PLANE;
    int chosen = ChoosePixelFormat(win.deviceContext, &format);
    if (chosen == 0) {
        fprintf(stderr, "ChoosePixelFormat found no format (#2), error %lu\n", GetLastError());
        return false;
    }
    if (!SetPixelFormat(win.deviceContext, chosen, &format)) {
        fprintf(stderr, "SetPixelFormat refused format %d (#3), error %lu\n", chosen,
                GetLastError());
        return false;
    }
    win.context = wglCreateContext(win.deviceContext);
    if (!win.context) fprintf(stderr, "wglCreateContext failed, error %lu\n", GetLastError());
    return win.context != nullptr;
}

bool makeGlContextCurrent() {
    if (!win.deviceContext || !win.context) return false;
    if (!wglMakeCurrent(win.deviceContext, win.context)) {
        fprintf(stderr, "wglMakeCurrent failed, error %lu\n", GetLastError());
        return false;
    }
    // Vsync where the driver has it (llvmpipe under Wine has not: that is fine).
    typedef BOOL(WINAPI * SwapIntervalFn)(int);
    SwapIntervalFn swapInterval = (SwapIntervalFn)(void*)wglGetProcAddress("wglSwapIntervalEXT");
    if (swapInterval) swapInterval(1);
    return true;
}

bool releaseGlContext() {
    if (!win.context) return false;
    pictureContextReleasing();
    return wglMakeCurrent(nullptr, nullptr) != FALSE;
}

void destroyGlContext() {
    if (!win.context) return;
    if (!wglDeleteContext(win.context))
        fprintf(stderr, "wglDeleteContext failed, error %lu\n", GetLastError());
    win.context = nullptr;
    pictureContextLost();
}

bool glContextExists() { return win.context != nullptr; }

void nativeSwapBuffers() {
    if (win.deviceContext) SwapBuffers(win.deviceContext);
}

void setWindowSize(int width, int height) {
    if (!win.window) return;
    RECT frame = {0, 0, width, height};
    AdjustWindowRectEx(&frame, (DWORD)GetWindowLongA(win.window, GWL_STYLE), FALSE,
                       (DWORD)GetWindowLongA(win.window, GWL_EXSTYLE));
    SetWindowPos(win.window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void setWindowTitle(const char* title) {
    win.title = title;
    if (win.window) SetWindowTextA(win.window, title);
}

const char* windowTitle() { return win.title.c_str(); }

void disableScreenSaver() {
    win.screenSaverOff = true;
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
}

void nativeDrawableSize(int* width, int* height) {
    *width = *height = 0;
    RECT client;
    if (!win.window || !GetClientRect(win.window, &client)) return;
    *width = client.right - client.left;
    *height = client.bottom - client.top;
}

// ---- events --------------------------------------------------------------------------

static void fromWindow(EventKind kind, int width = 0, int height = 0, bool minimised = false,
                       int key = 0, bool shift = false, bool repeat = false) {
    PlatformEvent event = {};
    event.kind = kind;
    event.width = width;
    event.height = height;
    event.minimised = minimised;
    event.key = key;
    event.shift = shift;
    event.repeat = repeat;
    win.fromWindow.push_back(event);
}

static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: {
        // A picture of a fixed size keeps it, shown whole and centred by swapBuffers;
        // otherwise the show draws at the new client area (see picture_surface.h).
        // Sent inside CreateWindowEx too, before there is a window to ask.
        pictureWindowResized();
        int width = LOWORD(lParam), height = HIWORD(lParam);
        if (win.window) drawableSize(&width, &height);
        fromWindow(eventResize, width, height);
        return 0;
    }
    case WM_DPICHANGED: {
        // Moved to a screen of another density: the size Windows suggests keeps the window
        // as large to the eye; the WM_SIZE that follows re-lays out the picture.
        const RECT* suggested = (const RECT*)lParam;
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_ACTIVATE: fromWindow(eventActivate, 0, 0, HIWORD(wParam) != 0); return 0;
    case WM_CLOSE: fromWindow(eventClose); return 0;  // the shell posts the quit message
    case WM_KEYDOWN:
    case WM_KEYUP:
        // Bit 30 of lParam: the key was already down, so this is the keyboard's repeat.
        if (wParam < 256)
            fromWindow(message == WM_KEYDOWN ? eventKeyDown : eventKeyUp, 0, 0, false, (int)wParam,
                       GetKeyState(VK_SHIFT) < 0, message == WM_KEYDOWN && (lParam & (1L << 30)));
        return 0;
    case WM_SYSCOMMAND:
        // Neither the screen saver nor monitor power-saving while the show runs.
        if (win.screenSaverOff &&
            ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER))
            return 0;
        break;
    case WM_LBUTTONDOWN: fromWindow(eventMouseDown); return 0;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A desktop window has no controls of its own to keep up to date.
void tellShowState(double, double, bool) {}

bool pollEvent(PlatformEvent* event) {
    if (takePostedEvent(event)) return true;
    // Messages sent to the window outside the pump (during its creation, say) come first.
    if (!win.fromWindow.empty()) {
        *event = win.fromWindow.front();
        win.fromWindow.pop_front();
        return true;
    }
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
    *event = PlatformEvent{};
    if (message.message == WM_QUIT) {
        event->kind = eventQuit;
        event->code = (int)message.wParam;
        return true;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
    // One message per call: what the procedure made of it, or "other".
    event->kind = eventOther;
    if (!win.fromWindow.empty()) {
        *event = win.fromWindow.front();
        win.fromWindow.pop_front();
    }
    return true;
}
