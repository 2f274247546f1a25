// archive.cpp - reading "data.avfs".
//
// Every lookup scans from the first entry and the first name equal ignoring ASCII case wins.
// The file is not trusted: every stored size is checked against the bytes the file really
// holds before anything is allocated or read, so a damaged archive gives a console line and
// "not found", never a huge allocation, a read past the end or a hang.
#include "assets/archive.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "assets/archive_format.h"
#include "assets/damage.h"
#include "os/console.h"
#include "os/text_format.h"

static const int nameFieldSize = archiveNameFieldSize;
static const int64_t entryHeaderSize = archiveEntryHeaderSize;

static void say(const Archive* archive, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
static void say(const Archive* archive, const char* format, ...) {
    if (archive->quiet) return;
    va_list args;
    va_start(args, format);
    consolePrintf("%s", formatText(format, args).c_str());
    va_end(args);
}

// Damage goes to stderr (see damage.h), except for a quiet archive: its reader (the timeline
// trace) says in its own words what a bad archive costs it.
static void damaged(const Archive* archive, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
static void damaged(const Archive* archive, const char* format, ...) {
    if (archive->quiet) return;
    va_list args;
    va_start(args, format);
    reportDamage("%s", formatText(format, args).c_str());
    va_end(args);
}

static bool readU32(FILE* file, uint32_t* value) {
    unsigned char b[4];
    if (fread(b, 1, 4, file) != 4) return false;
    *value = archiveGetU32(b);
    return true;
}

bool Archive::open(const char* path) {
    file = fopen(path, "rb");
    entryCount = 0;
    fileSize = 0;
    if (!file) {
        say(this, "Uwaga, plik %s nie istnieje lub nie moze zostac otworzony!\n", path);
        damaged(this, "%s cannot be opened", path);
        return false;
    }
    uint32_t count = 0;
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
    if (size < archiveFirstEntryOffset || fseek(file, archiveCountOffset, SEEK_SET) != 0 ||
        !readU32(file, &count)) {
        // A directory, a pipe or a file too short to hold the entry count.
        say(this, "Uwaga, plik %s nie jest archiwum (brak naglowka)!\n", path);
        damaged(this, "%s is not an archive (shorter than its header)", path);
        fclose(file);
        file = nullptr;
        return false;
    }
    fileSize = size;
    entryCount = static_cast<int32_t>(count);
    archivePath = path;
    say(this, "Inicjalizacja pliku %s zakonczona pomyslnie.\n", path);
    return true;
}

// The shared scan. On a match the stream stands at the entry's uncompressedSize and the
// sizes are known to fit in the file; on no match (or damage) the not-found line is printed.
struct EntryInfo {
    uint32_t compressedSize;
    uint32_t uncompressedSize;
};

enum EntryHeader { headerRead, headerPastEnd, headerNameUnended };

// The header of the entry at `position`: its name and sizes, checked against the bytes the
// file holds, the stream left just after uncompressedSize.
static EntryHeader readEntryHeader(Archive* archive, int64_t position, char* entryName,
                                   uint32_t* compressed, uint32_t* uncompressed) {
    FILE* file = archive->file;
    const int64_t left = archive->fileSize - position;
    if (left < entryHeaderSize || fseek(file, static_cast<long>(position), SEEK_SET) != 0 ||
        fread(entryName, 1, nameFieldSize, file) != size_t(nameFieldSize) ||
        !readU32(file, compressed) || !readU32(file, uncompressed))
        return headerPastEnd;
    if (!memchr(entryName, 0, nameFieldSize)) return headerNameUnended;
    if (int64_t(*compressed) > left - entryHeaderSize) return headerPastEnd;
    return headerRead;
}

// The damage lines on stderr name the archive and the entry where it breaks, not the name
// looked for: every lookup past a cut meets the same break, and one line says it.
static bool brokenEntry(Archive* archive, const char* name, int32_t i, EntryHeader header) {
    if (header == headerNameUnended) {
        say(archive,
            "Plik %s nie zostal odnaleziony: archiwum uszkodzone, nazwa wpisu %d bez "
            "zakonczenia.\n",
            name, i);
        damaged(archive, "%s is damaged: entry %d has a name without its end",
                archive->archivePath.c_str(), i);
    } else {
        say(archive,
            "Plik %s nie zostal odnaleziony: archiwum uszkodzone, wpis %d wychodzi poza koniec "
            "pliku.\n",
            name, i);
        damaged(archive, "%s is damaged: entry %d runs past the end of the file",
                archive->archivePath.c_str(), i);
    }
    return false;
}

// What a scan for one name met: the entry (its sizes in *info), the end of the entries, or
// a header that breaks at entry *brokenAt. Silent: the callers word what it costs them.
enum ScanResult { scanFound, scanMissing, scanBroken };

static ScanResult scanFor(Archive* archive, const char* name, EntryInfo* info, int32_t* brokenAt,
                          EntryHeader* broken) {
    int64_t position = archiveFirstEntryOffset;
    char entryName[nameFieldSize];
    // A negative count holds no entries; an absurd one ends at the end of the file.
    for (int32_t i = 1; i <= archive->entryCount; ++i) {
        uint32_t compressed = 0, uncompressed = 0;
        const EntryHeader header =
            readEntryHeader(archive, position, entryName, &compressed, &uncompressed);
        if (header != headerRead) {
            *brokenAt = i;
            *broken = header;
            return scanBroken;
        }
        if (archiveNamesEqual(entryName, name)) {
            info->compressedSize = compressed;
            info->uncompressedSize = uncompressed;
            return scanFound;  // the stream stands just after uncompressedSize
        }
        position += entryHeaderSize + compressed;
    }
    return scanMissing;
}

static bool findEntry(Archive* archive, const char* name, EntryInfo* info) {
    if (!archive->file) {
        // open failed: every name is missing, and the missing stream stays untouched.
        say(archive, "Plik %s nie zostal odnaleziony w archiwum.\n", name);
        return false;
    }
    int32_t brokenAt = 0;
    EntryHeader broken = headerRead;
    const ScanResult scan = scanFor(archive, name, info, &brokenAt, &broken);
    if (scan == scanBroken) return brokenEntry(archive, name, brokenAt, broken);
    if (scan == scanMissing) {
        say(archive, "Plik %s nie zostal odnaleziony w archiwum.\n", name);
        damaged(archive, "%s has no entry %s", archive->archivePath.c_str(), name);
        return false;
    }
    if (!archiveSizesPlausible(info->compressedSize, info->uncompressedSize)) {
        say(archive, "Plik %s jest uszkodzony w archiwum (niemozliwe rozmiary).\n", name);
        damaged(archive, "%s: entry %s is damaged (impossible sizes)",
                archive->archivePath.c_str(), name);
        return false;
    }
    return true;
}

bool Archive::contains(const char* name) {
    if (!file) return false;
    EntryInfo info;
    int32_t brokenAt = 0;
    EntryHeader broken = headerRead;
    return scanFor(this, name, &info, &brokenAt, &broken) == scanFound;
}

unsigned char* Archive::load(const char* name, uint32_t* size) {
    EntryInfo info;
    if (!findEntry(this, name, &info)) return nullptr;
    // At least one byte each, so that an empty entry still gets a valid, freeable block.
    unsigned char* result =
        static_cast<unsigned char*>(malloc(info.uncompressedSize ? info.uncompressedSize : 1));
    unsigned char* packed =
        static_cast<unsigned char*>(malloc(info.compressedSize ? info.compressedSize : 1));
    if (!result || !packed) {
        free(result);
        free(packed);
        say(this, "Brak pamieci na plik %s (%u bajtow).\n", name, info.uncompressedSize);
        damaged(this, "%s: no memory for entry %s (%u bytes)", archivePath.c_str(), name,
                info.uncompressedSize);
        return nullptr;
    }
    uLongf inflated = info.uncompressedSize;
    const bool read = fread(packed, 1, info.compressedSize, file) == info.compressedSize;
    // A short inflation is as bad as a zlib error: the caller would use bytes nobody wrote.
    const bool good = read && uncompress(result, &inflated, packed, info.compressedSize) == Z_OK &&
                      inflated == info.uncompressedSize;
    free(packed);
    if (!good) {
        free(result);
        say(this, "Blad dekompresji pliku %s: dane w archiwum sa uszkodzone.\n", name);
        damaged(this,
                "%s: entry %s is damaged (its compressed data does not inflate to its %u bytes)",
                archivePath.c_str(), name, info.uncompressedSize);
        return nullptr;
    }
    say(this, "Ladowanie pliku %s do pamieci zakonczone sukcesem.\n", name);
    if (size) *size = info.uncompressedSize;
    return result;
}

uint32_t Archive::entrySize(const char* name) {
    EntryInfo info;
    if (!findEntry(this, name, &info)) return 0;
    return info.uncompressedSize;
}

void Archive::close() {
    if (file) fclose(file);
    file = nullptr;
    entryCount = 0;
    fileSize = 0;
}
