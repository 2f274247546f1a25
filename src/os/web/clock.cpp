// clock.cpp - the page's clock. Any thread (the page has one).
#include "os/clock.h"

#include "os/backend.h"

#include <emscripten.h>

// The page's clock counts from its loading; the shell's frame-count title wants readings
// well above one second from the first, as a count from boot gives.
static const double clockOriginMs = 60000.0;

uint32_t nativeTickCount() { return (uint32_t)(uint64_t)(emscripten_get_now() + clockOriginMs); }

uint64_t monotonicMicros() { return (uint64_t)((emscripten_get_now() + clockOriginMs) * 1000.0); }
