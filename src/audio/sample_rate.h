// sample_rate.h - the one sample rate of the show: the music, the audio device, the
// timeline's positions and the virtual clock all count sample frames at this rate.
#pragma once

static const int showSampleRate = 44100;  // sample frames a second
