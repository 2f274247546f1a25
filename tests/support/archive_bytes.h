// archive_bytes.h - builds "data.avfs" images byte by byte, including damaged ones, and
// small file helpers shared by the archive and avfs tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/archive_format.h"
#include "support/deflate.h"
#include "support/files.h"

using Bytes = std::vector<unsigned char>;

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline void putU32(Bytes& out, uint32_t v) {
    out.resize(out.size() + 4);
    archivePutU32(&out[out.size() - 4], v);
}

// One archive image. entry() appends a well-formed entry unless sizes are overridden;
// rawNameField() lets a test store a whole name field without a NUL.
struct ArchiveImage {
    Bytes bytes;
    explicit ArchiveImage(int32_t entryCount, unsigned char headerFill = 0)
        : bytes(archiveHeaderSize, headerFill) {
        putU32(bytes, static_cast<uint32_t>(entryCount));
    }
    ArchiveImage& entry(const std::string& name, const Bytes& data) {
        const Bytes packed = zlibCompress(data);
        return entryRaw(name, packed, static_cast<uint32_t>(packed.size()),
                        static_cast<uint32_t>(data.size()));
    }
    ArchiveImage& entryRaw(const std::string& name, const Bytes& stored, uint32_t compressedSize,
                           uint32_t uncompressedSize) {
        Bytes field(archiveNameFieldSize, 0);
        std::memcpy(field.data(), name.data(), std::min(name.size(), size_t(archiveNameFieldSize)));
        return rawNameField(field, stored, compressedSize, uncompressedSize);
    }
    ArchiveImage& rawNameField(const Bytes& field, const Bytes& stored, uint32_t compressedSize,
                               uint32_t uncompressedSize) {
        bytes.insert(bytes.end(), field.begin(), field.end());
        putU32(bytes, compressedSize);
        putU32(bytes, uncompressedSize);
        bytes.insert(bytes.end(), stored.begin(), stored.end());
        return *this;
    }
};

inline void writeBytes(const std::string& path, const Bytes& bytes) { writeFile(path, bytes); }
