// mp3_frames.h - the layout of an MP3 file as a gapless player needs it: where the audio
// frames are, how many samples they decode to, and how many of those the encoder declared
// as delay and padding in its LAME/Xing ("Info") header. Plain bytes in; no decoding, no
// OS. Used by the Windows backend, whose system decoder (the ACM MP3 codec) trims nothing,
// and by the SDL backend, which hands libmpg123 only the frames found here.
#pragma once

#include <cstddef>
#include <cstdint>

// Every decoder delays its output by this many samples (the synthesis filter bank); LAME's
// declared delay does not include it.
static const uint32_t mp3DecoderDelay = 529;

struct Mp3Layout {
    int sampleRate = 0;           // Hz
    int channels = 0;             // 1 or 2
    int samplesPerFrame = 0;      // 1152 (MPEG-1) or 576 (MPEG-2 and 2.5)
    int firstBitrate = 0;         // kbit/s of the first audio frame
    int firstFrameBytes = 0;      // its length without the padding byte
    size_t firstFrame = 0;        // offset of the first frame (after an ID3v2 tag): the Info
                                  // frame if there is one
    size_t audioBegin = 0;        // offset of the first audio frame (after tags and the Info frame)
    size_t audioEnd = 0;          // one past the last whole frame
    uint64_t audioFrames = 0;     // whole frames between them
    bool gapless = false;         // an encoder header declared delay and padding
    uint32_t encoderDelay = 0;    // samples, as declared
    uint32_t encoderPadding = 0;  // samples, as declared
    // Decoded samples (per channel) to drop before the music starts, and the music's exact
    // length in samples: what a gapless decoder such as libmpg123 gives.
    uint64_t skipSamples = 0;
    uint64_t lengthSamples = 0;
};

// Frame header facts for one 4-byte header; false when it is not an MPEG audio layer III
// header this reader accepts (free format, reserved values).
struct Mp3FrameHeader {
    int version = 0;  // 1, 2 or 25 (MPEG-2.5)
    int sampleRate = 0;
    int bitrate = 0;  // kbit/s
    int channels = 0;
    int samplesPerFrame = 0;
    int frameBytes = 0;  // including the padding byte and the header
    int sideInfoBytes = 0;
    bool crc = false;
};
bool readMp3FrameHeader(const uint8_t* bytes, size_t available, Mp3FrameHeader* header);

// Walks the file: an ID3v2 tag at the start is skipped, then whole frames that agree with
// the first one in version, rate and channel count are counted until the data ends or stops
// being frames (an ID3v1 or APE tag, a damaged tail). false with a reason when there is no
// audio frame at all.
bool readMp3Layout(const uint8_t* data, size_t size, Mp3Layout* layout, const char** reason);
