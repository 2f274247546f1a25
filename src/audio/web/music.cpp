// music.cpp - the one music stream in a web page: the MP3 decoded by the browser
// (decodeAudioData), cut to the gapless length the encoder declared (mp3_frames, as on
// Windows), and played through Web Audio; or the silent device on the page's clock when
// the page may not play sound (no click on the gate, the ?at= and ?trace= hooks).
//
// The position is the audio context's own output clock (getOutputTimestamp where the
// browser has it): steady, and made never to go backwards by the music clock. A context
// that does not run (no output device: Firefox then keeps it suspended at time 0; an
// autoplay policy; a device gone mid-show) is a lost device, as on the desktop: once its
// clock has not moved for a quarter of a second, the stream goes on on the silent clock
// from the frame reached, and the page says so. The decoded music is kept: a context that
// runs again (the device back) has the music join in where the silent clock has got to.
// No threads: everything runs on the page's one thread; the mutex is there for the shared
// stream record's contract.
#include "audio/audio.h"
#include "os/clock.h"
#include "os/console.h"

#include <emscripten.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "audio/mp3_frames.h"
#include "audio/music_stream.h"
#include "audio/music_watch.h"

static struct {
    std::mutex& mutex = musicMutex();  // the one stream's (music_stream.cpp)
    int rate = 44100;  // sample frames a second
    bool initialised = false;
    bool device = false;       // the page may play sound: Web Audio plays the stream
    bool forceSilent = false;  // tests: no device, whatever there is
    MusicStream& stream = musicStreamRecord();
    bool decoded = false;      // the browser holds the decoded music
    DeviceWatch watch;         // the audio context's own clock while the music plays
    uint64_t heard = 0;        // frames heard since play began, as last told
    double lostAt = -1;        // the context's clock when its sound was lost; -1: not lost
} music;

// The audio context made when the gate was clicked (the page's script), or none.
EM_JS(int, kvAudioAvailable, (int rate), { return Module.kvAudioAvailable(rate) ? 1 : 0; });

// Decodes the file's bytes and keeps the samples from `skip` on, `length` frames of them;
// the number of frames it could keep, or -1 when the browser cannot decode the file.
EM_ASYNC_JS(double, kvDecodeMusic, (const unsigned char* bytes, int size, double skip,
                                    double length),
            { return await Module.kvDecodeMusic(HEAPU8.slice(bytes, bytes + size), skip, length); });

EM_JS(void, kvPlayMusic, (double fromFrame, int rate),
      { Module.kvPlayMusic(fromFrame, rate); });
EM_JS(double, kvMusicFramesPlayed, (int rate), { return Module.kvMusicFramesPlayed(rate); });
// Stops the music; `keep`: the decoded music stays for the sound to join in again.
EM_JS(void, kvStopMusic, (bool keep), { Module.kvStopMusic(keep); });
// The audio context's clock in frames, whether or not the music has begun: what tells a
// running context from a stopped one. -1 when it is gone (closed).
EM_JS(double, kvAudioClockFrames, (int rate), { return Module.kvAudioClockFrames(rate); });
// The page's quiet word that the show plays without sound (false), taken back (true).
EM_JS(void, kvSoundPlays, (bool plays), { Module.kvSoundPlays(plays); });
// The frame the show's music has reached, for the page's tests.
EM_JS(void, kvMusicReached, (double frame), { Module.kvMusicFrame = frame; });

void audioUseSilentDevice(uint64_t (*clockMicros)(void* user), void* user) {
    std::lock_guard<std::mutex> lock(music.mutex);
    music.forceSilent = true;
    setSilentClock(clockMicros, user);
}

void musicFreeStreamLocked() {
    if (music.decoded) kvStopMusic(false);
    music.decoded = false;
    music.lostAt = -1;
    closeMusicStream(&music.stream);
}

bool audioInit(int frequency) {
    std::lock_guard<std::mutex> lock(music.mutex);
    if (music.initialised) return music.device;
    music.rate = frequency > 0 ? frequency : 44100;
    music.initialised = true;
    music.device = !music.forceSilent && kvAudioAvailable(music.rate);
    if (!music.device) consolePrintf("No sound in this page: the music plays silently.\n");
    // The offline render and the trace have no sound to miss.
    if (!music.device && !music.forceSilent) kvSoundPlays(false);
    return music.device;
}

