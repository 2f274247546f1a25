// join.h - the video made of a chunked render's pieces (chunks.h): checked, put in the order
// of their chunks, joined without encoding a frame again, with the music encoded once.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "app/chunks.h"

struct Options;

// A piece given to the join: its name, its record, and what is wrong with the piece itself
// ("" when its record was read and its bytes are those its chunk wrote).
struct JoinPiece {
    std::string name;
    PieceRecord record;
    std::string problem;
};

// Whether `pieces` are exactly the chunks of one render, drawn from the data whose hash is
// `data`, for a video named `out`: every chunk once, made with the same settings, their
// frames following on from one another. *order: the pieces' indices in the order of their
// chunks. false with every problem in *problems, each naming its piece or chunk.
bool checkPieceSet(const std::vector<JoinPiece>& pieces, const std::string& data,
                   const std::string& out, std::vector<size_t>* order,
                   std::vector<std::string>* problems);

// --join OUT PIECE...: returns the process exit status.
int runJoin(const Options& options);
