// avfs - pack, list and extract "data.avfs" archives.
//
//   avfs pack OUT FILE...                  entry name = the file's base name
//   avfs list ARCHIVE                      name, compressed and uncompressed size per entry
//   avfs extract ARCHIVE -C DIR [NAME...]  all entries, or the named ones (ignoring case)
//   avfs --version
//
// The layout is in src/assets/archive_format.h. Packing is deterministic (zero header, zlib
// level 9), so the same files give the same bytes. Reading trusts nothing in the file:
// inputs must be regular files, every size is checked against the file before it is used,
// and entries are inflated in small pieces with their stated size checked as they grow, so
// memory never follows a size the archive merely claims. Every file written (the packed
// archive, each extracted entry) goes to a new temporary file beside its destination and is
// renamed over it: nothing is ever written through a link that already exists there.
// The file operations themselves, one set per system, are in avfs_files.h.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/archive_format.h"
#include "avfs_files.h"

#ifndef KV_VERSION
#define KV_VERSION "1.0.0"
#endif

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Entry {
    std::string name;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint64_t dataOffset;  // offset of the zlib stream in the file
};

// Names come from files we do not trust: show them without control bytes.
std::string printable(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '\\') {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

// ---- files -------------------------------------------------------------------------------
// The file layer's failures, as this program reports them.
void check(bool ok, const std::string& error) {
    if (!ok) throw Failure(error);
}

std::vector<unsigned char> readWholeFile(const std::string& path) {
    std::string error;
    InputFile file;
    check(file.open(path, &error), error);
    std::vector<unsigned char> bytes(file.size());
    check(file.readAt(0, bytes.data(), bytes.size(), &error), error);
    return bytes;
}

// ---- reading -------------------------------------------------------------------------------
struct ArchiveFile {
    std::string path;
    InputFile file;
    std::vector<Entry> entries;
};

void readArchive(const std::string& path, ArchiveFile* archive) {
    archive->path = path;
    std::string error;
    check(archive->file.open(path, &error), error);
    const uint64_t size = archive->file.size();
    unsigned char countBytes[4];
    if (size < uint64_t(archiveFirstEntryOffset) ||
        !archive->file.readAt(archiveCountOffset, countBytes, 4, &error))
        throw Failure(path + ": not an archive (shorter than its header)");
    const int32_t count = static_cast<int32_t>(archiveGetU32(countBytes));
    if (count < 0)
        throw Failure(path + ": damaged archive (negative entry count " + std::to_string(count) +
                      ")");
    uint64_t position = archiveFirstEntryOffset;
    unsigned char header[archiveEntryHeaderSize];
    for (int32_t i = 1; i <= count; ++i) {
        const std::string where =
            path + ": damaged archive: entry " + std::to_string(i) + " of " + std::to_string(count);
        if (size - position < uint64_t(archiveEntryHeaderSize) ||
            !archive->file.readAt(position, header, sizeof header, &error))
            throw Failure(where + " runs past the end of the file");
        const void* nul = memchr(header, 0, archiveNameFieldSize);
        if (!nul) throw Failure(where + " has a name without a terminating NUL");
        Entry e;
        e.name.assign(reinterpret_cast<const char*>(header),
                      static_cast<const unsigned char*>(nul) - header);
        e.compressedSize = archiveGetU32(header + archiveCompressedSizeOffset);
        e.uncompressedSize = archiveGetU32(header + archiveUncompressedSizeOffset);
        e.dataOffset = position + archiveEntryHeaderSize;
        if (size - e.dataOffset < e.compressedSize)
            throw Failure(where + " (" + printable(e.name) + ") runs past the end of the file");
        archive->entries.push_back(e);
        position = e.dataOffset + e.compressedSize;
    }
    if (position != size)
        fprintf(stderr, "avfs: %s: warning: %llu bytes after the last entry are ignored\n",
                path.c_str(), static_cast<unsigned long long>(size - position));
}

// Inflates one entry piece by piece into `sink`, checking the stated size as the output
// grows: memory stays at two small buffers whatever the entry claims.
template <class Sink>
void inflateEntry(const ArchiveFile& archive, const Entry& e, Sink sink) {
    const std::string what = archive.path + ": entry " + printable(e.name) + " is damaged";
    // deflate expands at most 1032 times: refuse sizes that cannot be true before starting.
    if (!archiveSizesPlausible(e.compressedSize, e.uncompressedSize))
        throw Failure(what + " (impossible sizes)");
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) throw Failure("zlib cannot start inflating");
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};

    static const size_t pieceSize = 64 * 1024;
    std::vector<unsigned char> in(pieceSize), out(pieceSize);
    uint64_t readSoFar = 0, produced = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (z.avail_in == 0 && readSoFar < e.compressedSize) {
            const size_t n = size_t(std::min<uint64_t>(pieceSize, e.compressedSize - readSoFar));
            std::string error;
            check(archive.file.readAt(e.dataOffset + readSoFar, in.data(), n, &error), error);
            readSoFar += n;
            z.next_in = in.data();
            z.avail_in = uInt(n);
        }
        const bool inputLeft = z.avail_in > 0 || readSoFar < e.compressedSize;
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        status = inflate(&z, inputLeft ? Z_NO_FLUSH : Z_FINISH);
        const size_t got = out.size() - z.avail_out;
        produced += got;
        if (produced > e.uncompressedSize)
            throw Failure(what + " (inflates to more than its stated " +
                          std::to_string(e.uncompressedSize) + " bytes)");
        if (got) sink(out.data(), got);
        if (status == Z_STREAM_END) break;
        if (status == Z_BUF_ERROR && !inputLeft)
            throw Failure(what + " (zlib: the stream is cut short)");
        if (status != Z_OK && status != Z_BUF_ERROR)
            throw Failure(what + " (zlib: " + zError(status) + ")");
    }
    if (produced != e.uncompressedSize)
        throw Failure(what + " (short data: " + std::to_string(produced) + " of its stated " +
                      std::to_string(e.uncompressedSize) + " bytes)");
}

