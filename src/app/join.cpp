// join.cpp - the pieces of a chunked render checked and joined by ffmpeg's concat demuxer,
// which copies their packets and carries each piece's timestamps on from the last.
#include "app/join.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "app/options.h"
#include "app/render_output.h"
#include "os/files.h"
#include "os/process.h"

static std::string chunkName(int k, int n) {
    return "chunk " + std::to_string(k) + "/" + std::to_string(n);
}

// The words of two settings lines that differ: "fps=30 (fps=60 in a.mp4)".
static std::string settingsDifference(const std::string& these, const std::string& those,
                                      const std::string& thoseName) {
    std::vector<std::string> a = {""}, b = {""};
    for (char c : these) c == ' ' ? a.push_back("") : (void)(a.back() += c);
    for (char c : those) c == ' ' ? b.push_back("") : (void)(b.back() += c);
    std::string difference;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::find(b.begin(), b.end(), a[i]) != b.end()) continue;
        const std::string key = a[i].substr(0, a[i].find('=') + 1);
        std::string other;
        for (const std::string& word : b)
            if (word.compare(0, key.size(), key) == 0) other = word;
        difference += (difference.empty() ? "" : ", ") + a[i] +
                      (other.empty() ? "" : " where " + thoseName + " has " + other);
    }
    return difference.empty() ? "other settings" : difference;
}

// What the container of `out` can take of pieces like `first`.
static bool checkContainer(const JoinPiece& first, const std::string& out,
                           std::vector<std::string>* problems) {
    const std::string container = videoContainer(out);
    if (container == "mp4" && first.record.lossless) {
        problems->push_back(first.name + " is of a lossless render: join it into a .mkv master");
        return false;
    }
    // Matroska keeps times to the millisecond: an .mp4 made from it would not have the
    // steady frame times of a single run.
    if (container == "mp4" && first.record.container != "mp4") {
        problems->push_back(first.name +
                            " is a Matroska piece: join it into a .mkv, or render the pieces as "
                            ".mp4 to make an .mp4");
        return false;
    }
    return true;
}

bool checkPieceSet(const std::vector<JoinPiece>& pieces, const std::string& data,
                   const std::string& out, std::vector<size_t>* order,
                   std::vector<std::string>* problems) {
    problems->clear();
    order->clear();
    const JoinPiece* first = nullptr;
    std::map<int, size_t> byChunk;
    std::vector<int> accounted;  // chunks of pieces given but unusable
    bool unknown = false;        // a piece given whose chunk cannot be told
    for (size_t i = 0; i < pieces.size(); ++i) {
        const JoinPiece& piece = pieces[i];
        const PieceRecord& r = piece.record;
        if (!piece.problem.empty()) {
            problems->push_back(piece.name + ": " + piece.problem);
            // A piece whose record was read but whose bytes are not right still says which
            // chunk it was meant to be.
            if (r.k > 0) accounted.push_back(r.k);
            else unknown = true;
            continue;
        }
        if (!first) {
            first = &piece;
            if (!checkContainer(piece, out, problems)) return false;
        }
        const std::string which = piece.name + " (" + chunkName(r.k, r.n) + ")";
        // A piece refused below still says which chunk it was meant to be.
        accounted.push_back(r.k);
        if (r.render != first->record.render) {
            problems->push_back(
                which + " was made with other settings than " + first->name + ": " +
                settingsDifference(r.settings, first->record.settings, first->name));
            continue;
        }
        if (r.data != data) {
            problems->push_back(which + " was drawn from other data or music than the join's");
            continue;
        }
        if (r.n != first->record.n) {
            problems->push_back(which + " is of a render cut into " + std::to_string(r.n) +
                                " chunks, " + first->name + " of one cut into " +
                                std::to_string(first->record.n));
            continue;
        }
        auto [at, added] = byChunk.emplace(r.k, i);
        if (!added) {
            problems->push_back(chunkName(r.k, r.n) + " is given twice: " +
                                pieces[at->second].name + " and " + piece.name);
            continue;
        }
        // Its frames are those its chunk must hold, whatever the record says.
        FrameRange range;
        std::string error;
        if (!chunkRange(r.total, r.k, r.n, &range, &error) || r.frames.first != range.first ||
            (r.k < r.n ? r.frames.end != range.end : r.frames.end < range.end)) {
            problems->push_back(which + " holds frames " + std::to_string(r.frames.first) + " to " +
                                std::to_string(r.frames.end - 1) + " where its chunk is " +
                                std::to_string(range.first) + " to " +
                                std::to_string(range.end - 1));
        }
    }
    if (!first) {
        if (problems->empty()) problems->push_back("no pieces to join");
        return false;
    }
    const int n = first->record.n;
    for (int k = 1; k <= n; ++k) {
        if (byChunk.count(k)) {
            order->push_back(byChunk[k]);
        } else if (std::find(accounted.begin(), accounted.end(), k) == accounted.end()) {
            problems->push_back(chunkName(k, n) + " is missing" +
                                (unknown ? " (unless it is a piece named above)" : ""));
        }
    }
    if (problems->empty()) return true;
    order->clear();
    return false;
}

