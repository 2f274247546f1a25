// music.cpp - the audio device and the one music stream on Windows: the MP3 decoded
// by the system's ACM codec, trimmed to what the encoder declared, and played through
// waveOut; or the silent device that plays the stream on a clock when no device opens.
//
// Threads: musicPosition may be called from any thread (the timer thread reads it every
// tick); everything else is main thread. One mutex guards the record. waveOut runs without
// callbacks: the position is asked of the device when it is wanted.
#include "audio/audio.h"
#include "os/console.h"

#include <windows.h>
// mmsystem.h needs the types windows.h defines first.
#include <mmsystem.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "audio/mp3_frames.h"
#include "audio/music_stream.h"
#include "audio/music_watch.h"
#include "audio/win32/mp3_acm.h"
#include "audio/win32/wave_out.h"

// A decoded stream this long would not fit a wave buffer's 32-bit length (more than three
// hours): refused rather than cut.
static const uint64_t maxStreamFrames = 0x3FFFFFFFu / 4u;

static struct {
    std::mutex& mutex = musicMutex();  // the one stream's (music_stream.cpp)
    int rate = showSampleRate;  // sample frames a second
    bool initialised = false;
    HWAVEOUT device = nullptr;  // null: the silent device plays the stream
    bool forceSilent = false;   // tests: no device, whatever there is

    // The stream (one at a time). Frames count sample frames of 4 bytes.
    MusicStream& stream = musicStreamRecord();
    std::vector<int16_t> pcm;  // the whole music, stereo (real device only)
    WAVEHDR buffer = {};       // everything from startFrame on, written once
    bool bufferQueued = false;
    DeviceWatch watch;  // the device's position while the music plays
} music;

static const WaveOutCalls systemWaveOut = {
    waveOutOpen,  waveOutPrepareHeader,   waveOutWrite, waveOutGetPosition,
    waveOutReset, waveOutUnprepareHeader, waveOutClose, waveOutPause};
static const WaveOutCalls* waveOut = &systemWaveOut;

void useWaveOutCalls(const WaveOutCalls* calls) {
    std::lock_guard<std::mutex> lock(music.mutex);
    waveOut = calls ? calls : &systemWaveOut;
    music.forceSilent = false;  // a test that brings a device wants it used
}

void audioUseSilentDevice(uint64_t (*clockMicros)(void* user), void* user) {
    std::lock_guard<std::mutex> lock(music.mutex);
    music.forceSilent = true;
    setSilentClock(clockMicros, user);
}

static void unqueueBufferLocked() {
    if (!music.bufferQueued) return;
    // Reset returns the buffer to us; only then may its memory go.
    waveOut->reset(music.device);
    waveOut->unprepareHeader(music.device, &music.buffer, sizeof music.buffer);
    music.bufferQueued = false;
}

void musicFreeStreamLocked() {
    unqueueBufferLocked();
    music.pcm.clear();
    music.pcm.shrink_to_fit();
    closeMusicStream(&music.stream);
}

bool audioInit(int frequency) {
    std::lock_guard<std::mutex> lock(music.mutex);
    if (music.initialised) return music.device != nullptr;
    music.rate = frequency > 0 ? frequency : showSampleRate;
    music.initialised = true;
    if (music.forceSilent) return false;
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = (DWORD)music.rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = format.nSamplesPerSec * 4u;
    MMRESULT result = waveOut->open(&music.device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) {
        music.device = nullptr;
        consolePrintf("No audio device (waveOutOpen error %u): the music plays silently.\n",
                      (unsigned)result);
        fprintf(stderr,
                "kordalvimmer: no audio device (waveOutOpen error %u): the music plays "
                "silently\n",
                (unsigned)result);
        return false;
    }
    return true;
}

