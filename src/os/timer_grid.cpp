// timer_grid.cpp - the grid of deadlines every periodic timer keeps. Any thread.
#include "os/timer.h"

uint64_t periodicDeadline(uint64_t startUs, uint64_t periodUs, uint64_t nowUs) {
    if (periodUs == 0) return nowUs;
    if (nowUs < startUs) return startUs;
    // Deadlines are start + k * period and nothing else: a late call never shifts the grid,
    // and calls that were missed entirely are skipped rather than fired in a burst.
    return startUs + ((nowUs - startUs) / periodUs + 1) * periodUs;
}