// 'name' with its quotes escaped, as the concat demuxer's list reads it.
static std::string concatQuoted(const std::string& name) {
    std::string quoted = "'";
    for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The list of pieces for the concat demuxer, which reads names relative to the list's own
// folder: they are made absolute.
static bool writeConcatList(const std::string& path, const std::vector<JoinPiece>& pieces,
                            const std::vector<size_t>& order, std::string* error) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        *error = "cannot write " + path;
        return false;
    }
    bool written = fputs("ffconcat version 1.0\n", file) >= 0;
    // Each piece lasts exactly its frames: the demuxer carries the timestamps on by these
    // durations, in microseconds, which it would otherwise take from the container (rounded
    // to its own units, and after the B-frames' delay). Worked out from the frame indices, the
    // starts fall within half a microsecond of the single run's, far less than a tick of any
    // container's clock.
    auto microseconds = [](long frame, double fps) { return std::llround(frame / fps * 1e6); };
    for (size_t i : order) {
        const PieceRecord& r = pieces[i].record;
        std::error_code failure;
        std::filesystem::path absolute = std::filesystem::absolute(pieces[i].name, failure);
        if (failure) {
            *error = "cannot tell where " + pieces[i].name + " is: " + failure.message();
            fclose(file);
            return false;
        }
        const long long duration =
            microseconds(r.frames.end, r.fps) - microseconds(r.frames.first, r.fps);
        written = fprintf(file, "file %s\nduration %lld.%06lld\n",
                          concatQuoted(absolute.string()).c_str(), duration / 1000000,
                          duration % 1000000) > 0 &&
                  written;
    }
    written = fclose(file) == 0 && written;
    if (!written) *error = "cannot write " + path;
    return written;
}

// The pieces of `order` joined into `out`: first into a temporary name, renamed when whole.
static int joinPieces(const std::string& ffmpeg, const std::string& music, const std::string& out,
                      const std::vector<JoinPiece>& pieces, const std::vector<size_t>& order) {
    const PieceRecord& r = pieces[order.front()].record;
    const std::string list = out + ".pieces", part = out + ".part";
    std::string error;
    if (!writeConcatList(list, pieces, order, &error)) {
        fprintf(stderr, "kordalvimmer: --join: %s\n", error.c_str());
        return 1;
    }
    char from[32];
    snprintf(from, sizeof from, "%.6f", r.from);
    std::vector<std::string> argv = {
        ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f",  "concat", "-safe",
        "0",    "-i",           list,        "-ss",   from,       "-i", music, "-map",   "0:v:0",
        "-map", "1:a:0",        "-c:v",      "copy"};
    for (const std::string& arg : audioCodecArguments(r.lossless)) argv.push_back(arg);
    argv.push_back("-shortest");
    for (const std::string& arg : containerArguments(out)) argv.push_back(arg);
    argv.push_back(part);
    ChildProcess* child = startProcessWithInput(argv, &error);
    std::string failure = error;
    int status = child ? finishProcess(child, &failure) : 1;
    remove(list.c_str());
    if (status != 0) {
        remove(part.c_str());
        fprintf(stderr, "kordalvimmer: --join: ffmpeg %s while joining into %s\n", failure.c_str(),
                out.c_str());
        return 1;
    }
    if (!replaceFile(part.c_str(), out.c_str(), &error)) {
        remove(part.c_str());
        fprintf(stderr, "kordalvimmer: --join: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int runJoin(const Options& options) {
    const std::string& out = options.joinOut;
    const std::string ffmpeg = findProgram("ffmpeg");
    if (ffmpeg.empty()) {
        fprintf(stderr,
                "kordalvimmer: --join needs the ffmpeg command, which is not on PATH "
                "(Debian: apt-get install ffmpeg)\n");
        return 1;
    }
    std::string data, error;
    if (!dataHash(&data, &error)) {
        fprintf(stderr, "kordalvimmer: --join: %s\n", error.c_str());
        return 1;
    }
    std::vector<JoinPiece> pieces;
    for (const std::string& name : options.joinPieces) {
        JoinPiece piece;
        piece.name = name;
        if (readPieceRecord(name, &piece.record, &piece.problem))
            pieceMatchesRecord(name, piece.record, &piece.problem);
        pieces.push_back(piece);
    }
    std::vector<size_t> order;
    std::vector<std::string> problems;
    if (!checkPieceSet(pieces, data, out, &order, &problems)) {
        for (const std::string& problem : problems)
            fprintf(stderr, "kordalvimmer: --join: %s\n", problem.c_str());
        fprintf(stderr, "kordalvimmer: --join: nothing is written to %s\n", out.c_str());
        return 1;
    }
    const PieceRecord& last = pieces[order.back()].record;
    fprintf(stderr, "join: %zu pieces, frames 0 to %ld, into %s\n", order.size(),
            last.frames.end - 1, out.c_str());
    if (int status = joinPieces(ffmpeg, dataPath("music.mp3"), out, pieces, order)) return status;
    fprintf(stderr, "join: wrote %s\n", out.c_str());
    return 0;
}