uint32_t musicStreamCreate(const char* path, bool autoFree, std::string* reason) {
    std::lock_guard<std::mutex> lock(music.mutex);
    if (music.stream.handle) musicFreeStreamLocked();
    auto fail = [&](const char* what, const std::string& why) {
        consolePrintf("Music file %s %s: %s\n", path, what, why.c_str());
        if (reason) *reason = std::string(what) + ": " + why;
        music.pcm.clear();
        return 0u;
    };
    std::vector<uint8_t> file;
    Mp3Layout layout;
    const char* what = "";
    std::string why;
    if (!readMusicFile(path, music.rate, &file, &layout, &what, &why)) return fail(what, why);
    if (layout.lengthSamples > maxStreamFrames) return fail("cannot be decoded", "it is too long");
    // The silent device needs only the length, which the layout tells exactly.
    if (music.device) {
        std::string acmReason;
        if (!decodeMp3WithAcm(file.data(), layout, &music.pcm, &acmReason))
            return fail("cannot be decoded", acmReason);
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

// The buffer comes back from the device; musicPlay queues the music from startFrame anew.
void musicHaltLocked() { unqueueBufferLocked(); }

bool audioStart() {
    std::lock_guard<std::mutex> lock(music.mutex);
    return music.initialised;
}

bool musicPlay(uint32_t stream) {
    std::lock_guard<std::mutex> lock(music.mutex);
    if (!stream || stream != music.stream.handle) return false;
    if (music.stream.playing) return true;
    beginMusicPlay(&music.stream, music.rate);
    // The watch reads the silent device's clock: the clock the stream goes on by, and the
    // one a test drives.
    startDeviceWatch(&music.watch, silentClockMicros());
    // The device plays the music the file holds; a stream extended past it (see
    // musicExtendSilently) runs on the silent clock from there.
    const uint64_t startFrame = music.stream.startFrame, totalFrames = music.stream.musicFrames;
    if (!music.device || startFrame >= totalFrames) music.stream.onSilentClock = true;
    if (music.device && startFrame < totalFrames && !music.stream.onSilentClock) {
        // The whole rest of the music as one buffer: the device plays it through, and its
        // position counts the samples played since it was opened (or last reset).
        waveOut->reset(music.device);
        music.buffer = WAVEHDR{};
        music.buffer.lpData = (LPSTR)(music.pcm.data() + (size_t)startFrame * 2);
        music.buffer.dwBufferLength = (DWORD)((totalFrames - startFrame) * 4u);
        if (waveOut->prepareHeader(music.device, &music.buffer, sizeof music.buffer) ==
            MMSYSERR_NOERROR) {
            if (waveOut->write(music.device, &music.buffer, sizeof music.buffer) ==
                MMSYSERR_NOERROR)
                music.bufferQueued = true;
            else waveOut->unprepareHeader(music.device, &music.buffer, sizeof music.buffer);
        }
        if (!music.bufferQueued) {
            consolePrintf("The audio device refused the music.\n");
            continueOnSilentClock(&music.stream, 0, "refused the music");
        }
    }
    return true;
}

// Frames the device says it has played since play began; false when it cannot say.
static bool devicePlayedFramesLocked(uint64_t* frames) {
    // Some drivers stop counting a little short of a buffer they have finished.
    if (music.buffer.dwFlags & WHDR_DONE) {
        *frames = music.stream.musicFrames - music.stream.startFrame;
        return true;
    }
    MMTIME time = {};
    time.wType = TIME_SAMPLES;
    if (waveOut->getPosition(music.device, &time, sizeof time) != MMSYSERR_NOERROR) return false;
    if (time.wType == TIME_SAMPLES) *frames = time.u.sample;
    else if (time.wType == TIME_BYTES) *frames = time.u.cb / 4u;
    else return false;
    return true;
}

// Frames heard since play began: what the device says it has played, or on the silent
// device (and for music the device refused or lost) the clock. A device that fails to
// tell, or whose count stops short of the end for a quarter of a second, is lost: the
// stream goes on on the clock from the last frame it told. Only the stream's own end (the
// buffer done, or its position at the length) ends the music.
uint64_t musicPlayedFramesLocked() {
    if (!music.device || !music.bufferQueued || music.stream.onSilentClock)
        return silentFramesPlayed(music.stream, music.rate);
    const uint64_t length = music.stream.musicFrames - music.stream.startFrame;
    uint64_t frames = 0;
    const bool told = devicePlayedFramesLocked(&frames);
    if (told && frames >= length) {
        // The music is played; what the stream has past it runs on the silent clock.
        unqueueBufferLocked();
        continueOnSilentClock(&music.stream, length, nullptr);
        return 0;
    }
    const uint64_t now = silentClockMicros();
    if (!told || deviceStalled(&music.watch, frames, now)) {
        const uint64_t reached = told ? frames : music.watch.lastFrames;
        unqueueBufferLocked();
        continueOnSilentClock(&music.stream, reached,
                              told ? "stopped playing" : "no longer tells its position");
        return 0;
    }
    return frames;
}

// waveOut's position is the device's own word, however coarsely its driver counts. Only
// looks: a lost device is found by musicPlayedFramesLocked.
uint64_t musicDeviceFramesLocked() {
    if (!music.device || !music.bufferQueued || music.stream.onSilentClock)
        return silentFramesPlayed(music.stream, music.rate);
    uint64_t frames = 0;
    return devicePlayedFramesLocked(&frames) ? frames : music.watch.lastFrames;
}

// ---- what music_stream.cpp asks of this backend ---------------------------------------------

void audioStop() {
    std::lock_guard<std::mutex> lock(music.mutex);
    musicFreeStreamLocked();
    if (music.device) {
        waveOut->close(music.device);
        music.device = nullptr;
    }
    music.initialised = false;
    music.forceSilent = false;  // a test's silent device lasts until here
}

void audioStallDevice() {
    std::lock_guard<std::mutex> lock(music.mutex);
    if (music.device) waveOut->pause(music.device);
}
