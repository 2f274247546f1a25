// sound_server.h - a look at the sound server before SDL opens its audio, for the faults SDL
// does not survive. Internal to the SDL backend (sdl/music.cpp).
#pragma once

#include <string>

// false, with the reason in *why, when the audio driver SDL would choose is PulseAudio and
// the PulseAudio server answers but has no output to play on. SDL 2.24 and later (Debian
// 12's 2.26.5 among them) take the server's default output name for granted while SDL's
// audio starts and crash on a server without one; the show must then not start SDL's
// audio at all. true in every other case, where SDL itself copes: no PulseAudio library,
// no server, another driver asked for by SDL_AUDIODRIVER, a server with an output.
bool soundServerHasOutput(std::string* why);
