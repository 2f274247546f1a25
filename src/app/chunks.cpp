// chunks.cpp - the frame ranges of a render's chunks, the record each piece carries, and a
// chunk's start and end around the render loop.
#include "app/chunks.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/options.h"
#include "app/render_output.h"
#include "app/settings.h"
#include "audio/sample_rate.h"
#include "os/files.h"
#include "timeline/timeline.h"

// ---- hashes ------------------------------------------------------------------------------

uint64_t fnvAdd(uint64_t hash, const void* bytes, size_t size) {
    // The returned hash is the state to pass into the next call, so hashing "ab" at once equals
    // hashing "a", then "b". The multiplication wraps modulo 2^64, which unsigned arithmetic
    // defines.
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    return hash;
}

// Adds to *hash and *bytes instead of resetting them, so the caller must set both first. That lets
// dataHash run one hash through two files, while hashFile starts afresh.
static bool hashInto(const std::string& path, uint64_t* hash, long long* bytes,
                     std::string* error) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    std::vector<unsigned char> buffer(1 << 20);
    size_t got;
    while ((got = fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        *hash = fnvAdd(*hash, buffer.data(), got);
        *bytes += (long long)got;
    }
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
    // and it has to be asked before fclose.
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) *error = "cannot read " + path;
    return !failed;
}

bool hashFile(const std::string& path, uint64_t* hash, long long* bytes, std::string* error) {
    *hash = fnvStart;
    *bytes = 0;
    return hashInto(path, hash, bytes, error);
}

// Padded to 16 digits, so equal values always give equal text and records can be compared as
// strings: 255 becomes 00000000000000ff.
std::string hexText(uint64_t value) {
    char text[24];
    snprintf(text, sizeof text, "%016llx", (unsigned long long)value);
    return text;
}

// One hash runs over both files in this order. Changing the order or the list changes every render
// hash, and finished pieces would no longer match their render.
bool dataHash(std::string* hash, std::string* error) {
    uint64_t h = fnvStart;
    long long bytes = 0;
    for (const char* name : {"data.avfs", "music.mp3"})
        if (!hashInto(dataPath(name), &h, &bytes, error)) return false;
    *hash = hexText(h);
    return true;
}

// ---- records -----------------------------------------------------------------------------

std::string pieceRecordPath(const std::string& piece) { return piece + ".chunk"; }

// parsePieceRecord compares the first line with this text exactly, so a changed header makes
// beginChunk draw pieces with older records again.
static const char recordHeader[] = "kordalvimmer chunk 1";

// Writes the twelve keys that applyRecordLine reads; a key added here needs a branch there and a
// higher count in parsePieceRecord. 17 significant digits bring a double back exactly. The texts
// of open length are appended as strings, outside the fixed buffer.
std::string formatPieceRecord(const PieceRecord& r) {
    char numbers[512];
    snprintf(numbers, sizeof numbers,
             "chunk %d/%d\nframes %ld %ld\ntotal %ld\nfps %.17g\nfrom %.17g\nlossless %d\n"
             "bytes %lld\n",
             r.k, r.n, r.frames.first, r.frames.end, r.total, r.fps, r.from, r.lossless ? 1 : 0,
             r.bytes);
    return std::string(recordHeader) + "\nrender " + r.render + "\nsettings " + r.settings +
           "\ndata " + r.data + "\n" + numbers + "container " + r.container + "\nhash " + r.hash +
           "\n";
}

static bool parseWhole(const std::string& text, long long* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise refuse a
    // good number. *end is nonzero when characters follow the digits, as in "12x".
    errno = 0;
    long long v = strtoll(text.c_str(), &end, 10);
    if (errno || *end || v < 0) return false;
    *value = v;
    return true;
}

