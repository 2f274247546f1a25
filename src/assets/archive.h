// archive.h - "data.avfs": every picture, GLSL source and .3ds scene of the show.
//
// The byte layout is in archive_format.h. Lookups scan from the first entry and match names
// ignoring ASCII case; the first match wins.
//
// Main thread only: every call moves the one shared file position.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class Archive {
public:
    // Opens the archive and reads its entry count; false (with a console line) when the
    // file cannot be opened or is not an archive.
    bool open(const char* path);
    // The inflated entry in a new malloc'ed block of exactly entrySize(name) bytes (the
    // caller frees it), or null when the entry is missing or damaged (console line). The
    // size goes to *size when asked for, so that the archive is scanned once.
    unsigned char* load(const char* name, uint32_t* size = nullptr);
    // The entry's inflated size, or 0 when it is missing.
    uint32_t entrySize(const char* name);
    // Whether an entry of that name is there, without a console line or a damage report:
    // for entries the caller can do without. A header that breaks before it answers false;
    // the lookup of an entry the show needs then names the damage.
    bool contains(const char* name);
    // Closes the file; every later lookup reports its entry as missing.
    void close();

    FILE* file = nullptr;
    int32_t entryCount = 0;
    int64_t fileSize = 0;     // bytes in the file: no stored size may reach past it
    bool quiet = false;       // no console lines (the timeline trace may own stdout)
    std::string archivePath;  // as opened, for the damage lines on stderr
};
