// chunks.h - a render cut into N chunks of equal frame ranges, each rendered by a process of
// its own (on this machine or another) into a video piece, and what a piece says of itself
// so that the join (join.h) can check it.
//
// Frame i of a chunk is frame i of the whole render: its time, and the sub-frames of its
// motion blur, come from the whole render's frame index, so the frames at a seam are those
// a single run draws there. A piece is written under a temporary name and renamed when it is
// whole; then its record, PIECE.chunk, is written the same way. A piece without its record
// is unfinished, whatever its bytes look like.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/chunk_range.h"

struct Options;
struct Settings;

// 64-bit FNV-1a, carried on over several pieces of text or files from fnvStart.
static const uint64_t fnvStart = 14695981039346656037ull;
uint64_t fnvAdd(uint64_t hash, const void* bytes, size_t size);
// A file's size and hash; false with the reason in *error when it cannot be read.
bool hashFile(const std::string& path, uint64_t* hash, long long* bytes, std::string* error);
std::string hexText(uint64_t value);

// What a finished piece holds, as its record says.
struct PieceRecord {
    std::string render;    // hash of the whole render's settings (hexText)
    std::string settings;  // those settings in words: "size=320x180 fps=60 ..."
    std::string data;      // hash of the data and the music it was drawn from
    int k = 0, n = 0;      // chunk K of N
    FrameRange frames;     // the frames it holds
    long total = 0;        // frames of the whole render as cut (the last chunk may hold more)
    double fps = 0, from = 0;
    bool lossless = false;
    std::string container;  // videoContainer's name: "mp4", "matroska"
    long long bytes = 0;    // the piece's size
    std::string hash;       // hash of the piece's bytes
};

// PIECE.chunk
std::string pieceRecordPath(const std::string& piece);
std::string formatPieceRecord(const PieceRecord& record);
// false with the reason in *error for text that is not a whole record.
bool parsePieceRecord(const std::string& text, PieceRecord* record, std::string* error);
// The record of `piece`; false with the reason in *error (none, unreadable, damaged).
bool readPieceRecord(const std::string& piece, PieceRecord* record, std::string* error);
// Written to a temporary name and renamed: a record is there whole or not at all.
bool writePieceRecord(const std::string& piece, const PieceRecord& record, std::string* error);
// The piece's size and bytes are those its record names.
bool pieceMatchesRecord(const std::string& piece, const PieceRecord& record, std::string* error);

// Hash of data.avfs and music.mp3 in the data directory; false with a reason in *error.
bool dataHash(std::string* hash, std::string* error);

// A chunk of a render under way: what runRender needs beyond the options.
struct ChunkRun {
    FrameRange frames;    // the frames to draw; frames.end is open for the last chunk
    bool last = false;    // the last chunk goes on to the render's own end
    std::string writeTo;  // the temporary name the piece is encoded into
    PieceRecord record;   // filled in as far as it is known before drawing
};
// Before anything opens: the range of the settings' chunk within the render of `width` x
// `height` frames, and whether the piece is already there whole, made with the same
// settings (then *done is true and nothing needs drawing). false with the reason on
// stderr, *status set, when the chunk cannot be rendered.
bool beginChunk(const Settings& settings, int width, int height, ChunkRun* run, bool* done,
                int* status);
// The piece is encoded whole in run.writeTo with `frames` frames: renamed into place, then its
// record written. false with the reason on stderr.
bool finishChunk(const Options& options, ChunkRun* run, long frames);
