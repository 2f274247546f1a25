// byte_reader.h - what both picture decoders read their input with, and how they word a
// failure.
//
// The reader never reads past the end: a byte asked for beyond it reads as 0 and marks the
// input exhausted, which each decoder checks where it matters. Internal to src/image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "image/decoded_image.h"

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

// What a decode ends with, in `failure` when the caller gave one: nothing for code 0 (no
// failure), else "<text> in <where> at byte <n>"; without a `where` (null or "", before the
// first chunk or segment) "<text> at byte <n>".
inline void describeFailure(DecodeFailure* failure, int32_t code, const char* text,
                            const char* where, size_t byte) {
    if (!failure) return;
    *failure = DecodeFailure();
    if (!code) return;
    failure->code = code;
    failure->byte = int64_t(byte);
    if (where && where[0])
        snprintf(failure->reason, sizeof failure->reason, "%s in %s at byte %lld", text, where,
                 (long long)byte);
    else
        snprintf(failure->reason, sizeof failure->reason, "%s at byte %lld", text, (long long)byte);
}
