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
// Queues the quit message with an exit status (PostQuitMessage). Any thread.
void postQuit(int code);
// Queues an arbitrary event as if it came from the window system (tests). Any thread.
void postEvent(const PlatformEvent& event);
