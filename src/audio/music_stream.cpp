// music_stream.cpp - the music stream's bookkeeping that does not depend on the device, and
// the one stream record with its mutex that every backend plays.
#include "audio/music_stream.h"

#include <cstdio>

#include "audio/audio.h"
#include "os/clock.h"

// Made on first use: a backend's own state holds references to them from its start.
std::mutex& musicMutex() {
    static std::mutex mutex;
    return mutex;
}

MusicStream& musicStreamRecord() {
    static MusicStream stream;
    return stream;
}

AudioSetup& audioSetupRecord() {
    static AudioSetup setup;
    return setup;
}

void forgetAudioDeviceLocked() {
    AudioSetup& setup = audioSetupRecord();
    setup.initialised = false;
    setup.opened = false;
    setup.forceSilent = false;  // a test's silent device lasts until here
}

static uint64_t (*silentClock)(void* user) = nullptr;  // null: the monotonic clock
static void* silentClockUser = nullptr;

void setSilentClock(uint64_t (*clockMicros)(void* user), void* user) {
    silentClock = clockMicros;
    silentClockUser = user;
}

uint64_t silentClockMicros() {
    return silentClock ? silentClock(silentClockUser) : monotonicMicros();
}

uint32_t openMusicStream(MusicStream* stream, uint64_t totalFrames, bool autoFree) {
    stream->totalFrames = totalFrames;
    stream->musicFrames = totalFrames;
    stream->startFrame = 0;
    stream->autoFree = autoFree;
    stream->playing = false;
    stream->lastReported = 0;
    stream->onSilentClock = false;
    stream->deviceLost = false;
    stream->handle = stream->nextHandle++;
    if (stream->nextHandle == 0) stream->nextHandle = 1;
    return stream->handle;
}

void closeMusicStream(MusicStream* stream) {
    stream->handle = 0;
    stream->playing = false;
    stream->lastReported = 0;
}

void placeMusicStart(MusicStream* stream, uint64_t frame) {
    stream->startFrame = frame < stream->totalFrames ? frame : stream->totalFrames;
    stream->onSilentClock = stream->deviceLost || stream->startFrame >= stream->musicFrames;
}

void beginMusicPlay(MusicStream* stream, int rate) {
    stream->playing = true;
    stream->lastReported = stream->startFrame;
    stream->playStartUs = silentClockMicros();
    resetMusicClock(&stream->clock, rate);
}

uint64_t silentFramesPlayed(const MusicStream& stream, int rate) {
    uint64_t now = silentClockMicros();
    uint64_t sinceUs = now > stream.playStartUs ? now - stream.playStartUs : 0;
    return framesInMicros(sinceUs, rate);
}

// One look at the device for the music clock; its reading, in frames from the start of the
// music. The music mutex is held.
static double lookAtMusicClock(MusicStream& stream) {
    const uint64_t remaining = stream.totalFrames - stream.startFrame;
    const uint64_t told = musicDeviceFramesLocked();
    return (double)stream.startFrame +
           readMusicClock(&stream.clock, told < remaining ? told : remaining, silentClockMicros());
}

double musicClockFrames(uint32_t handle) {
    std::lock_guard<std::mutex> lock(musicMutex());
    MusicStream& stream = musicStreamRecord();
    if (!handle || handle != stream.handle) return -1.0;
    if (!stream.playing) return (double)stream.startFrame;
    return lookAtMusicClock(stream);
}

void continueOnSilentClock(MusicStream* stream, uint64_t playedFrames, const char* why) {
    // From the device's last word, or from where the frames' clock had got to when that is
    // further (it runs up to a device step ahead): neither clock goes back.
    uint64_t from = playedFrames;
    if (stream->clock.started && stream->clock.reading > (double)from)
        from = (uint64_t)stream->clock.reading;
    const uint64_t remaining = stream->totalFrames - stream->startFrame;
    stream->startFrame += from < remaining ? from : remaining;
    stream->playStartUs = silentClockMicros();
    stream->onSilentClock = true;
    resetMusicClock(&stream->clock, stream->clock.rate);
    if (!why) return;
    stream->deviceLost = true;
    // The lost device is no damage of the show's data: the run's status stays what it is.
    fprintf(stderr, "kordalvimmer: the sound device %s; the show goes on silently\n", why);
    fflush(stderr);
}

bool musicExtendSilently(uint32_t handle, uint64_t totalFrames) {
    std::lock_guard<std::mutex> lock(musicMutex());
    MusicStream& stream = musicStreamRecord();
    if (!handle || handle != stream.handle || stream.playing) return false;
    if (totalFrames > stream.totalFrames) stream.totalFrames = totalFrames;
    return true;
}

uint32_t musicStreamCreateSilent(uint64_t totalFrames, bool autoFree) {
    std::lock_guard<std::mutex> lock(musicMutex());
    MusicStream& stream = musicStreamRecord();
    if (stream.handle) musicFreeStreamLocked();
    const uint32_t handle = openMusicStream(&stream, totalFrames, autoFree);
    stream.musicFrames = 0;
    stream.onSilentClock = true;
    return handle;
}

