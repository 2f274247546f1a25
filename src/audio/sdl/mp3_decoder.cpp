// mp3_decoder.cpp - the SDL backend's libmpg123 calls.
//
// libmpg123 is handed only what the frame reader (audio/mp3_frames.h) accepted: from the
// first frame (the Info frame with the gapless trim, if any) to the end of the last whole
// frame that agrees with it, from memory. What it would otherwise resync through (tags,
// junk, frames of other versions, layers or rates) is where fuzz_mp3 made libmpg123 1.31
// write past a heap block, and, with resampling, spin for minutes. Nor is anything ever
// resampled.
#include "audio/sdl/mp3_decoder.h"

#include <cstring>

namespace {

// The frames in memory, read through the reader callbacks; freed by mpg123_close.
struct Frames {
    std::vector<uint8_t> bytes;
    size_t begin = 0, end = 0;  // the frames within bytes
    size_t at = 0;              // read position, from begin
};

}  // namespace

static mpg123_ssize_t readFrames(void* handle, void* out, size_t count) {
    Frames* frames = static_cast<Frames*>(handle);
    const size_t left = frames->end - frames->begin - frames->at;
    if (count > left) count = left;
    memcpy(out, frames->bytes.data() + frames->begin + frames->at, count);
    frames->at += count;
    return (mpg123_ssize_t)count;
}

static off_t seekFrames(void* handle, off_t offset, int whence) {
    Frames* frames = static_cast<Frames*>(handle);
    const off_t size = (off_t)(frames->end - frames->begin);
    const off_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (off_t)frames->at : size;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    if (offset < -from || offset > size - from) return -1;
    frames->at = (size_t)(from + offset);
    return (off_t)frames->at;
}

static void freeFrames(void* handle) { delete static_cast<Frames*>(handle); }

mpg123_handle* openMusicDecoder(std::vector<uint8_t> bytes, const Mp3Layout& layout, int rate,
                                uint64_t* lengthFrames, std::string* why) {
    if (layout.firstFrame > layout.audioEnd || layout.audioEnd > bytes.size()) {
        *why = "its layout does not fit the file";
        return nullptr;
    }
    int error = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (!decoder) {
        *why = mpg123_plain_strerror(error);
        return nullptr;
    }
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    mpg123_param(decoder, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
    // Whatever the file holds, the device gets 16-bit stereo at the device rate.
    mpg123_format_none(decoder);
    mpg123_format(decoder, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    Frames* frames = new Frames;
    frames->bytes = std::move(bytes);
    frames->begin = layout.firstFrame;
    frames->end = layout.audioEnd;
    long formatRate = 0;
    int channels = 0, encoding = 0;
    off_t length = 0;
    if (mpg123_replace_reader_handle(decoder, readFrames, seekFrames, freeFrames) != MPG123_OK) {
        *why = mpg123_strerror(decoder);
        delete frames;
        mpg123_delete(decoder);
        return nullptr;
    }
    // From here on closing the decoder frees the frames.
    if (mpg123_open_handle(decoder, frames) != MPG123_OK ||
        mpg123_getformat(decoder, &formatRate, &channels, &encoding) != MPG123_OK ||
        mpg123_scan(decoder) != MPG123_OK || (length = mpg123_length(decoder)) <= 0) {
        *why = mpg123_strerror(decoder);
        closeMusicDecoder(decoder);
        return nullptr;
    }
    *lengthFrames = (uint64_t)length;
    return decoder;
}

void closeMusicDecoder(mpg123_handle* decoder) {
    mpg123_close(decoder);
    mpg123_delete(decoder);
}

size_t decodeMusic(mpg123_handle* decoder, uint8_t* out, size_t room, bool* done) {
    size_t filled = 0;
    *done = false;
    while (filled < room) {
        size_t left = room - filled, got = 0;
        int result = mpg123_read(decoder, out + filled, left, &got);
        // The decoder never reports more than it was given room for; holding it to that
        // keeps filled within the buffer whatever it says.
        if (got > left) got = left;
        filled += got;
        if (result == MPG123_DONE || (result != MPG123_OK && result != MPG123_NEW_FORMAT)) {
            *done = true;
            break;
        }
        if (got == 0 && result == MPG123_OK) break;
    }
    return filled;
}

bool seekMusicDecoder(mpg123_handle* decoder, uint64_t frame) {
    return mpg123_seek(decoder, (off_t)frame, SEEK_SET) >= 0;
}
