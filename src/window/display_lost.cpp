// display_lost.cpp - the end of a process whose display went away, for every backend.
#include "window/window.h"

#include "os/process.h"
#include "window/backend.h"

#include <atomic>
#include <cstdio>

static void (*displayLostHandler)(void* user) = nullptr;
static void* displayLostUser = nullptr;

void setDisplayLostHandler(void (*handler)(void* user), void* user) {
    displayLostHandler = handler;
    displayLostUser = user;
}

void displayLost() {
    // Once only: a handler whose cleanup met the dead display again must not start over.
    static std::atomic<bool> once{false};
    if (!once.exchange(true)) {
        if (displayLostHandler) displayLostHandler(displayLostUser);
        else fprintf(stderr, "kordalvimmer: the display went away\n");
    }
    endProcess(1);
}
