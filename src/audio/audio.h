// audio.h - the audio device and the one music stream on it.
//
// Backends: SDL2 with libmpg123 (audio/sdl/) on Linux, waveOut with the ACM MP3 codec
// (audio/win32/) on Windows, Web Audio (audio/web/) in the browser; each falls back to the
// silent, clock-driven device that audio/music_stream.cpp keeps for all of them.
//
// Threads: main thread only, except where a function says otherwise.
#pragma once

#include <cstdint>
#include <string>

#include "audio/sample_rate.h"

// ---- music ---------------------------------------------------------------------------
// An audio device at showSampleRate (44100 Hz), stereo, 16-bit, and one MP3 stream on it. The
// position is the number of sample frames actually played, device latency accounted.
// When no audio device can be opened the stream plays silently on the monotonic clock, so
// positions still advance in real time; a line on stderr says so. A device that stops
// playing mid-show (removed, its server gone: no progress for a quarter of a second while
// the music plays) hands the stream to that clock from the frame it reached, with one line
// on stderr; the stream still ends, and frees itself, at its own end. Positions may be read
// from any thread.
static const uint64_t musicPositionFailed = ~0ull;  // the stream is gone or never existed

bool audioInit(int frequency);  // false: no device; the silent device takes over
// Tests (sokol's dummy backend): audioInit opens no device until the next audioStop, and the
// silent device reads this clock in microseconds (null: the monotonic clock) until it is
// set again (setSilentClock).
void audioUseSilentDevice(uint64_t (*clockMicros)(void* user), void* user);
// 0 on failure, with a console line and the reason in *reason (when given).
uint32_t musicStreamCreate(const char* path, bool autoFree, std::string* reason = nullptr);
// A stream of totalFrames sample frames with nothing to play: it runs on the silent
// device's clock, so that a show whose music cannot be played still runs in time.
uint32_t musicStreamCreateSilent(uint64_t totalFrames, bool autoFree);
// Before musicPlay, or while paused: playback (re)starts there.
bool musicSeekSeconds(uint32_t stream, double seconds);
// Before musicPlay: the stream lasts totalFrames sample frames when the music is shorter,
// the part past the music's end played on the silent device's clock.
bool musicExtendSilently(uint32_t stream, uint64_t totalFrames);
bool audioStart();
bool musicPlay(uint32_t stream);
// Stops playing where the music is heard (or where musicClockFrames had got to, if that
// is further: neither goes back); positions and the clock then read that frame until
// musicPlay goes on from it. true when the stream is there (a stream that is not playing
// stays as it is).
bool musicPause(uint32_t stream);
uint64_t musicPosition(uint32_t stream);  // any thread
// The steady music clock that real-time frames are drawn at, in sample frames from the
// start of the music (with a fraction): the played position, smoothed between the device's
// position updates with the monotonic clock, never running backwards (music_clock.h).
// musicPosition stays what the ticks read. -1 when `stream` is not the stream. Any thread.
double musicClockFrames(uint32_t stream);
bool musicLengthFrames(uint32_t stream, uint64_t* frames);
void audioStop();
// Tests: the open device stops taking music from now on, as one pulled out would.
void audioStallDevice();
