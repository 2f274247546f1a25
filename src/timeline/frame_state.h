// frame_state.h - the values a frame is drawn with: the last tick's state, with every value
// that changes smoothly carried on to the frame's own show time.
//
// The tick moves the clocks and levels one step each 20 ms, so a frame that drew the tick's
// values would hold 50 poses a second whatever the display does. Here the step the next
// tick will take is worked out by running that tick on a copy, at the position it will
// read, and the frame gets the part of it that its time has covered: the keyframe time of
// the 3DS scenes (wrapping at the model's frame count, never back), filmClock (the flag,
// clouds, credits, greetings, star and scratches), blobClock, and the fade and overlay
// levels with the flash. A value the next tick changes by anything but its own step (a
// rule's reset, the flash, a fade the rules hold) keeps the tick's value until that tick
// comes: scene, phase, cuts, camera switches, the flash trigger, the end and the grain
// stay on the 20 ms grid exactly.
//
// Threads: plain functions over records the caller owns. No GL.
#pragma once

#include "timeline/timeline.h"

// `ticked` (a snapshot, or the virtual clock's own state) at `showFrames`, the frame's show
// time in sample frames from the start of the music, on the clock of ticked.tickFrames.
// Times before the tick draw its values; times a tick or more past it draw the next
// tick's.
void stateAtShowTime(const TimelineState& ticked, double showFrames, TimelineState* frame);
