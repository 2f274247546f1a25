// music_stream.h - the one music stream, owned here for every audio backend: its handle,
// its exact length, where playback begins, the silent device's clock, and positions that
// never go backwards and end with the stream freeing itself. Internal to src/audio.
//
// Threads: the record is guarded by the one music mutex (musicMutex), which also guards
// each backend's own state. The functions here that take a record are called with it held;
// musicPosition (any thread) and musicLengthFrames take it themselves.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/mp3_frames.h"
#include "audio/music_clock.h"

struct MusicStream {
    uint32_t handle = 0;  // 0: no stream
    uint32_t nextHandle = 1;
    bool autoFree = false;  // frees itself once played to the end
    bool playing = false;
    uint64_t totalFrames = 0;   // exact length in sample frames (gapless)
    uint64_t musicFrames = 0;   // of which the file has music (the rest: the silent clock)
    uint64_t startFrame = 0;    // where playback begins (seek)
    uint64_t playStartUs = 0;   // the silent device's clock when play began
    uint64_t lastReported = 0;  // the last frame a position said: positions never go back
    MusicClock clock;           // what frames read (musicClockFrames); restarts with play
    // The stream plays on the silent device's clock although a device is open: it has
    // nothing to decode (musicStreamCreateSilent), or its device was lost mid-show.
    bool onSilentClock = false;
    bool deviceLost = false;  // the device stopped mid-show: the silent clock for good
};

// The whole of an MP3 file and its gapless layout, as every backend reads it (the Win32 ACM
// codec and the browser decode it in one go, libmpg123 a buffer at a time from the frames
// the layout found) to play it at `rate` frames a second. false with what failed ("cannot
// be opened", "cannot be decoded") and why.
bool readMusicFile(const char* path, int rate, std::vector<uint8_t>* bytes, Mp3Layout* layout,
                   const char** what, std::string* why);

// Makes the stream a new one of `totalFrames` frames, starting at 0; returns its handle.
uint32_t openMusicStream(MusicStream* stream, uint64_t totalFrames, bool autoFree);
// No stream any more: every query about the old handle fails.
void closeMusicStream(MusicStream* stream);
// The frame a seek to `seconds` lands on, the length at most; false when `handle` is not
// the stream, it plays already, or the time is not a number of seconds from 0 up.
bool musicSeekFrame(const MusicStream& stream, uint32_t handle, double seconds, int rate,
                    uint64_t* frame);
// Playback will begin at `frame` (a seek, a pause): on the device where it has music
// there and is not lost, else on the silent device's clock.
void placeMusicStart(MusicStream* stream, uint64_t frame);
// Playback begins at startFrame, now by the silent device's clock; the music clock starts
// over at `rate` frames a second.
void beginMusicPlay(MusicStream* stream, int rate);
// Frames the silent device has played since play began.
uint64_t silentFramesPlayed(const MusicStream& stream, int rate);
// The device stopped playing (`why`, for the one line on stderr; null: it played what the
// file holds, and the stream runs on silently as musicExtendSilently asked) after `playedFrames` since
// play began: from now on the stream plays on the silent device's clock from that frame, so
// the position neither jumps nor stops, and the stream still ends at its own end.
void continueOnSilentClock(MusicStream* stream, uint64_t playedFrames, const char* why);

// The one stream and its mutex, kept here for whichever backend is built. Any thread.
std::mutex& musicMutex();  // guards the record and the backend's own state
MusicStream& musicStreamRecord();

// ---- what each audio backend provides (sdl/, win32/, web/) --------------------------------
// musicPosition and musicLengthFrames (audio/audio.h) are written here once over these.
uint64_t musicPlayedFramesLocked();  // frames the device has played since play began
// What the device itself last told of its playing since play began, without estimates
// between its updates: what the music clock is fed.
uint64_t musicDeviceFramesLocked();
void musicFreeStreamLocked();        // lets go of the stream, device side included
// The device stops playing the stream and makes ready to play it from startFrame (a pause).
void musicHaltLocked();

// The silent device's clock in microseconds: the monotonic clock, or one a test gives
// (audioUseSilentDevice). The music clock reads it too, so that a test's fake time drives
// both.
void setSilentClock(uint64_t (*clockMicros)(void* user), void* user);
uint64_t silentClockMicros();
