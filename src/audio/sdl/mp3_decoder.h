// mp3_decoder.h - libmpg123 as the SDL backend plays the music with it: a file opened for
// gapless 16-bit stereo at the device's rate, its exact length, and its PCM a buffer at a
// time. Nothing here touches a device, so the MP3 fuzz target drives the same calls.
#pragma once

#include <mpg123.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The decoder for `path`, whose music lasts *lengthFrames sample frames at `rate`; null
// with what failed ("cannot be opened", "cannot be decoded") and why: libmpg123's reason,
// or that the file is sampled at another rate.
mpg123_handle* openMusicDecoder(const char* path, int rate, uint64_t* lengthFrames,
                                const char** what, std::string* why);
void closeMusicDecoder(mpg123_handle* decoder);
// Up to `room` bytes of PCM (4 a frame) into `out`; how many were written, never more than
// `room`. *done once the decoder has given all it will: the music's end or a damaged tail.
size_t decodeMusic(mpg123_handle* decoder, uint8_t* out, size_t room, bool* done);
// The next decodeMusic gives the music from sample frame `frame` on.
bool seekMusicDecoder(mpg123_handle* decoder, uint64_t frame);
