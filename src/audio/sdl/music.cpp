// music.cpp - the audio device and the one music stream: SDL2 audio fed by libmpg123, or a
// silent device that plays the stream on a clock when no audio device opens.
//
// Threads: musicPosition may be called from any thread (the timer thread reads it every
// tick); the SDL audio callback runs on SDL's audio thread; everything else is main thread.
// One mutex guards the stream record; the callback holds it while it decodes one buffer.
#include "audio/audio.h"
#include "os/clock.h"
#include "os/console.h"

#include <SDL.h>

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "audio/music_stream.h"
#include "audio/music_watch.h"
#include "audio/sdl/mp3_decoder.h"
#include "audio/sdl/sound_server.h"

static struct {
    std::mutex& mutex = musicMutex();  // the one stream's (music_stream.cpp)
    int rate = showSampleRate;  // sample frames a second
    bool initialised = false;
    SDL_AudioDeviceID device = 0;     // 0: the silent device plays the stream
    uint32_t deviceBufferFrames = 0;  // frames the device holds before they are heard
    bool forceSilent = false;         // tests: no device, whatever there is

    // The stream (one at a time). Frames count sample frames of 4 bytes.
    MusicStream& stream = musicStreamRecord();
    mpg123_handle* decoder = nullptr;  // real device only, while frames remain
    // Real device (audio thread writes, under the mutex):
    uint64_t handedFrames = 0;  // frames given to the device since play began
    uint64_t lastCallbackUs = 0;
    bool decoderDone = false;
    DeviceWatch watch;  // the device's progress while the music plays
} music;

void audioUseSilentDevice(uint64_t (*clockMicros)(void* user), void* user) {
    std::lock_guard<std::mutex> lock(music.mutex);
    music.forceSilent = true;
    setSilentClock(clockMicros, user);
}

void musicFreeStreamLocked() {
    if (music.decoder) {
        closeMusicDecoder(music.decoder);
        music.decoder = nullptr;
    }
    closeMusicStream(&music.stream);
    music.handedFrames = 0;
    music.decoderDone = false;
}

// SDL's audio thread: the next buffer of decoded PCM, or silence.
static void fillAudio(void*, Uint8* out, int length) {
    std::lock_guard<std::mutex> lock(music.mutex);
    int filled = 0;
    if (music.stream.handle && music.stream.playing && music.decoder && !music.decoderDone &&
        !music.stream.onSilentClock) {
        bool done = false;
        filled = (int)decodeMusic(music.decoder, out, (size_t)length, &done);
        // At a damaged tail the music stops where it breaks, the rest of the stream runs on
        // the silent clock (musicPlayedFramesLocked).
        if (done) music.decoderDone = true;
        filled -= filled % 4;
        music.handedFrames += (uint64_t)filled / 4;
    }
    if (filled < length) memset(out + filled, 0, (size_t)(length - filled));
    // Only buffers that carry music restart the latency estimate: once the decoder is done,
    // the time since the last real hand-over is what drains the device.
    if (filled > 0) music.lastCallbackUs = monotonicMicros();
}

// Said on stderr as well as on the console: the show plays on, without its sound.
static void noAudioDevice(const char* why) {
    consolePrintf("No audio device (%s): the music plays silently.\n", why);
    fprintf(stderr, "kordalvimmer: no audio device (%s): the music plays silently\n", why);
}

