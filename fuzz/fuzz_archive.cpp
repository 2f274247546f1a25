// Fuzz target: any bytes as "data.avfs". Open, then look up a few names the way the loaders
// do (size after load, names differing in case, a name longer than any stored one).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path = [] {
        // The archive reads a FILE*: a file in memory-backed /dev/shm keeps the runs fast.
        char pattern[] = "/dev/shm/kv-fuzz-archive-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd < 0) {
            std::strcpy(pattern, "/tmp/kv-fuzz-archive-XXXXXX");
            fd = mkstemp(pattern);
        }
        if (fd >= 0) close(fd);
        return std::string(pattern);
    }();
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return 0;
    fwrite(data, 1, size, out);
    fclose(out);

    Archive archive;
    archive.quiet = true;
    if (archive.open(path.c_str())) {
        // The last name is longer than any name an entry can hold (127 characters).
        static const char* const names[] = {
            "a", "glow.vert", "GLOW.VERT", "koryt1.3ds",
            ("nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"
             "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn")};
        for (const char* name : names) {
            unsigned char* block = archive.load(name);
            const uint32_t bytes = archive.entrySize(name);
            // The block holds exactly entrySize bytes: touch both ends.
            if (block && bytes) {
                volatile unsigned char sink = block[0];
                sink = block[bytes - 1];
                (void)sink;
            }
            free(block);
        }
    }
    if (archive.file) fclose(archive.file);
    return 0;
}
