// backend.h - what each window backend (sdl/, win32/, web/) provides to the room's shared
// part, and what that part gives back to it. Internal to src/window.
#pragma once

#include <string>

// Of window/events.h and window/message_box.h, which the backends include themselves.
struct PlatformEvent;
enum BoxIcon : int;
enum BoxButtons : int;

// Shows a modal box and returns the button pressed; boxAnswerNone with a reason in `why`
// when no box can be shown. Main thread.
int nativeMessageBox(const char* text, const char* caption, BoxIcon icon, BoxButtons buttons,
                     std::string* why);

// ---- what the shared part gives the backends -----------------------------------------------
// Takes the oldest event queued by postQuit or postEvent; false when none waits. The pumps
// give these before anything from the window system. Main thread.
bool takePostedEvent(PlatformEvent* event);
// The display connection broke: runs the handler set by setDisplayLostHandler (or says so
// itself when none is set) and ends the process with status 1.
[[noreturn]] void displayLost();
