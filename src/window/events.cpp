// events.cpp - the events the program posts to itself, which every backend's pump gives
// before the window system's. Any thread.
#include "window/events.h"

#include "window/backend.h"

#include <deque>
#include <mutex>

static std::mutex postedMutex;
static std::deque<PlatformEvent> posted;  // postQuit / postEvent, any thread

void postQuit(int code) {
    PlatformEvent event = {};
    event.kind = eventQuit;
    event.code = code;
    postEvent(event);
}

void postEvent(const PlatformEvent& event) {
    std::lock_guard<std::mutex> lock(postedMutex);
    posted.push_back(event);
}

bool takePostedEvent(PlatformEvent* event) {
    std::lock_guard<std::mutex> lock(postedMutex);
    if (posted.empty()) return false;
    *event = posted.front();
    posted.pop_front();
    return true;
}
