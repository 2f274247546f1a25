// test_archive.h - an archive file made on the spot from a list of entries.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/archive_bytes.h"
#include "support/files.h"

// An archive file of the given entries, in a folder of this process's own: ctest runs the
// tests of one binary as processes side by side, and several write the same name. The
// folder goes when the process ends.
inline std::string writeTestArchive(const char* fileName,
                                    const std::vector<std::pair<std::string, Bytes>>& entries) {
    static TempDir folder("kv-test-archives");
    ArchiveImage image((int32_t)entries.size());
    for (const auto& e : entries) image.entry(e.first, e.second);
    std::string path = folder / fileName;
    writeBytes(path, image.bytes);
    return path;
}
