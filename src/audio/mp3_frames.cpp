// mp3_frames.cpp - MPEG audio layer III frame headers and the LAME/Xing header. Every
// length is checked against what is left before it is read.
#include "audio/mp3_frames.h"

#include <cstring>

static const int bitratesMpeg1[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                      112, 128, 160, 192, 224, 256, 320, 0};
static const int bitratesMpeg2[16] = {0,  8,  16, 24,  32,  40,  48,  56,
                                      64, 80, 96, 112, 128, 144, 160, 0};
static const int ratesMpeg1[3] = {44100, 48000, 32000};

bool readMp3FrameHeader(const uint8_t* b, size_t available, Mp3FrameHeader* h) {
    if (available < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
    int versionBits = (b[1] >> 3) & 3, layerBits = (b[1] >> 1) & 3;
    int bitrateIndex = b[2] >> 4, rateIndex = (b[2] >> 2) & 3;
    if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3)
        return false;
    *h = Mp3FrameHeader{};
    h->version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h->sampleRate = ratesMpeg1[rateIndex] / (h->version == 1 ? 1 : h->version == 2 ? 2 : 4);
    h->bitrate = (h->version == 1 ? bitratesMpeg1 : bitratesMpeg2)[bitrateIndex];
    h->channels = (b[3] >> 6) == 3 ? 1 : 2;
    h->samplesPerFrame = h->version == 1 ? 1152 : 576;
    int padding = (b[2] >> 1) & 1;
    // samples / 8 bits per byte * bitrate / rate
    h->frameBytes = h->samplesPerFrame / 8 * h->bitrate * 1000 / h->sampleRate + padding;
    h->sideInfoBytes = h->version == 1 ? (h->channels == 1 ? 17 : 32) : (h->channels == 1 ? 9 : 17);
    h->crc = (b[1] & 1) == 0;
    return true;
}

static uint32_t bigEndian32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The "Xing"/"Info" header inside the first frame, and LAME's extension to it with the
// delay and padding. Returns whether the frame is such a header (and so carries no audio).
static bool readInfoFrame(const uint8_t* frame, const Mp3FrameHeader& h, Mp3Layout* layout) {
    size_t at = 4 + (h.crc ? 2 : 0) + (size_t)h.sideInfoBytes;
    const size_t end = (size_t)h.frameBytes;
    if (at + 8 > end) return false;
    if (memcmp(frame + at, "Xing", 4) != 0 && memcmp(frame + at, "Info", 4) != 0) return false;
    uint32_t flags = bigEndian32(frame + at + 4);
    at += 8;
    if (flags & 1) at += 4;    // frame count
    if (flags & 2) at += 4;    // byte count
    if (flags & 4) at += 100;  // seek table
    if (flags & 8) at += 4;    // quality
    // The extension: a 9-byte encoder name, then 12 bytes of settings, then the delay and
    // the padding, 12 bits each.
    if (at + 24 <= end) {
        const uint8_t* ext = frame + at;
        bool known = memcmp(ext, "LAME", 4) == 0 || memcmp(ext, "Lavc", 4) == 0 ||
                     memcmp(ext, "Lavf", 4) == 0;
        if (known) {
            layout->gapless = true;
            layout->encoderDelay = (uint32_t)ext[21] << 4 | ext[22] >> 4;
            layout->encoderPadding = (uint32_t)(ext[22] & 0x0F) << 8 | ext[23];
        }
    }
    return true;
}

bool readMp3Layout(const uint8_t* data, size_t size, Mp3Layout* layout, const char** reason) {
    *layout = Mp3Layout{};
    size_t at = 0;
    if (size >= 10 && memcmp(data, "ID3", 3) == 0) {
        // Syncsafe size: 7 bits a byte; a footer adds 10 more.
        uint32_t tag = (uint32_t)(data[6] & 0x7F) << 21 | (uint32_t)(data[7] & 0x7F) << 14 |
                       (uint32_t)(data[8] & 0x7F) << 7 | (data[9] & 0x7F);
        size_t skip = 10 + (size_t)tag + ((data[5] & 0x10) ? 10 : 0);
        if (skip > size) {
            *reason = "the ID3 tag is longer than the file";
            return false;
        }
        at = skip;
    }
    Mp3FrameHeader first;
    if (!readMp3FrameHeader(data + at, size - at, &first) || (size_t)first.frameBytes > size - at) {
        *reason = "no MPEG audio layer III frame where the audio should begin";
        return false;
    }
    layout->sampleRate = first.sampleRate;
    layout->channels = first.channels;
    layout->samplesPerFrame = first.samplesPerFrame;
    layout->firstFrame = at;
    if (readInfoFrame(data + at, first, layout)) at += (size_t)first.frameBytes;
    layout->audioBegin = at;
    Mp3FrameHeader h;
    while (readMp3FrameHeader(data + at, size - at, &h) && (size_t)h.frameBytes <= size - at &&
           h.version == first.version && h.sampleRate == first.sampleRate &&
           h.channels == first.channels) {
        if (layout->audioFrames == 0) {
            layout->firstBitrate = h.bitrate;
            layout->firstFrameBytes = h.frameBytes - ((data[at + 2] >> 1) & 1);
        }
        ++layout->audioFrames;
        at += (size_t)h.frameBytes;
    }
    layout->audioEnd = at;
    if (layout->audioFrames == 0) {
        *reason = "no audio frames";
        return false;
    }
    const uint64_t decoded = layout->audioFrames * (uint64_t)layout->samplesPerFrame;
    const uint64_t declared = (uint64_t)layout->encoderDelay + layout->encoderPadding;
    if (layout->gapless && declared < decoded) {
        layout->skipSamples = layout->encoderDelay + mp3DecoderDelay;
        layout->lengthSamples = decoded - declared;
    } else {
        // Nothing declared (or nonsense declared): the music is everything the decoder gives.
        layout->gapless = false;
        layout->skipSamples = 0;
        layout->lengthSamples = decoded;
    }
    return true;
}
