// music_win32.cpp - the audio device and the one music stream on Windows: the MP3 decoded
// by the system's ACM codec, trimmed to what the encoder declared, and played through
// waveOut; or the silent device that plays the stream on a clock when no device opens.
//
// Threads: musicPosition may be called from any thread (the timer thread reads it every
// tick); everything else is main thread. One mutex guards the record. waveOut runs without
// callbacks: the position is asked of the device when it is wanted.
#include "platform/platform.h"

#include <windows.h>
// mmsystem.h needs the types windows.h defines first.
#include <mmsystem.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/mp3_acm_win32.h"
#include "platform/mp3_frames.h"
#include "platform/music_stream.h"

// A decoded stream this long would not fit a wave buffer's 32-bit length (more than three
// hours): refused rather than cut.
static const uint64_t maxStreamFrames = 0x3FFFFFFFu / 4u;

static struct {
    std::mutex mutex;
    int rate = 44100;  // sample frames a second
    bool initialised = false;
    HWAVEOUT device = nullptr;  // null: the silent device plays the stream
    bool forceSilent = false;   // tests: no device, whatever there is

    // The stream (one at a time). Frames count sample frames of 4 bytes.
    MusicStream stream;
    std::vector<int16_t> pcm;  // the whole music, stereo (real device only)
    WAVEHDR buffer = {};       // everything from startFrame on, written once
    bool bufferQueued = false;
} music;

void audioUseSilentDevice(uint64_t (*clockMicros)(void* user), void* user) {
    std::lock_guard<std::mutex> lock(music.mutex);
    music.forceSilent = true;
    setSilentClock(clockMicros, user);
}

static void unqueueBufferLocked() {
    if (!music.bufferQueued) return;
    // Reset returns the buffer to us; only then may its memory go.
    waveOutReset(music.device);
    waveOutUnprepareHeader(music.device, &music.buffer, sizeof music.buffer);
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
    music.rate = frequency > 0 ? frequency : 44100;
    music.initialised = true;
    if (music.forceSilent) return false;
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = (DWORD)music.rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = format.nSamplesPerSec * 4u;
    MMRESULT result = waveOutOpen(&music.device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) {
        music.device = nullptr;
        consolePrintf("No audio device (waveOutOpen error %u): the music plays silently.\n",
                      (unsigned)result);
        return false;
    }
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

uint32_t musicStreamCreate(const char* path, bool autoFree) {
    std::lock_guard<std::mutex> lock(music.mutex);
    if (music.stream.handle) musicFreeStreamLocked();
    std::vector<uint8_t> file;
    if (!readWholeFile(path, &file)) {
        consolePrintf("Music file %s cannot be opened.\n", path);
        return 0;
    }
    Mp3Layout layout;
    const char* why = "";
    if (!readMp3Layout(file.data(), file.size(), &layout, &why)) {
        consolePrintf("Music file %s cannot be decoded: %s\n", path, why);
        return 0;
    }
    if (layout.sampleRate != music.rate) {
        consolePrintf(
            "Music file %s cannot be decoded: it is sampled at %d Hz, the device at %d Hz\n", path,
            layout.sampleRate, music.rate);
        return 0;
    }
    if (layout.lengthSamples > maxStreamFrames) {
        consolePrintf("Music file %s cannot be decoded: it is too long\n", path);
        return 0;
    }
    // The silent device needs only the length, which the layout tells exactly.
    if (music.device) {
        std::string reason;
        if (!decodeMp3WithAcm(file.data(), layout, &music.pcm, &reason)) {
            consolePrintf("Music file %s cannot be decoded: %s\n", path, reason.c_str());
            music.pcm.clear();
            return 0;
        }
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
    const uint64_t startFrame = music.stream.startFrame, totalFrames = music.stream.totalFrames;
    if (music.device && startFrame < totalFrames) {
        // The whole rest of the music as one buffer: the device plays it through, and its
        // position counts the samples played since it was opened (or last reset).
        waveOutReset(music.device);
        music.buffer = WAVEHDR{};
        music.buffer.lpData = (LPSTR)(music.pcm.data() + (size_t)startFrame * 2);
        music.buffer.dwBufferLength = (DWORD)((totalFrames - startFrame) * 4u);
        if (waveOutPrepareHeader(music.device, &music.buffer, sizeof music.buffer) ==
            MMSYSERR_NOERROR) {
            if (waveOutWrite(music.device, &music.buffer, sizeof music.buffer) == MMSYSERR_NOERROR)
                music.bufferQueued = true;
            else waveOutUnprepareHeader(music.device, &music.buffer, sizeof music.buffer);
        }
        if (!music.bufferQueued) consolePrintf("The audio device refused the music.\n");
    }
    return true;
}

// Frames heard since play began: what the device says it has played, or on the silent
// device (and for music the device refused) the clock.
uint64_t musicPlayedFramesLocked() {
    if (!music.device || !music.bufferQueued) return silentFramesPlayed(music.stream, music.rate);
    // Some drivers stop counting a little short of a buffer they have finished.
    if (music.buffer.dwFlags & WHDR_DONE) return music.stream.totalFrames;
    MMTIME time = {};
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(music.device, &time, sizeof time) != MMSYSERR_NOERROR) return 0;
    if (time.wType == TIME_SAMPLES) return time.u.sample;
    if (time.wType == TIME_BYTES) return time.u.cb / 4u;
    return music.stream.totalFrames;  // no usable position: let the show end rather than hang
}

// waveOut's position is the device's own word, however coarsely its driver counts.
uint64_t musicDeviceFramesLocked() { return musicPlayedFramesLocked(); }

// ---- what music_stream.cpp asks of this backend ---------------------------------------------

std::mutex& musicMutex() { return music.mutex; }
MusicStream& musicStreamRecord() { return music.stream; }

void audioStop() {
    std::lock_guard<std::mutex> lock(music.mutex);
    musicFreeStreamLocked();
    if (music.device) {
        waveOutClose(music.device);
        music.device = nullptr;
    }
    music.initialised = false;
}
