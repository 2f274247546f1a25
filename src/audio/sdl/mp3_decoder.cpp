// mp3_decoder.cpp - the SDL backend's libmpg123 calls.
#include "audio/sdl/mp3_decoder.h"

// The file's own sample rate, as libmpg123 reads it with no output format imposed; 0 with
// what failed and why.
static long fileSampleRate(const char* path, const char** what, std::string* why) {
    int error = MPG123_OK;
    mpg123_handle* probe = mpg123_new(nullptr, &error);
    if (!probe) {
        *why = mpg123_plain_strerror(error);
        return 0;
    }
    mpg123_param(probe, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open(probe, path) != MPG123_OK) {
        *what = "cannot be opened";
        *why = mpg123_strerror(probe);
    } else if (mpg123_getformat(probe, &rate, &channels, &encoding) != MPG123_OK) {
        *why = mpg123_strerror(probe);
        rate = 0;
    }
    mpg123_close(probe);
    mpg123_delete(probe);
    return rate;
}

mpg123_handle* openMusicDecoder(const char* path, int rate, uint64_t* lengthFrames,
                                const char** what, std::string* why) {
    *what = "cannot be decoded";
    // Music at another rate is refused, as the other backends refuse it, and nothing is
    // ever resampled: libmpg123's resampling to the device's rate can spin for minutes on
    // a damaged Info header (a 288-byte file at 8000 Hz with a frame count of 2^31 did),
    // and the show would hang before its first picture.
    const long fileRate = fileSampleRate(path, what, why);
    if (fileRate == 0) return nullptr;
    if (fileRate != rate) {
        *why = "it is sampled at " + std::to_string(fileRate) + " Hz, the device plays " +
               std::to_string(rate) + " Hz";
        return nullptr;
    }
    int error = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (!decoder) {
        *why = mpg123_plain_strerror(error);
        return nullptr;
    }
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    // Never resampled either: a frame at another rate further on (or one the rate's probe
    // did not meet first) ends the music as a damaged tail does.
    mpg123_param(decoder, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
    // Whatever the file holds, the device gets 16-bit stereo at the device rate.
    mpg123_format_none(decoder);
    mpg123_format(decoder, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    long formatRate = 0;
    int channels = 0, encoding = 0;
    off_t length = 0;
    if (mpg123_open(decoder, path) != MPG123_OK) {
        *what = "cannot be opened";
        *why = mpg123_strerror(decoder);
        mpg123_delete(decoder);
        return nullptr;
    }
    if (mpg123_getformat(decoder, &formatRate, &channels, &encoding) != MPG123_OK ||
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
