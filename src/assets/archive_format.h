// archive_format.h - the byte layout of "data.avfs", in one place for the show's reader,
// the avfs tool and the tests that build archives byte by byte.
//
// All integers little-endian, no alignment, padding or trailer:
//   offset 0   25 header bytes (never read; written as zeros)
//   offset 25  int32 entryCount
//   offset 29  entryCount entries back to back, each:
//                128-byte name field, NUL-terminated (at most 127 characters)
//                uint32 compressedSize, uint32 uncompressedSize
//                compressedSize bytes of one zlib stream (RFC 1950)
// The next entry starts archiveEntryHeaderSize + compressedSize bytes after an entry's start.
#pragma once

#include <cstdint>

static const int archiveHeaderSize = 25;
static const int archiveCountOffset = archiveHeaderSize;
static const int archiveFirstEntryOffset = archiveHeaderSize + 4;
static const int archiveNameFieldSize = 128;
static const int archiveMaxNameLength = archiveNameFieldSize - 1;
static const int archiveEntryHeaderSize = archiveNameFieldSize + 4 + 4;
// Offsets inside an entry header.
static const int archiveCompressedSizeOffset = archiveNameFieldSize;
static const int archiveUncompressedSizeOffset = archiveNameFieldSize + 4;

// deflate cannot expand data more than 1032 times, plus the stream's few bytes of framing:
// a stored size beyond that is a lie, and believing it would only make a reader allocate
// for nothing.
static const uint64_t archiveMaxExpansion = 1032;
static const uint64_t archiveFramingSlack = 64;
inline bool archiveSizesPlausible(uint32_t compressedSize, uint32_t uncompressedSize) {
    return uint64_t(uncompressedSize) <=
           uint64_t(compressedSize) * archiveMaxExpansion + archiveFramingSlack;
}

// Entry names match ignoring the case of ASCII letters only, whatever the locale
// (the show's _stricmp rule).
inline bool archiveNamesEqual(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (!ca) return true;
    }
}

inline uint32_t archiveGetU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void archivePutU32(unsigned char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}
