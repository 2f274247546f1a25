// render.h - the show drawn offline on a virtual clock into PNG frames or a video file.
#pragma once

struct Options;

// Returns the process exit status.
int runRender(const Options& options);
