// events.h - the window system's events and those the program posts to itself.
//
// Threads: pollEvent on the main thread only; postQuit and postEvent from any thread.
#pragma once

// ---- events -------------------------------------------------------------------------
enum EventKind {
    eventNone,
    eventQuit,      // the quit message; `code` is its exit status
    eventClose,     // close button / Alt+F4: the shell posts the quit message
    eventResize,    // new drawable size in width, height, in pixels (see drawableSize)
    eventActivate,  // minimised = true when the window was minimised
    eventKeyDown,   // key = virtual-key code (Escape is 27), 0..255; shift, repeat
    eventKeyUp,
    eventMouseDown,
    eventSeekTo,      // the page's seek bar: code = the show time asked for, milliseconds
    eventLoopChoice,  // the page's loop choice: code = 1 to start again at the end, 0 not
    eventOther,
};
// The virtual-key codes of the keys the show answers (Windows' own numbers): letters are
// their upper-case ASCII codes.
enum VirtualKey {
    keyEscape = 27,
    keySpace = 32,
    keyHome = 36,
    keyLeft = 37,
    keyRight = 39,
    keyF12 = 123,
};
struct PlatformEvent {
    EventKind kind;
    int width, height;
    bool minimised;
    int key;
    int code;
    bool shift;   // a Shift key was down with the key
    bool repeat;  // the keyboard's own repeat of a key held down
};
// Takes at most one waiting event; false when none is waiting. Never blocks.
bool pollEvent(PlatformEvent* event);
// Queues the quit message with an exit status (PostQuitMessage). Any thread.
void postQuit(int code);
// Queues an arbitrary event as if it came from the window system (tests). Any thread.
void postEvent(const PlatformEvent& event);