// ---- commands ------------------------------------------------------------------------------
std::string baseName(const std::string& path) {
    std::string folder, name;
    splitPath(path, &folder, &name);
    return name;
}

// A file made in a folder by way of a PendingFile, failures thrown.
class NewFile {
public:
    NewFile(const OutputFolder& folder, const std::string& name, const std::string& shownName) {
        check(file_.create(folder, name, shownName, &error_), error_);
    }
    void write(const unsigned char* data, size_t count) {
        check(file_.write(data, count, &error_), error_);
    }
    void commit() { check(file_.commit(&error_), error_); }

private:
    PendingFile file_;
    std::string error_;
};

int pack(const std::string& outPath, const std::vector<std::string>& inputs) {
    std::vector<std::string> names;
    for (const std::string& input : inputs) {
        const std::string name = baseName(input);
        if (name.empty()) throw Failure(input + ": no file name");
        if (name.size() > size_t(archiveMaxNameLength))
            throw Failure(input + ": name \"" + printable(name) + "\" is " +
                          std::to_string(name.size()) + " bytes long; at most " +
                          std::to_string(archiveMaxNameLength) + " fit");
        for (const std::string& earlier : names)
            if (archiveNamesEqual(earlier.c_str(), name.c_str()))
                throw Failure(input + ": name \"" + printable(name) + "\" equals \"" +
                              printable(earlier) +
                              "\" ignoring case; the show could never find it");
        names.push_back(name);
    }
    if (names.size() > INT32_MAX) throw Failure("too many files");
    std::string outFolder, outName;
    splitPath(outPath, &outFolder, &outName);
    if (outName.empty() || outName == "." || outName == "..")
        throw Failure(outPath + ": not a file name");

    std::vector<unsigned char> out(archiveFirstEntryOffset, 0);
    archivePutU32(&out[archiveCountOffset], static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::vector<unsigned char> data = readWholeFile(inputs[i]);
        if (data.size() > UINT32_MAX / 2)
            throw Failure(inputs[i] + ": too large for an archive entry");
        uLongf packedSize = compressBound(data.size());
        std::vector<unsigned char> packed(packedSize);
        if (compress2(packed.data(), &packedSize, data.data(), data.size(), 9) != Z_OK)
            throw Failure(inputs[i] + ": compression failed");
        const size_t start = out.size();
        out.resize(start + archiveEntryHeaderSize, 0);
        memcpy(&out[start], names[i].data(), names[i].size());
        archivePutU32(&out[start + archiveCompressedSizeOffset], static_cast<uint32_t>(packedSize));
        archivePutU32(&out[start + archiveUncompressedSizeOffset],
                      static_cast<uint32_t>(data.size()));
        out.insert(out.end(), packed.begin(), packed.begin() + packedSize);
    }
    OutputFolder folder;
    std::string error;
    check(folder.open(outFolder, false, &error), error);
    NewFile file(folder, outName, outPath);
    file.write(out.data(), out.size());
    file.commit();
    return 0;
}