static bool parseReal(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = strtod(text.c_str(), &end);
    // strtod also accepts "inf" and "nan", which no frame rate or start time can be.
    if (errno || *end || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// One "key value" line of a record into the record; false when the value does not fit.
static bool applyRecordLine(const std::string& key, const std::string& value, PieceRecord* r) {
    long long a, b;
    if (key == "render") r->render = value;
    else if (key == "settings") r->settings = value;
    else if (key == "data") r->data = value;
    else if (key == "container") r->container = value;
    else if (key == "hash") r->hash = value;
    else if (key == "chunk") return parseChunkOfCount(value.c_str(), &r->k, &r->n);
    else if (key == "frames") {
        size_t space = value.find(' ');
        // "0 480" is frames 0 to 479. The end is exclusive, so an end equal to the start would be
        // an empty piece and is refused.
        if (space == std::string::npos || !parseWhole(value.substr(0, space), &a) ||
            !parseWhole(value.substr(space + 1), &b) || b <= a)
            return false;
        r->frames.first = (long)a;
        r->frames.end = (long)b;
    } else if (key == "total") {
        if (!parseWhole(value, &a) || a < 1) return false;
        r->total = (long)a;
    } else if (key == "fps") {
        return parseReal(value, &r->fps) && r->fps > 0;
    } else if (key == "from") {
        return parseReal(value, &r->from) && r->from >= 0;
    } else if (key == "lossless") {
        if (value != "0" && value != "1") return false;
        r->lossless = value == "1";
    } else if (key == "bytes") {
        return parseWhole(value, &r->bytes);
    } else {
        return false;
    }
    // Matters for the text keys, which are stored as they come: a blank hash or container fails
    // here. The branches that return early rely on their parsers, which refuse empty text
    // themselves.
    return !value.empty();
}

bool parsePieceRecord(const std::string& text, PieceRecord* record, std::string* error) {
    // Filled locally and copied out only at the end, so a refused record leaves the caller's
    // untouched.
    PieceRecord r;
    size_t at = 0;
    bool header = false;
    std::vector<std::string> seen;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // Every line must end in a newline, the last one too. A record cut off inside its hash
        // line is caught here instead of passing with a shorter hash.
        if (end == std::string::npos) {
            *error = "its last line is cut short";
            return false;
        }
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!header) {
            if (line != recordHeader) {
                *error = "it is not a chunk record";
                return false;
            }
            header = true;
            continue;
        }
        // Split at the first space only, since the settings value contains spaces of its own.
        // Without a space the whole line is the key and its value is empty, which applyRecordLine
        // refuses.
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (std::find(seen.begin(), seen.end(), key) != seen.end() ||
            !applyRecordLine(key, value, &r)) {
            *error = "its line '" + line + "' is not understood";
            return false;
        }
        seen.push_back(key);
    }
    // Unknown and repeated keys have been refused by now, so twelve accepted lines mean each key
    // appeared exactly once, in whatever order.
    static const size_t keys = 12;
    if (!header || seen.size() != keys) {
        *error = header ? "it is incomplete" : "it is empty";
        return false;
    }
    *record = r;
    return true;
}

bool readPieceRecord(const std::string& piece, PieceRecord* record, std::string* error) {
    const std::string path = pieceRecordPath(piece);
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        *error = errno == ENOENT ? "it has no chunk record (" + path + "): not a finished chunk"
                                 : "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t got;
    // A record is a few hundred bytes; anything much larger is not one.
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < 65536)
        text.append(buffer, got);
    fclose(file);
    std::string why;
    if (!parsePieceRecord(text, record, &why)) {
        *error = "its chunk record " + path + " is damaged: " + why;
        return false;
    }
    return true;
}

bool writePieceRecord(const std::string& piece, const PieceRecord& record, std::string* error) {
    const std::string path = pieceRecordPath(piece), part = path + ".part";
    const std::string text = formatPieceRecord(record);
    FILE* file = fopen(part.c_str(), "wb");
    if (!file) {
        *error = "cannot write " + part + ": " + strerror(errno);
        return false;
    }
    bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered bytes may reach the disk only in fclose, so its failure counts as a failed write.
    // It stands first in the expression so that the file is closed even after a short fwrite.
    written = fclose(file) == 0 && written;
    if (!written) {
        *error = "cannot write " + part;
        remove(part.c_str());
        return false;
    }
    if (!replaceFile(part.c_str(), path.c_str(), error)) {
        remove(part.c_str());
        return false;
    }
    return true;
}

bool pieceMatchesRecord(const std::string& piece, const PieceRecord& record, std::string* error) {
    uint64_t hash;
    long long bytes;
    if (!hashFile(piece, &hash, &bytes, error)) return false;
    // The size is compared before the hash only to give a more telling message; the whole piece
    // has been read either way.
    if (bytes != record.bytes) {
        *error = (bytes < record.bytes ? "it is short: " : "it is longer than it was: ") +
                 std::to_string(bytes) + " bytes where its chunk wrote " +
                 std::to_string(record.bytes);
        return false;
    }
    if (hexText(hash) != record.hash) {
        *error = "it is damaged: its bytes are not those its chunk wrote";
        return false;
    }
    return true;
}

// ---- a chunk of a render -----------------------------------------------------------------

// The last tick of the show reads just past showEndFrame.
static double showEndSeconds() { return double(showEndFrame) / showSampleRate; }

