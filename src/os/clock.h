// clock.h - the monotonic clock. Any thread, but for setTickCountSource (main thread).
#pragma once

#include <cstdint>

// Monotonic milliseconds since an arbitrary start; wraps like a 32-bit tick count. Any thread.
uint32_t tickCount();
// The same clock in microseconds, not wrapping. Any thread.
uint64_t monotonicMicros();
// Tests: tickCount reads this source instead of the clock (null: back to the clock).
// Main thread.
void setTickCountSource(uint32_t (*source)(void* user), void* user);