int list(const std::string& path) {
    ArchiveFile archive;
    readArchive(path, &archive);
    for (const Entry& e : archive.entries)
        printf("%s\t%u\t%u\n", printable(e.name).c_str(), e.compressedSize, e.uncompressedSize);
    if (fflush(stdout) != 0 || ferror(stdout)) throw Failure("standard output: write error");
    return 0;
}

// An entry name may only become a plain file directly inside DIR.
bool safeFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f) return false;
    return systemTakesFileName(name);
}

// Returns false (after a message) when the entry was refused.
bool extractOne(const ArchiveFile& archive, const Entry& e, const OutputFolder& folder) {
    const std::string& directoryName = folder.path();
    if (!safeFileName(e.name)) {
        fprintf(stderr, "avfs: refusing entry \"%s\": its name would not stay inside %s\n",
                printable(e.name).c_str(), directoryName.c_str());
        return false;
    }
    // A damaged entry is reported and skipped (its temporary file goes with it); the others
    // are still worth having.
    try {
        NewFile file(folder, e.name, directoryName + "/" + printable(e.name));
        inflateEntry(archive, e,
                     [&](const unsigned char* data, size_t count) { file.write(data, count); });
        file.commit();
    } catch (const Failure& failure) {
        fprintf(stderr, "avfs: %s\n", failure.what());
        return false;
    }
    return true;
}

int extract(const std::string& path, const std::string& directoryName,
            const std::vector<std::string>& names) {
    ArchiveFile archive;
    readArchive(path, &archive);
    OutputFolder folder;
    std::string error;
    check(folder.open(directoryName, true, &error), error);

    int status = 0;
    if (names.empty()) {
        for (size_t i = 0; i < archive.entries.size(); ++i) {
            const Entry& e = archive.entries[i];
            bool hidden = false;
            for (size_t j = 0; j < i && !hidden; ++j)
                hidden = archiveNamesEqual(archive.entries[j].name.c_str(), e.name.c_str());
            if (hidden) {
                // The show finds the first of such names only; writing both would let
                // the unreachable one overwrite the real one.
                fprintf(stderr,
                        "avfs: skipping entry %zu \"%s\": an earlier entry has the same name "
                        "ignoring case\n",
                        i + 1, printable(e.name).c_str());
                continue;
            }
            if (!extractOne(archive, e, folder)) status = 1;
        }
    } else {
        for (const std::string& name : names) {
            const Entry* found = nullptr;
            for (const Entry& e : archive.entries)
                if (archiveNamesEqual(e.name.c_str(), name.c_str())) {
                    found = &e;
                    break;
                }
            if (!found) {
                fprintf(stderr, "avfs: %s: no entry named \"%s\"\n", path.c_str(),
                        printable(name).c_str());
                status = 1;
            } else if (!extractOne(archive, *found, folder)) {
                status = 1;
            }
        }
    }
    return status;
}

const char usage[] =
    "usage: avfs pack OUT FILE... | avfs list ARCHIVE | avfs extract ARCHIVE -C DIR [NAME...] | "
    "avfs --version";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = commandLineArguments(argc, argv);
    try {
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            printf("%s\n", usage);
            return 0;
        }
        if (args.size() == 1 && args[0] == "--version") {
            printf("avfs %s\n", KV_VERSION);
            return 0;
        }
        if (args.size() >= 3 && args[0] == "pack")
            return pack(args[1], {args.begin() + 2, args.end()});
        if (args.size() == 2 && args[0] == "list") return list(args[1]);
        if (args.size() >= 4 && args[0] == "extract" && args[2] == "-C" && !args[3].empty())
            return extract(args[1], args[3], {args.begin() + 4, args.end()});
        fprintf(stderr, "%s\n", usage);
        return 2;
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "avfs: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        fprintf(stderr, "avfs: %s\n", e.what());
        return 1;
    }
}
