// avfs - pack, list and extract "data.avfs" archives.
//
//   avfs pack OUT FILE...                  entry name = the file's base name
//   avfs list ARCHIVE                      name, compressed and uncompressed size per entry
//   avfs extract ARCHIVE -C DIR [NAME...]  all entries, or the named ones (ignoring case)
//
// Format (little-endian, no padding): 25 header bytes, int32 entryCount, then per entry a
// 128-byte NUL-terminated name, uint32 compressedSize, uint32 uncompressedSize and one zlib
// stream. Packing is deterministic (zero header, zlib level 9), so the same files give the
// same bytes. Reading trusts nothing in the file: every size is checked against the file
// before it is used, and extraction only ever creates plain files directly inside DIR.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const size_t headerSize = 25;
const size_t nameFieldSize = 128;
const size_t entryHeaderSize = nameFieldSize + 8;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Entry {
    std::string name;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    size_t dataOffset;   // offset of the zlib stream in the file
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

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) { return lowerAscii(a) == lowerAscii(b); }

std::vector<unsigned char> readFile(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw Failure(path + ": is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure(path + ": " + strerror(errno));
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Failure(path + ": read error");
    return bytes;
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) throw Failure(path + ": " + strerror(errno));
    bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = fflush(out) == 0 && ok;
    const int error = errno;
    ok = fclose(out) == 0 && ok;
    if (!ok) {
        remove(path.c_str());
        throw Failure(path + ": write error: " + strerror(error ? error : EIO));
    }
}

uint32_t getU32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putU32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// ---- reading ------------------------------------------------------------------------------
struct ArchiveFile {
    std::string path;
    std::vector<unsigned char> bytes;
    std::vector<Entry> entries;
};

ArchiveFile readArchive(const std::string& path) {
    ArchiveFile archive{path, readFile(path), {}};
    const std::vector<unsigned char>& b = archive.bytes;
    if (b.size() < headerSize + 4) throw Failure(path + ": not an archive (shorter than its header)");
    const int32_t count = static_cast<int32_t>(getU32(&b[headerSize]));
    if (count < 0) throw Failure(path + ": damaged archive (negative entry count " + std::to_string(count) + ")");
    size_t position = headerSize + 4;
    for (int32_t i = 1; i <= count; ++i) {
        const std::string where = path + ": damaged archive: entry " + std::to_string(i) + " of " + std::to_string(count);
        if (b.size() - position < entryHeaderSize) throw Failure(where + " runs past the end of the file");
        const unsigned char* field = &b[position];
        const void* nul = memchr(field, 0, nameFieldSize);
        if (!nul) throw Failure(where + " has a name without a terminating NUL");
        Entry e;
        e.name.assign(reinterpret_cast<const char*>(field), static_cast<const unsigned char*>(nul) - field);
        e.compressedSize = getU32(field + nameFieldSize);
        e.uncompressedSize = getU32(field + nameFieldSize + 4);
        e.dataOffset = position + entryHeaderSize;
        if (b.size() - e.dataOffset < e.compressedSize) throw Failure(where + " (" + printable(e.name) + ") runs past the end of the file");
        archive.entries.push_back(e);
        position = e.dataOffset + e.compressedSize;
    }
    if (position != b.size())
        fprintf(stderr, "avfs: %s: warning: %zu bytes after the last entry are ignored\n", path.c_str(), b.size() - position);
    return archive;
}

std::vector<unsigned char> inflateEntry(const ArchiveFile& archive, const Entry& e) {
    // deflate expands at most 1032 times (plus framing): refuse sizes that cannot be true
    // rather than allocate for them.
    if (uint64_t(e.uncompressedSize) > uint64_t(e.compressedSize) * 1032u + 64u)
        throw Failure(archive.path + ": entry " + printable(e.name) + " is damaged (impossible sizes)");
    std::vector<unsigned char> out(e.uncompressedSize);
    unsigned char dummy = 0;
    uLongf length = e.uncompressedSize;
    const int status = uncompress(out.empty() ? &dummy : out.data(), &length, &archive.bytes[0] + e.dataOffset,
                                  e.compressedSize);
    if (status != Z_OK || length != e.uncompressedSize)
        throw Failure(archive.path + ": entry " + printable(e.name) + " is damaged (zlib: " +
                      (status == Z_OK ? "short data" : zError(status)) + ")");
    return out;
}