// Everything that makes the frames and their encoding what they are, in words. Two pieces
// with the same words (and so the same hash) belong to the same render.
static std::string renderSettings(const Settings& settings, int width, int height,
                                  const VideoFormat& format, const std::string& data) {
    // The chunk's index and count are left out, so all pieces of a render share one hash;
    // beginChunk compares those two separately. Whatever changes the picture or its encoding has
    // to appear in this text, or an outdated piece would be kept as complete.
    const Options& options = settings.options;
    char text[512];
    char to[32] = "end";
    // A negative `to` means no limit and stays "end"; 17 digits keep two close limits from reading
    // the same.
    if (options.to >= 0) snprintf(to, sizeof to, "%.17g", options.to);
    snprintf(text, sizeof text,
             "size=%dx%d fps=%.17g from=%.17g to=%s samples=%d motion-blur=%d crop=%s "
             "lossless=%d classic=%d",
             width, height, renderFps(settings), options.from, to, renderSamples(settings),
             (int)options.motionBlur, options.cropBand ? "band" : "none", options.lossless ? 1 : 0,
             options.classic ? 1 : 0);
    std::string codec;
    for (const std::string& arg : videoCodecArguments(format))
        codec += (codec.empty() ? "" : ",") + arg;
    return std::string(text) + " video=" + codec + " data=" + data;
}

bool beginChunk(const Settings& settings, int width, int height, ChunkRun* run, bool* done,
                int* status) {
    const Options& options = settings.options;
    const std::string& piece = options.renderOut;
    *done = false;
    *status = 1;
    PieceRecord& r = run->record;
    std::string error;
    if (!dataHash(&r.data, &error)) {
        fprintf(stderr, "kordalvimmer: %s\n", error.c_str());
        return false;
    }
    const double fps = renderFps(settings);
    const double end = options.to >= 0 ? std::min(options.to, showEndSeconds()) : showEndSeconds();
    // At least one frame, even when `from` is at or past the end: from=10 with to=10 counts 0
    // frames and becomes 1. chunkRange then accepts only chunk 1/1.
    r.total = std::max(1L, framesBefore(options.from, end, fps));
    if (!chunkRange(r.total, options.chunkIndex, options.chunkCount, &run->frames, &error)) {
        fprintf(stderr, "kordalvimmer: --chunk: %s\n", error.c_str());
        *status = 2;
        return false;
    }
    run->last = options.chunkIndex == options.chunkCount;
    VideoFormat format;
    format.width = width;
    format.height = height;
    format.fps = fps;
    format.lossless = options.lossless;
    r.settings = renderSettings(settings, width, height, format, r.data);
    r.render = hexText(fnvAdd(fnvStart, r.settings.data(), r.settings.size()));
    r.k = options.chunkIndex;
    r.n = options.chunkCount;
    r.fps = fps;
    r.from = options.from;
    r.lossless = options.lossless;
    r.container = videoContainer(piece);
    run->writeTo = piece + ".part";

    // A piece that is whole and of this very render is kept: running a chunk again after a
    // failure elsewhere draws only what is missing.
    PieceRecord there;
    // The cheap comparisons come first, so the piece's bytes are read only when its record already
    // fits. A reason left in `error` is dropped, because a missing or damaged piece just means
    // drawing it.
    if (readPieceRecord(piece, &there, &error) && there.render == r.render && there.k == r.k &&
        there.n == r.n && pieceMatchesRecord(piece, there, &error)) {
        fprintf(stderr, "render: %s is already complete (chunk %d/%d, frames %ld to %ld)\n",
                piece.c_str(), r.k, r.n, there.frames.first, there.frames.end - 1);
        *done = true;
        *status = 0;
        return true;
    }
    // Anything else there is from an unfinished or another render: its record goes first, so
    // that the piece is never taken as finished while it is being replaced.
    remove(pieceRecordPath(piece).c_str());
    return true;
}

bool finishChunk(const Options& options, ChunkRun* run, long frames) {
    const std::string& piece = options.renderOut;
    PieceRecord& r = run->record;
    // The record takes the count really drawn: a chunk starting at frame 450 that drew 150 holds
    // [450, 600).
    r.frames.first = run->frames.first;
    r.frames.end = run->frames.first + frames;
    std::string error;
    // The last chunk is exempt because it runs to the render's own end, which may differ from the
    // planned one; r.total keeps the planned count.
    if (!run->last && r.frames.end != run->frames.end) {
        fprintf(stderr, "kordalvimmer: chunk %d/%d drew %ld of its %ld frames\n", r.k, r.n, frames,
                run->frames.end - run->frames.first);
        remove(run->writeTo.c_str());
        return false;
    }
    uint64_t hash;
    // Hashed under the temporary name, before the rename, which also fills in r.bytes for the
    // record.
    if (!hashFile(run->writeTo, &hash, &r.bytes, &error) ||
        !replaceFile(run->writeTo.c_str(), piece.c_str(), &error)) {
        fprintf(stderr, "kordalvimmer: %s\n", error.c_str());
        return false;
    }
    r.hash = hexText(hash);
    // The record comes last. beginChunk removed any earlier one, so a run stopped between the
    // rename and this step leaves a piece without a record, and the next run draws it again.
    if (!writePieceRecord(piece, r, &error)) {
        fprintf(stderr, "kordalvimmer: %s\n", error.c_str());
        return false;
    }
    return true;
}
