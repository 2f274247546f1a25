// libFuzzer target for the music file: any bytes as music.mp3, read the three ways the show
// reads it.
// - The frame reader (audio/mp3_frames.h), which the Windows backend trims by: checked
//   against what its layout promises.
// - The music stream's reading of the file (readMusicFile: every backend), from the file's
//   name as the show gives it (a memory file here).
// - The SDL backend's libmpg123 decoder over what that read, through the calls it plays the
//   music with: opened, decoded a device buffer at a time to its end, then sought into and
//   decoded again.
#include "audio/mp3_frames.h"
#include "audio/music_stream.h"
#include "audio/sample_rate.h"
#include "audio/sdl/mp3_decoder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

static void broken(const char* promise) {
    fprintf(stderr, "mp3: %s\n", promise);
    abort();
}

static void checkLayout(const uint8_t* data, size_t size) {
    Mp3Layout layout;
    const char* reason = nullptr;
    if (!readMp3Layout(data, size, &layout, &reason)) {
        if (!reason || !*reason) broken("refused without a reason");
        return;
    }
    const int rate = layout.sampleRate;
    if (rate != 44100 && rate != 48000 && rate != 32000 && rate != 22050 && rate != 24000 &&
        rate != 16000 && rate != 11025 && rate != 12000 && rate != 8000)
        broken("a sample rate MPEG does not have");
    if (layout.channels != 1 && layout.channels != 2) broken("channels");
    if (layout.samplesPerFrame != (rate >= 32000 ? 1152 : 576)) broken("samples a frame");
    if (!(layout.firstFrame <= layout.audioBegin && layout.audioBegin <= layout.audioEnd &&
          layout.audioEnd <= size))
        broken("bounds");
    if (layout.audioFrames == 0 || layout.firstBitrate <= 0 || layout.firstFrameBytes <= 0)
        broken("no first frame");
    // The smallest frame (MPEG-2 at 24 kHz, 8 kbit/s) is 24 bytes: frames cannot overlap.
    if ((layout.audioEnd - layout.audioBegin) / 24 < layout.audioFrames) broken("frame count");
    const uint64_t decoded = layout.audioFrames * (uint64_t)layout.samplesPerFrame;
    if (layout.lengthSamples == 0 || layout.lengthSamples > decoded) broken("length");
    if (layout.gapless) {
        if (layout.skipSamples != layout.encoderDelay + mp3DecoderDelay) broken("skip");
        if (layout.lengthSamples + layout.encoderDelay + layout.encoderPadding != decoded)
            broken("delay and padding");
    } else if (layout.skipSamples != 0 || layout.lengthSamples != decoded) {
        broken("trim without an encoder header");
    }
}

// The bytes as a file the show can open by name: one memory file a process, rewritten.
static const char* asFile(const uint8_t* data, size_t size) {
    static int fd = -1;
    static char path[64];
    if (fd < 0) {
        fd = memfd_create("fuzz_mp3", 0);
        if (fd < 0) broken("no memory file");
        snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    }
    if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != (ssize_t)size))
        broken("cannot write the memory file");
    return path;
}

// A device buffer: SDL asks for 1,024 frames of 4 bytes.
static const size_t bufferBytes = 4096;
// Enough for any input the fuzzer makes (its inputs stay small) without decoding for ever.
static const uint64_t decodeLimitFrames = 1u << 21;

static uint64_t decodeToEnd(mpg123_handle* decoder, uint64_t limit) {
    std::vector<uint8_t> buffer(bufferBytes);
    uint64_t frames = 0;
    bool done = false;
    while (!done && frames < limit) {
        const size_t got = decodeMusic(decoder, buffer.data(), buffer.size(), &done);
        if (got > buffer.size()) broken("more PCM than room");
        if (got == 0 && !done) break;  // nothing now: the device gets silence
        frames += got / 4;
    }
    return frames;
}

// The file read as the backends read it, then the SDL backend's decoder over what that read.
static void checkMusicFile(const char* path, size_t size) {
    std::vector<uint8_t> bytes;
    Mp3Layout layout;
    const char* what = nullptr;
    std::string why;
    if (!readMusicFile(path, showSampleRate, &bytes, &layout, &what, &why)) {
        if (!what || !*what || why.empty()) broken("music file refused without a reason");
        return;
    }
    if (bytes.size() != size || layout.sampleRate != showSampleRate) broken("music file");
    uint64_t length = 0;
    mpg123_handle* decoder =
        openMusicDecoder(std::move(bytes), layout, showSampleRate, &length, &why);
    if (!decoder) {
        if (why.empty()) broken("decoder refused without a reason");
        return;
    }
    if (length == 0) broken("a decoder with no music");
    decodeToEnd(decoder, decodeLimitFrames);
    // Seeks as the controls make them: to the middle, to the start, past the end.
    for (uint64_t frame : {length / 2, (uint64_t)0, length + 1}) {
        if (seekMusicDecoder(decoder, frame)) decodeToEnd(decoder, 8 * bufferBytes / 4);
    }
    closeMusicDecoder(decoder);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    mpg123_init();  // a no-op since libmpg123 1.27, needed before it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    checkLayout(data, size);
    const char* path = asFile(data, size);
    checkMusicFile(path, size);
    return 0;
}
