// trace.h - the timeline alone on the virtual clock, one CSV line per tick: a tool for
// timing music and pictures to the show. Main thread only.
#pragma once

#include <cstdint>

// Runs from sample frame `startFrame` until the tick that sets finished and writes every
// timeline field after each tick to path ("-" for stdout). Returns the process exit status.
int runTimelineCsv(const char* path, uint64_t startFrame);