bool audioInit(int frequency) {
    std::lock_guard<std::mutex> lock(music.mutex);
    if (music.initialised) return music.device != 0;
    music.rate = frequency > 0 ? frequency : showSampleRate;
    music.initialised = true;
    if (music.forceSilent) return false;
    std::string why;
    if (!soundServerHasOutput(&why)) {
        noAudioDevice(why.c_str());
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        noAudioDevice(SDL_GetError());
        return false;
    }
    SDL_AudioSpec want = {}, have = {};
    want.freq = music.rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = fillAudio;
    // No changes allowed: SDL converts whatever the hardware wants to this format.
    music.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!music.device) {
        noAudioDevice(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    music.deviceBufferFrames = have.samples;
    return true;
}

uint32_t musicStreamCreate(const char* path, bool autoFree, std::string* reason) {
    std::lock_guard<std::mutex> lock(music.mutex);
    if (music.stream.handle) musicFreeStreamLocked();
    auto fail = [&](const char* what, const char* why) {
        consolePrintf("Music file %s %s: %s\n", path, what, why);
        if (reason) *reason = std::string(what) + ": " + why;
        return 0u;
    };
    // Read and checked as the other backends read it: the frames, at the device's rate.
    std::vector<uint8_t> bytes;
    Mp3Layout layout;
    const char* what = "";
    std::string why;
    if (!readMusicFile(path, music.rate, &bytes, &layout, &what, &why))
        return fail(what, why.c_str());
    uint64_t length = 0;
    mpg123_handle* decoder = openMusicDecoder(std::move(bytes), layout, music.rate, &length, &why);
    if (!decoder) return fail("cannot be decoded", why.c_str());
    music.decoder = decoder;
    return openMusicStream(&music.stream, length, autoFree);
}

// The decoder made ready to give the music from `frame` on; false when it cannot seek.
static bool placeDecoderLocked(uint64_t frame) {
    music.handedFrames = 0;
    // Past the music: the silent clock plays the rest.
    music.decoderDone = frame >= music.stream.musicFrames;
    if (music.decoderDone || !music.decoder) return true;
    return seekMusicDecoder(music.decoder, frame);
}

bool musicSeekSeconds(uint32_t stream, double seconds) {
    std::lock_guard<std::mutex> lock(music.mutex);
    uint64_t frame = 0;
    if (!musicSeekFrame(music.stream, stream, seconds, music.rate, &frame)) return false;
    if (!placeDecoderLocked(frame)) return false;
    placeMusicStart(&music.stream, frame);
    return true;
}

// The callback hands over silence from now on (it plays only a playing stream); what the
// device already holds, a buffer at most, still sounds.
void musicHaltLocked() {
    if (!placeDecoderLocked(music.stream.startFrame)) music.decoderDone = true;
}

bool audioStart() {
    SDL_AudioDeviceID device;
    {
        std::lock_guard<std::mutex> lock(music.mutex);
        if (!music.initialised) return false;
        device = music.device;
    }
    // SDL takes the device lock, which it also holds around the callback that takes the
    // mutex: a running device and this call would wait on each other if the mutex were held.
    if (device) SDL_PauseAudioDevice(device, 0);
    return true;
}

bool musicPlay(uint32_t stream) {
    std::lock_guard<std::mutex> lock(music.mutex);
    if (!stream || stream != music.stream.handle) return false;
    if (music.stream.playing) return true;
    beginMusicPlay(&music.stream, music.rate);
    music.handedFrames = 0;
    startDeviceWatch(&music.watch, monotonicMicros());
    if (!music.device && music.decoder) {
        // The silent device needs only the length, which is known: let the file go.
        closeMusicDecoder(music.decoder);
        music.decoder = nullptr;
    }
    return true;
}

// What the device has played, as the callbacks tell it: see musicPlayedFramesLocked.
static uint64_t heardFramesLocked(uint64_t now) {
    if (music.handedFrames == 0) return 0;
    uint64_t sinceUs = now - music.lastCallbackUs;
    uint64_t heard = music.handedFrames > music.deviceBufferFrames
                         ? music.handedFrames - music.deviceBufferFrames
                         : 0;
    uint64_t played = heard + sinceUs * (uint64_t)music.rate / 1000000u;
    if (played > music.handedFrames) played = music.handedFrames;
    return played;
}

// Frames heard since play began: on a device, what was handed over less what still sits in
// its buffer, plus the time since the last hand-over; on the silent device, the clock.
uint64_t musicPlayedFramesLocked() {
    if (!music.device || music.stream.onSilentClock)
        return silentFramesPlayed(music.stream, music.rate);
    const uint64_t now = monotonicMicros();
    // SDL notes a device it lost (removed, its server gone) and may go on calling back as if
    // it played; a device that simply stops calling back shows as no progress.
    const bool removed = SDL_GetAudioDeviceStatus(music.device) == SDL_AUDIO_STOPPED;
    const bool stalled = deviceStalled(&music.watch, music.handedFrames, now);
    const uint64_t heard = heardFramesLocked(now);
    if (!music.decoderDone && (removed || stalled)) {
        continueOnSilentClock(&music.stream, heard,
                              removed ? "was lost" : "stopped taking the music");
        return 0;
    }
    // Everything the decoder gave is heard: the rest of the stream, if any (a damaged tail,
    // musicExtendSilently), runs on the silent clock; at the stream's end that is nothing.
    if (music.decoderDone && heard >= music.handedFrames) {
        continueOnSilentClock(&music.stream, heard, nullptr);
        return 0;
    }
    return heard;
}

// As of the last callback: what was handed over less what still sits in the device's
// buffer, in steps of a buffer. Once the decoder is done and the buffer has had the time
// to drain, all of it. Only looks: a lost device is found by musicPlayedFramesLocked.
uint64_t musicDeviceFramesLocked() {
    if (!music.device || music.stream.onSilentClock)
        return silentFramesPlayed(music.stream, music.rate);
    if (music.decoderDone) {
        const uint64_t played = heardFramesLocked(monotonicMicros());
        if (played >= music.handedFrames) return played;
    }
    return music.handedFrames > music.deviceBufferFrames
               ? music.handedFrames - music.deviceBufferFrames
               : 0;
}

// ---- what music_stream.cpp asks of this backend ---------------------------------------------

void audioStop() {
    SDL_AudioDeviceID device;
    {
        std::lock_guard<std::mutex> lock(music.mutex);
        device = music.device;
        music.device = 0;
    }
    // Closing waits for a running callback, which takes the mutex: not while holding it.
    if (device) {
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::lock_guard<std::mutex> lock(music.mutex);
    musicFreeStreamLocked();
    music.initialised = false;
    music.forceSilent = false;  // a test's silent device lasts until here
}

void audioStallDevice() {
    SDL_AudioDeviceID device;
    {
        std::lock_guard<std::mutex> lock(music.mutex);
        device = music.device;
    }
    // A paused device calls back no more, as one pulled out does (see audioStart on locks).
    if (device) SDL_PauseAudioDevice(device, 1);
}
