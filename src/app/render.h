// render.h - the show drawn offline on the virtual clock into PNG frames or a video file
// (see offline.h for the clock and the frame, render_output.h for where frames go).
// Main thread only.
#pragma once

struct Settings;

// Returns the process exit status.
int runRender(const Settings& settings);