// ---- the calls every backend shares, over its own device calls ---------------------------

void audioUseSilentDevice(uint64_t (*clockMicros)(void* user), void* user) {
    std::lock_guard<std::mutex> lock(musicMutex());
    audioSetupRecord().forceSilent = true;
    setSilentClock(clockMicros, user);
}

bool audioInit(int frequency) {
    std::lock_guard<std::mutex> lock(musicMutex());
    AudioSetup& setup = audioSetupRecord();
    if (setup.initialised) return setup.opened;
    setup.rate = frequency > 0 ? frequency : showSampleRate;
    setup.initialised = true;
    setup.opened = !setup.forceSilent && openAudioDeviceLocked(setup.rate);
    return setup.opened;
}

bool audioStart() {
    {
        std::lock_guard<std::mutex> lock(musicMutex());
        if (!audioSetupRecord().initialised) return false;
    }
    startAudioDevice();
    return true;
}

bool musicSeekFrames(uint32_t handle, uint64_t frame) {
    std::lock_guard<std::mutex> lock(musicMutex());
    MusicStream& stream = musicStreamRecord();
    if (!handle || handle != stream.handle || stream.playing) return false;
    if (frame > stream.totalFrames) frame = stream.totalFrames;
    if (!placeMusicDeviceLocked(frame)) return false;
    placeMusicStart(&stream, frame);
    return true;
}

bool musicPlay(uint32_t handle) {
    std::lock_guard<std::mutex> lock(musicMutex());
    MusicStream& stream = musicStreamRecord();
    if (!handle || handle != stream.handle) return false;
    if (stream.playing) return true;
    beginMusicPlay(&stream, audioSetupRecord().rate);
    playMusicDeviceLocked();
    return true;
}

bool musicPause(uint32_t handle) {
    std::lock_guard<std::mutex> lock(musicMutex());
    MusicStream& stream = musicStreamRecord();
    if (!handle || handle != stream.handle) return false;
    if (!stream.playing) return true;
    // Where the frames' clock has got to counts too: it runs up to a device step ahead of
    // what is heard, and the paused picture must not step back from the last one shown.
    lookAtMusicClock(stream);
    uint64_t from = musicPlayedFramesLocked();  // a device found lost moves startFrame
    if (stream.clock.started && stream.clock.reading > (double)from)
        from = (uint64_t)stream.clock.reading;
    const uint64_t remaining = stream.totalFrames - stream.startFrame;
    placeMusicStart(&stream, stream.startFrame + (from < remaining ? from : remaining));
    stream.playing = false;
    musicHaltLocked();
    return true;
}

uint64_t musicPosition(uint32_t handle) {
    std::lock_guard<std::mutex> lock(musicMutex());
    MusicStream& stream = musicStreamRecord();
    if (!handle || handle != stream.handle) return musicPositionFailed;
    if (!stream.playing) return stream.startFrame;
    // The ticks' looks keep the clock in step between frames too. Then what was played: a
    // device found lost there moves startFrame to where it stopped.
    lookAtMusicClock(stream);
    uint64_t played = musicPlayedFramesLocked();
    const uint64_t remaining = stream.totalFrames - stream.startFrame;
    uint64_t frame = stream.startFrame + (played < remaining ? played : remaining);
    if (frame < stream.lastReported) frame = stream.lastReported;
    stream.lastReported = frame;
    if (frame >= stream.totalFrames && stream.autoFree) {
        // Played to the end: the stream frees itself, and with it every later query fails.
        musicFreeStreamLocked();
        return musicPositionFailed;
    }
    return frame;
}

bool musicLengthFrames(uint32_t handle, uint64_t* frames) {
    std::lock_guard<std::mutex> lock(musicMutex());
    const MusicStream& stream = musicStreamRecord();
    if (!handle || handle != stream.handle) return false;
    *frames = stream.totalFrames;
    return true;
}

static bool readWholeFile(const char* path, std::vector<uint8_t>* bytes) {
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    bool ok = fseek(file, 0, SEEK_END) == 0;
    long size = ok ? ftell(file) : -1;
    ok = ok && size >= 0 && fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes->resize((size_t)size);
        ok = fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    }
    fclose(file);
    return ok;
}

bool readMusicFile(const char* path, int rate, std::vector<uint8_t>* bytes, Mp3Layout* layout,
                   const char** what, std::string* why) {
    *what = "cannot be decoded";
    if (!readWholeFile(path, bytes)) {
        *what = "cannot be opened";
        *why = "it cannot be read";
        return false;
    }
    const char* reason = "";
    if (!readMp3Layout(bytes->data(), bytes->size(), layout, &reason)) {
        *why = reason;
        return false;
    }
    if (layout->sampleRate != rate) {
        *why = "it is sampled at " + std::to_string(layout->sampleRate) + " Hz, the device plays " +
               std::to_string(rate) + " Hz";
        return false;
    }
    return true;
}