uint32_t musicStreamCreate(const char* path, bool autoFree, std::string* reason) {
    std::lock_guard<std::mutex> lock(music.mutex);
    if (music.stream.handle) musicFreeStreamLocked();
    auto fail = [&](const char* what, const std::string& why) {
        consolePrintf("Music file %s %s: %s\n", path, what, why.c_str());
        if (reason) *reason = std::string(what) + ": " + why;
        return 0u;
    };
    std::vector<uint8_t> file;
    Mp3Layout layout;
    const char* what = "";
    std::string why;
    if (!readMusicFile(path, music.rate, &file, &layout, &what, &why)) return fail(what, why);
    // The silent device needs only the length, which the layout tells exactly.
    if (music.device) {
        double kept = kvDecodeMusic(file.data(), (int)file.size(), (double)layout.skipSamples,
                                    (double)layout.lengthSamples);
        if (kept < 0) return fail("cannot be decoded", "this browser cannot decode it");
        music.decoded = true;
    }
    return openMusicStream(&music.stream, layout.lengthSamples, autoFree);
}

bool musicSeekSeconds(uint32_t stream, double seconds) {
    std::lock_guard<std::mutex> lock(music.mutex);
    uint64_t frame = 0;
    if (!musicSeekFrame(music.stream, stream, seconds, music.rate, &frame)) return false;
    placeMusicStart(&music.stream, frame);
    return true;
}

// The source stops; the decoded music stays for musicPlay to start again from startFrame.
void musicHaltLocked() {
    if (music.decoded) kvStopMusic(true);
}

bool audioStart() {
    std::lock_guard<std::mutex> lock(music.mutex);
    return music.initialised;
}

bool musicPlay(uint32_t stream) {
    std::lock_guard<std::mutex> lock(music.mutex);
    if (!stream || stream != music.stream.handle) return false;
    if (music.stream.playing) return true;
    beginMusicPlay(&music.stream, music.rate);
    music.heard = 0;
    startDeviceWatch(&music.watch, monotonicMicros());
    if (music.decoded && !music.stream.onSilentClock)
        kvPlayMusic((double)music.stream.startFrame, music.rate);
    return true;
}

// The context's clock moves again after its sound was lost: the music joins in at the
// frame the silent clock has reached, if the music lasts that long.
static void joinInLocked() {
    const double clock = kvAudioClockFrames(music.rate);
    if (!(clock > music.lostAt)) return;
    continueOnSilentClock(&music.stream, silentFramesPlayed(music.stream, music.rate), nullptr);
    music.lostAt = -1;
    music.stream.deviceLost = false;  // seeks may play the music again
    if (music.stream.startFrame >= music.stream.musicFrames) return;
    music.stream.onSilentClock = false;
    music.heard = 0;
    startDeviceWatch(&music.watch, monotonicMicros());
    kvPlayMusic((double)music.stream.startFrame, music.rate);
    consolePrintf("The sound plays again: the music joins in.\n");
    kvSoundPlays(true);
}

// Frames heard since play began: the audio context's output clock, or the silent device's.
// Past the music's end (a stream made longer by musicExtendSilently) the silent clock goes
// on from there; so it does, from the frame heard, once the context's clock stands still.
static uint64_t heardFramesLocked() {
    if (music.lostAt >= 0) joinInLocked();
    if (!music.decoded || music.stream.onSilentClock)
        return silentFramesPlayed(music.stream, music.rate);
    const double clock = kvAudioClockFrames(music.rate);
    if (clock < 0 || deviceStalled(&music.watch, (uint64_t)clock, monotonicMicros())) {
        const bool closed = clock < 0;
        kvStopMusic(!closed);
        music.decoded = !closed;
        music.lostAt = clock;
        continueOnSilentClock(&music.stream, music.heard, closed ? "was closed" : "does not play");
        kvSoundPlays(false);
        return 0;
    }
    const uint64_t length = music.stream.musicFrames - music.stream.startFrame;
    double played = kvMusicFramesPlayed(music.rate);
    if (played <= 0) return 0;
    if ((uint64_t)played >= length) {
        continueOnSilentClock(&music.stream, length, nullptr);
        return 0;
    }
    music.heard = (uint64_t)played;
    return music.heard;
}

uint64_t musicPlayedFramesLocked() {
    const uint64_t heard = heardFramesLocked();
    kvMusicReached((double)(music.stream.startFrame + heard));
    return heard;
}

uint64_t musicDeviceFramesLocked() { return musicPlayedFramesLocked(); }

// ---- what music_stream.cpp asks of this backend ---------------------------------------------

void audioStop() {
    std::lock_guard<std::mutex> lock(music.mutex);
    musicFreeStreamLocked();
    music.initialised = false;
    music.forceSilent = false;  // a test's silent device lasts until here
}

// The page's sound stops as a device pulled out would: its context's clock stands still.
EM_JS(void, kvStallAudio, (), { Module.kvStallAudio(); });
void audioStallDevice() { kvStallAudio(); }
