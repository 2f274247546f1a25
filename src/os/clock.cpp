// clock.cpp - the tick count, from the backend's clock or from a test's source.
#include "os/clock.h"

#include "os/backend.h"

static uint32_t (*tickSource)(void* user) = nullptr;
static void* tickSourceUser = nullptr;

uint32_t tickCount() {
    if (tickSource) return tickSource(tickSourceUser);
    return nativeTickCount();
}

void setTickCountSource(uint32_t (*source)(void* user), void* user) {
    tickSource = source;
    tickSourceUser = user;
}
