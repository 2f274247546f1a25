// mp3_decoder.h - libmpg123 as the SDL backend plays the music with it: the frames of a file
// that the frame reader accepted, decoded gapless to 16-bit stereo at the device's rate, a
// buffer at a time. Nothing here touches a device, so the MP3 fuzz target drives the same
// calls.
#pragma once

#include <mpg123.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/mp3_frames.h"

// A decoder over the whole file `bytes` (as readMusicFile read it, at `rate` Hz, with its
// `layout`), whose music lasts *lengthFrames sample frames; it keeps the bytes. null with
// libmpg123's reason.
mpg123_handle* openMusicDecoder(std::vector<uint8_t> bytes, const Mp3Layout& layout, int rate,
                                uint64_t* lengthFrames, std::string* why);
void closeMusicDecoder(mpg123_handle* decoder);
// Up to `room` bytes of PCM (4 a frame) into `out`; how many were written, never more than
// `room`. *done once the decoder has given all it will: the music's end or a damaged tail.
size_t decodeMusic(mpg123_handle* decoder, uint8_t* out, size_t room, bool* done);
// The next decodeMusic gives the music from sample frame `frame` on.
bool seekMusicDecoder(mpg123_handle* decoder, uint64_t frame);
