// byte_reader.h - what both picture decoders read their input with, and the one list of
// the reasons a decode fails.
//
// The reader never reads past the end: a byte asked for beyond it reads as 0 and marks the
// input exhausted, which each decoder checks where it matters. Internal to src/image.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteReader {
    const uint8_t* cursor;    // next input byte
    const uint8_t* inputEnd;  // one past the last input byte
    int32_t inputExhausted;   // a byte was asked for past the end (or the decoder is done)
};

// A null or empty input reads as exhausted from the first byte.
inline void startReading(ByteReader& in, const uint8_t* bytes, int32_t size) {
    in.cursor = bytes;
    in.inputEnd = bytes + (bytes && size > 0 ? size : 0);
    in.inputExhausted = 0;
}

inline size_t bytesLeft(const ByteReader& in) { return size_t(in.inputEnd - in.cursor); }

inline uint8_t readByte(ByteReader& in) {
    if (in.cursor >= in.inputEnd) {
        in.inputExhausted = 1;
        return 0;
    }
    return *in.cursor++;
}

inline uint32_t readBigEndian16(ByteReader& in) {
    uint32_t high = readByte(in);
    return (high << 8) | readByte(in);
}

inline uint32_t readBigEndian32(ByteReader& in) {
    uint32_t high = readBigEndian16(in);
    return (high << 16) | readBigEndian16(in);
}

// Past the end it stops at the end and marks the input exhausted.
inline void skipBytes(ByteReader& in, uint32_t count) {
    if (count > bytesLeft(in)) {
        in.cursor = in.inputEnd;
        in.inputExhausted = 1;
        return;
    }
    in.cursor += count;
}

// Why a decode failed. Any logged code makes the decode return null; from errCorrupt on
// they mark what only a damaged file (or a failed allocation) reaches.
enum DecodeError : int32_t {
    errSignature = 1,  // PNG: the 8 signature bytes are wrong; JPEG: the first APP0 is not JFIF
    errStructure,      // JPEG: no SOI, a marker not starting with FF, input ends, restart missing
    errStoredLength,   // PNG: a stored block's LEN is not the ones' complement of NLEN
    errHeader,         // PNG: IHDR bit depth above 8 or a non-zero method byte
    errUnsupported,    // outside the subset: bit depth, colour type, precision, components,
                       // spectral selection, a zero or oversized image
    errCorrupt,        // a field, code, length, distance, run or order no valid file has
    errTruncated,      // PNG: the zlib stream or the image data ends early
    errLimit,          // more palette entries, table pool slots or pixels than allowed
    errMemory,         // an allocation failed
};

// The codes logged during one decode, first 64 kept.
struct ErrorLog {
    int32_t count;
    int32_t codes[64];
};

inline void logError(ErrorLog& log, DecodeError code) {
    if (log.count < 64) log.codes[log.count++] = code;
}
