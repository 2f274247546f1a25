// music.cpp - the one music stream in a web page: the MP3 decoded by the browser
// (decodeAudioData), cut to the gapless length the encoder declared (mp3_frames, as on
// Windows), and played through Web Audio; or the silent device on the page's clock when
// the page may not play sound (no click on the gate, the ?at= and ?trace= hooks).
//
// The position is the audio context's own output clock (getOutputTimestamp where the
// browser has it): steady, and made never to go backwards by the music clock.
// No threads: everything runs on the page's one thread; the mutex is there for the shared
// stream record's contract.
#include "audio/audio.h"
#include "os/console.h"

#include <emscripten.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "audio/mp3_frames.h"
#include "audio/music_stream.h"

static struct {
    std::mutex& mutex = musicMutex();  // the one stream's (music_stream.cpp)
    int rate = 44100;  // sample frames a second
    bool initialised = false;
    bool device = false;       // the page may play sound: Web Audio plays the stream
    bool forceSilent = false;  // tests: no device, whatever there is
    MusicStream& stream = musicStreamRecord();
    bool decoded = false;      // the browser holds the decoded music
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
EM_JS(void, kvStopMusic, (), { Module.kvStopMusic(); });

void audioUseSilentDevice(uint64_t (*clockMicros)(void* user), void* user) {
    std::lock_guard<std::mutex> lock(music.mutex);
    music.forceSilent = true;
    setSilentClock(clockMicros, user);
}

void musicFreeStreamLocked() {
    if (music.decoded) kvStopMusic();
    music.decoded = false;
    closeMusicStream(&music.stream);
}

bool audioInit(int frequency) {
    std::lock_guard<std::mutex> lock(music.mutex);
    if (music.initialised) return music.device;
    music.rate = frequency > 0 ? frequency : 44100;
    music.initialised = true;
    music.device = !music.forceSilent && kvAudioAvailable(music.rate);
    if (!music.device) consolePrintf("No sound in this page: the music plays silently.\n");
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
    return musicSeekFrame(music.stream, stream, seconds, music.rate, &music.stream.startFrame);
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
    if (music.decoded) kvPlayMusic((double)music.stream.startFrame, music.rate);
    return true;
}

// Frames heard since play began: the audio context's output clock, or the silent device's.
// Past the music's end (a stream made longer by musicExtendSilently) the silent clock goes
// on from there.
uint64_t musicPlayedFramesLocked() {
    if (!music.decoded || music.stream.onSilentClock)
        return silentFramesPlayed(music.stream, music.rate);
    const uint64_t length = music.stream.musicFrames - music.stream.startFrame;
    double played = kvMusicFramesPlayed(music.rate);
    if (played <= 0) return 0;
    if ((uint64_t)played >= length) {
        continueOnSilentClock(&music.stream, length, nullptr);
        return 0;
    }
    return (uint64_t)played;
}

uint64_t musicDeviceFramesLocked() { return musicPlayedFramesLocked(); }

// ---- what music_stream.cpp asks of this backend ---------------------------------------------

void audioStop() {
    std::lock_guard<std::mutex> lock(music.mutex);
    musicFreeStreamLocked();
    music.initialised = false;
}

// The page's sound has no device to pull out: nothing stalls it but the browser itself.
void audioStallDevice() {}