// ---- commands ------------------------------------------------------------------------------
std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int pack(const std::string& outPath, const std::vector<std::string>& inputs) {
    std::vector<std::string> names;
    for (const std::string& input : inputs) {
        const std::string name = baseName(input);
        if (name.empty()) throw Failure(input + ": no file name");
        if (name.size() >= nameFieldSize)
            throw Failure(input + ": name \"" + printable(name) + "\" is " + std::to_string(name.size()) +
                          " bytes long; at most 127 fit");
        for (const std::string& earlier : names)
            if (equalIgnoringCase(earlier, name))
                throw Failure(input + ": name \"" + printable(name) + "\" equals \"" + printable(earlier) +
                              "\" ignoring case; the show could never find it");
        names.push_back(name);
    }
    if (names.size() > INT32_MAX) throw Failure("too many files");

    std::vector<unsigned char> out(headerSize, 0);
    putU32(out, static_cast<uint32_t>(names.size()));
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::vector<unsigned char> data = readFile(inputs[i]);
        if (data.size() > UINT32_MAX / 2) throw Failure(inputs[i] + ": too large for an archive entry");
        uLongf packedSize = compressBound(data.size());
        std::vector<unsigned char> packed(packedSize);
        if (compress2(packed.data(), &packedSize, data.data(), data.size(), 9) != Z_OK)
            throw Failure(inputs[i] + ": compression failed");
        const size_t fieldStart = out.size();
        out.resize(fieldStart + nameFieldSize, 0);
        memcpy(&out[fieldStart], names[i].data(), names[i].size());
        putU32(out, static_cast<uint32_t>(packedSize));
        putU32(out, static_cast<uint32_t>(data.size()));
        out.insert(out.end(), packed.begin(), packed.begin() + packedSize);
    }
    writeFile(outPath, out);
    return 0;
}

int list(const std::string& path) {
    const ArchiveFile archive = readArchive(path);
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
    return true;
}

// Returns false (after a message) when the entry was refused.
bool extractOne(const ArchiveFile& archive, const Entry& e, int directory, const std::string& directoryName) {
    if (!safeFileName(e.name)) {
        fprintf(stderr, "avfs: refusing entry \"%s\": its name would not stay inside %s\n", printable(e.name).c_str(),
                directoryName.c_str());
        return false;
    }
    const std::vector<unsigned char> data = inflateEntry(archive, e);
    // O_NOFOLLOW: a symbolic link planted in DIR under an entry's name must not redirect us.
    const int fd = openat(directory, e.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        fprintf(stderr, "avfs: refusing entry \"%s\": %s/%s: %s\n", printable(e.name).c_str(), directoryName.c_str(),
                printable(e.name).c_str(), strerror(errno));
        return false;
    }
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            close(fd);
            throw Failure(directoryName + "/" + printable(e.name) + ": write error: " + strerror(error));
        }
        done += size_t(n);
    }
    if (close(fd) != 0) throw Failure(directoryName + "/" + printable(e.name) + ": " + strerror(errno));
    return true;
}

int extract(const std::string& path, const std::string& directoryName, const std::vector<std::string>& names) {
    const ArchiveFile archive = readArchive(path);
    if (mkdir(directoryName.c_str(), 0755) != 0 && errno != EEXIST)
        throw Failure(directoryName + ": " + strerror(errno));
    const int directory = open(directoryName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) throw Failure(directoryName + ": " + strerror(errno));

    int status = 0;
    try {
        if (names.empty()) {
            for (size_t i = 0; i < archive.entries.size(); ++i) {
                const Entry& e = archive.entries[i];
                bool hidden = false;
                for (size_t j = 0; j < i && !hidden; ++j) hidden = equalIgnoringCase(archive.entries[j].name, e.name);
                if (hidden) {
                    // The show finds the first of such names only; writing both would let
                    // the unreachable one overwrite the real one.
                    fprintf(stderr, "avfs: skipping entry %zu \"%s\": an earlier entry has the same name ignoring case\n",
                            i + 1, printable(e.name).c_str());
                    continue;
                }
                if (!extractOne(archive, e, directory, directoryName)) status = 1;
            }
        } else {
            for (const std::string& name : names) {
                const Entry* found = nullptr;
                for (const Entry& e : archive.entries)
                    if (equalIgnoringCase(e.name, name)) {
                        found = &e;
                        break;
                    }
                if (!found) {
                    fprintf(stderr, "avfs: %s: no entry named \"%s\"\n", path.c_str(), printable(name).c_str());
                    status = 1;
                } else if (!extractOne(archive, *found, directory, directoryName)) {
                    status = 1;
                }
            }
        }
    } catch (...) {
        close(directory);
        throw;
    }
    close(directory);
    return status;
}

const char usage[] = "usage: avfs pack OUT FILE... | avfs list ARCHIVE | avfs extract ARCHIVE -C DIR [NAME...]";

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            printf("%s\n", usage);
            return 0;
        }
        if (args.size() >= 3 && args[0] == "pack") return pack(args[1], {args.begin() + 2, args.end()});
        if (args.size() == 2 && args[0] == "list") return list(args[1]);
        if (args.size() >= 4 && args[0] == "extract" && args[2] == "-C" && !args[3].empty())
            return extract(args[1], args[3], {args.begin() + 4, args.end()});
        fprintf(stderr, "%s\n", usage);
        return 2;
    } catch (const std::exception& e) {
        fprintf(stderr, "avfs: %s\n", e.what());
        return 1;
    }
}
