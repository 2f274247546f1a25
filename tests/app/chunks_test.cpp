// A render cut into chunks: the frame ranges, the command lines, the pieces' records and
// the join's checks of a set of pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/chunks.h"
#include "app/join.h"
#include "app/options.h"
#include "parse_args.h"

// The expected values are total * (k - 1) / n for the first frame and total * k / n for the end,
// both rounded down, with the end exclusive. So 75 frames in 4 chunks are cut at 0, 18, 37, 56 and
// 75: 18 frames, then 19, 19 and 19.
TEST(ChunkRanges, EqualRangesWithTheRemainderInTheLaterChunks) {
    struct Case {
        long total;
        int k, n;
        long first, end;
    } cases[] = {
        {100, 1, 1, 0, 100}, {100, 1, 4, 0, 25},         {100, 4, 4, 75, 100}, {75, 1, 4, 0, 18},
        {75, 2, 4, 18, 37},  {75, 3, 4, 37, 56},         {75, 4, 4, 56, 75},   {10, 3, 3, 6, 10},
        {3, 3, 3, 2, 3},     {4014, 16, 16, 3763, 4014},
    };
    for (const Case& c : cases) {
        FrameRange range;
        std::string error;
        ASSERT_TRUE(chunkRange(c.total, c.k, c.n, &range, &error)) << error;
        EXPECT_EQ(range.first, c.first) << c.k << "/" << c.n << " of " << c.total;
        EXPECT_EQ(range.end, c.end) << c.k << "/" << c.n << " of " << c.total;
    }
}

// Checks the cut as a whole rather than by known numbers: walking k from 1 to n, each range has to
// begin where the one before it ended.
TEST(ChunkRanges, TheChunksCoverEveryFrameOnceAndDifferByOneAtMost) {
    for (long total : {1L, 7L, 75L, 4014L, 243840L})
        for (int n : {1, 2, 3, 4, 7, 16, 100}) {
            // Such a cut would need empty chunks; chunkRange refuses it, which the next test
            // checks.
            if (n > total) continue;
            // The extremes start at the wrong ends, so the first chunk replaces both.
            long next = 0, shortest = total, longest = 0;
            for (int k = 1; k <= n; ++k) {
                FrameRange range;
                std::string error;
                ASSERT_TRUE(chunkRange(total, k, n, &range, &error)) << error;
                // A gap or an overlap shows here, at the chunk where it happens; frames lost after
                // the last chunk show only in the comparison of next with total below.
                EXPECT_EQ(range.first, next) << k << "/" << n << " of " << total;
                next = range.end;
                shortest = std::min(shortest, range.end - range.first);
                longest = std::max(longest, range.end - range.first);
            }
            EXPECT_EQ(next, total) << n << " chunks of " << total;
            EXPECT_LE(longest - shortest, 1) << n << " chunks of " << total;
            // An even cut could still hold an empty chunk beside chunks of one frame, as the
            // difference would be just 1.
            EXPECT_GE(shortest, 1) << n << " chunks of " << total;
        }
}

// k has to lie in 1..n, so a count of 0 leaves no valid k at all. In 2/2 of a single frame k is
// valid, and it is the frame count that refuses it.
TEST(ChunkRanges, AChunkOutsideItsCountOrMoreChunksThanFramesIsRefused) {
    struct Case {
        long total;
        int k, n;
        const char* reason;
    } cases[] = {
        {100, 0, 4, "does not exist"},        {100, 5, 4, "does not exist"},
        {100, -1, 4, "does not exist"},       {100, 1, 0, "does not exist"},
        {3, 1, 4, "more chunks than frames"}, {1, 2, 2, "more chunks than frames"},
    };
    for (const Case& c : cases) {
        FrameRange range;
        std::string error;
        EXPECT_FALSE(chunkRange(c.total, c.k, c.n, &range, &error)) << c.k << "/" << c.n;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// The frame count is the render loop's own: the first frame whose time from + i / fps is
// at or after the end.
TEST(ChunkRanges, FramesBeforeTheEndAreThoseTheRenderLoopDraws) {
    // The cases sit where rounding could add or lose a frame: an end that falls exactly on a frame
    // time (1/1000 against 0.001), sums that are not exact in binary (0.1 + 2/10 against 0.3), and
    // a span far shorter than a frame, which still draws one.
    struct Case {
        double from, end, fps;
    } cases[] = {{40, 42.5, 30},      {0, 1, 3},        {0.1, 0.3, 10},     {0, 80.28, 60},
                 {12.3, 45.6, 59.94}, {0, 0.001, 1000}, {5, 5.0000001, 144}};
    for (const Case& c : cases) {
        // Counts by stepping with the same double expression as the rule above, so framesBefore
        // has to agree with its rounding and not just with the exact arithmetic.
        long loop = 0;
        while (c.from + loop / c.fps < c.end) ++loop;
        EXPECT_EQ(framesBefore(c.from, c.end, c.fps), loop) << c.from << " " << c.end;
    }
    // 2.5 s at 30 fps: frame 75 would fall at 40 + 75 / 30 = 42.5, which is the end itself, so
    // frames 0 to 74 are drawn.
    EXPECT_EQ(framesBefore(40, 42.5, 30), 75);
}

// Each line is parsed into a fresh Options, so a field set by one cannot pass for the result of
// another.
TEST(ChunkOptions, ChunkLosslessAndJoinSetTheirFields) {
    Options o;
    std::string error;
    ASSERT_TRUE(parseArgs({"--render", "p.mp4", "--chunk", "3/16", "--size", "320x180"}, &o, &error))
        << error;
    EXPECT_EQ(o.chunkIndex, 3);
    EXPECT_EQ(o.chunkCount, 16);
    EXPECT_FALSE(o.lossless);

    // Covers the other spellings too: the value joined to the option by an equals sign, and the
    // Matroska extension in capitals.
    Options m;
    ASSERT_TRUE(parseArgs({"--render", "master.MKV", "--lossless", "--chunk=1/1"}, &m, &error))
        << error;
    EXPECT_TRUE(m.lossless);
    EXPECT_EQ(m.chunkIndex, 1);
    EXPECT_EQ(m.chunkCount, 1);

    Options j;
    ASSERT_TRUE(parseArgs({"--join", "out.mp4", "a.mp4", "b.mp4", "--data", "d", "c.mp4"}, &j, &error))
        << error;
    EXPECT_EQ(j.joinOut, "out.mp4");
    // A piece may follow another option: d is taken as the value of --data, while c.mp4 after it
    // still counts as a piece, in the order given.
    EXPECT_EQ(j.joinPieces, (std::vector<std::string>{"a.mp4", "b.mp4", "c.mp4"}));
    EXPECT_EQ(j.dataDir, "d");
}

// The reason is matched as a part of the message. The first group holds malformed or out-of-range
// k/n values; the rest are well-formed options in a combination that makes no sense, such as a
// chunk of a folder of frames or of a single picture.
TEST(ChunkOptions, UnusableLinesAreRefusedWithAReason) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--render", "p.mp4", "--chunk", "0/4"}, "unusable value for --chunk"},
        {{"--render", "p.mp4", "--chunk", "5/4"}, "unusable value for --chunk"},
        {{"--render", "p.mp4", "--chunk", "4"}, "unusable value for --chunk"},
        {{"--render", "p.mp4", "--chunk", "a/b"}, "unusable value for --chunk"},
        {{"--render", "p.mp4", "--chunk", "-1/4"}, "unusable value for --chunk"},
        {{"--render", "p.mp4", "--chunk", "1/4x"}, "unusable value for --chunk"},
        {{"--render", "p.mp4", "--chunk", "1/"}, "unusable value for --chunk"},
        {{"--render", "p.mp4", "--chunk", "1/100001"}, "unusable value for --chunk"},
        {{"--render", "p.mp4", "--chunk", " 1/4"}, "unusable value for --chunk"},
        {{"--chunk", "1/4"}, "--chunk renders a piece of a video"},
        {{"--render", "frames", "--chunk", "1/4"}, "--chunk renders a piece of a video"},
        {{"--render", "p.mp4", "--at", "3", "--chunk", "1/4"}, "--chunk renders a piece"},
        {{"--render", "master.mp4", "--lossless"}, "--lossless writes a Matroska master"},
        {{"--render", "frames", "--lossless"}, "--lossless writes a Matroska master"},
        {{"--lossless"}, "--lossless writes a Matroska master"},
        {{"--join", "out.mp4"}, "needs the pieces"},
        {{"--join", "out.avi", "a.mp4"}, "--join makes an .mp4 or .mkv video"},
        {{"--join", "out.mp4", "a.mp4", "--fps", "30"}, "only --data and --quiet"},
        {{"--join", "out.mp4", "a.mp4", "--render", "x.mp4"}, "only --data and --quiet"},
        {{"--join", "out.mkv", "a.mkv", "--lossless"}, "only --data and --quiet"},
        {{"a.mp4"}, "unknown option 'a.mp4'"},
        {{"--render", "x.mp4", "a.mp4"}, "unknown option 'a.mp4'"},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        EXPECT_FALSE(parseArgs(c.args, &o, &error)) << c.args[0] << " " << c.args.size();
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

namespace {

// Chunk k of n of a render of `total` frames, as its record says when all is well.
PieceRecord record(int k, int n, long total = 75) {
    PieceRecord r;
    // The render and data ids are the same for every k and n, so records from this helper belong
    // together until a test changes a field.
    r.render = "00000000000000aa";
    r.settings = "size=160x90 fps=30 from=40";
    r.data = "00000000000000dd";
    r.k = k;
    r.n = n;
    std::string error;
    // The result is not looked at, so callers must pass k in 1..n and n no larger than total for
    // the frames to mean anything.
    chunkRange(total, k, n, &r.frames, &error);
    r.total = total;
    r.fps = 30;
    r.from = 40;
    r.container = "mp4";
    // Size and hash differ from chunk to chunk. The damaged-record test relies on this value:
    // chunk 2 has to be written as "bytes 1002".
    r.bytes = 1000 + k;
    r.hash = "00000000000000" + std::to_string(10 + k);
    return r;
}

// An empty problem stands for a usable piece. With a problem set, the record may still say which
// chunk the piece is, and the join checks make use of that.
JoinPiece piece(const std::string& name, const PieceRecord& r, const std::string& problem = "") {
    JoinPiece p;
    p.name = name;
    p.record = r;
    p.problem = problem;
    return p;
}

}  // namespace

TEST(PieceRecords, AreReadBackAsWritten) {
    PieceRecord r = record(2, 3);
    // Moves the fields away from what record() gives, so that a reader falling back on fixed
    // values would be noticed.
    r.lossless = true;
    r.container = "matroska";
    r.fps = 59.94;
    // Needs 17 significant digits to come back as the same double; written with six it would
    // return as 12.3457.
    r.from = 12.345678901234567;
    PieceRecord back;
    std::string error;
    ASSERT_TRUE(parsePieceRecord(formatPieceRecord(r), &back, &error)) << error;
    EXPECT_EQ(formatPieceRecord(back), formatPieceRecord(r));
    // Equal texts do not prove this: a value rounded in writing would be rounded the same way
    // again, so the numbers themselves are compared, exactly.
    EXPECT_EQ(back.fps, r.fps);
    EXPECT_EQ(back.from, r.from);
    EXPECT_EQ(back.frames.first, r.frames.first);
    EXPECT_EQ(back.frames.end, r.frames.end);
    EXPECT_TRUE(back.lossless);
}

// Every case is one change to a good record of chunk 2/3, frames 25 to 50 with the end exclusive.
// Losing just the final newline already counts as cut short, and a key given twice is refused like
// an unknown one.
TEST(PieceRecords, DamagedRecordsAreRefused) {
    const std::string good = formatPieceRecord(record(2, 3));
    auto without = [&](const std::string& key) {
        // The newline in front ties the key to the start of a line, so the key has to be in the
        // record and not on its first line. The cut keeps that newline and drops everything
        // through the next.
        size_t at = good.find("\n" + key + " ");
        return good.substr(0, at + 1) + good.substr(good.find('\n', at + 1) + 1);
    };
    auto replaced = [&](const std::string& line, const std::string& with) {
        std::string text = good;
        // If the line is not in the record, find gives npos and replace throws, so a change of the
        // written format cannot turn these cases into tests of an unchanged record.
        text.replace(text.find(line), line.size(), with);
        return text;
    };
    struct Case {
        std::string text;
        const char* reason;
    } cases[] = {
        {"", "empty"},
        {"something else\n", "not a chunk record"},
        {good.substr(0, good.size() - 1), "cut short"},
        {good.substr(0, good.size() / 2), "cut short"},
        {without("hash"), "incomplete"},
        {without("frames"), "incomplete"},
        {good + "hash 0000000000000001\n", "not understood"},
        {good + "colour red\n", "not understood"},
        {replaced("chunk 2/3", "chunk 4/3"), "not understood"},
        {replaced("frames 25 50", "frames 50 25"), "not understood"},
        {replaced("fps 30", "fps -30"), "not understood"},
        {replaced("lossless 0", "lossless yes"), "not understood"},
        {replaced("bytes 1002", "bytes many"), "not understood"},
    };
    for (const Case& c : cases) {
        PieceRecord r;
        std::string error;
        EXPECT_FALSE(parsePieceRecord(c.text, &r, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error << "\n" << c.text;
    }
}

TEST(JoinChecks, EveryChunkOnceInAnyOrderIsJoinedInTheChunksOrder) {
    std::vector<JoinPiece> pieces = {piece("c.mp4", record(3, 3)), piece("a.mp4", record(1, 3)),
                                     piece("b.mp4", record(2, 3))};
    std::vector<size_t> order;
    std::vector<std::string> problems;
    ASSERT_TRUE(checkPieceSet(pieces, "00000000000000dd", "out.mp4", &order, &problems))
        << (problems.empty() ? "" : problems[0]);
    // The order holds indices into pieces, not chunk numbers: chunk 1 is at index 1, chunk 2 at
    // index 2 and chunk 3 at index 0.
    EXPECT_EQ(order, (std::vector<size_t>{1, 2, 0}));
    EXPECT_TRUE(problems.empty());
    // The last chunk may hold more frames than cut: it goes on to the show's own end.
    pieces[0].record.frames.end += 3;
    // The last piece now ends at 78 although the total is 75, and the set is still accepted.
    EXPECT_TRUE(checkPieceSet(pieces, "00000000000000dd", "out.mkv", &order, &problems));
}

// Each variant below departs from record() in one respect, so that the expected message can be put
// down to it.
TEST(JoinChecks, BadSetsOfPiecesAreRefusedNamingThePieceOrChunk) {
    PieceRecord other = record(2, 3);
    other.render = "00000000000000bb";
    // The settings differ in one word only, and the message is expected to pick out that word from
    // both pieces: fps=25 against fps=30.
    other.settings = "size=160x90 fps=25 from=40";
    PieceRecord otherData = record(2, 3);
    otherData.data = "00000000000000ee";
    PieceRecord shortFrames = record(2, 3);
    // The record's end is exclusive but the messages name the last frame: 25 to 49 exclusive is
    // told as "25 to 48", and the full chunk as "25 to 49".
    shortFrames.frames.end -= 1;
    PieceRecord shifted = record(3, 3);
    shifted.frames.first += 1;
    // Renders of a single chunk, so nothing is missing and only the kind of piece is at odds with
    // the .mp4. The lossless one keeps the container mp4, so the two conditions are tested apart.
    PieceRecord lossless1 = record(1, 1), matroska1 = record(1, 1);
    lossless1.lossless = true;
    matroska1.container = "matroska";
    struct Case {
        const char* what;
        std::vector<JoinPiece> pieces;
        std::string out;
        std::vector<std::string> expected;  // each in one of the problems
    } cases[] = {
        {"a missing chunk",
         {piece("a", record(1, 3)), piece("c", record(3, 3))},
         "out.mp4",
         {"chunk 2/3 is missing"}},
        {"two missing chunks",
         {piece("b", record(2, 4))},
         "out.mp4",
         {"chunk 1/4 is missing", "chunk 3/4 is missing", "chunk 4/4 is missing"}},
        {"a doubled chunk",
         {piece("a", record(1, 3)), piece("b", record(2, 3)), piece("b2", record(2, 3)),
          piece("c", record(3, 3))},
         "out.mp4",
         {"chunk 2/3 is given twice: b and b2"}},
        {"a chunk of other settings",
         {piece("a", record(1, 3)), piece("b", other), piece("c", record(3, 3))},
         "out.mp4",
         {"b (chunk 2/3) was made with other settings than a: fps=25 where a has fps=30"}},
        {"a chunk of other data",
         {piece("a", record(1, 3)), piece("b", otherData), piece("c", record(3, 3))},
         "out.mp4",
         {"b (chunk 2/3) was drawn from other data"}},
        {"a chunk of another cut",
         {piece("a", record(1, 3)), piece("b", record(2, 4)), piece("c", record(3, 3))},
         "out.mp4",
         {"b (chunk 2/4) is of a render cut into 4 chunks"}},
        {"a chunk short of frames",
         {piece("a", record(1, 3)), piece("b", shortFrames), piece("c", record(3, 3))},
         "out.mp4",
         {"b (chunk 2/3) holds frames 25 to 48 where its chunk is 25 to 49"}},
        {"a chunk starting late",
         {piece("a", record(1, 3)), piece("b", record(2, 3)), piece("c", shifted)},
         "out.mp4",
         {"c (chunk 3/3) holds frames 51 to 74 where its chunk is 50 to 74"}},
        {"a damaged piece",
         {piece("a", record(1, 3)), piece("b", record(2, 3), "it is damaged"),
          piece("c", record(3, 3))},
         "out.mp4",
         {"b: it is damaged"}},
        {"a piece without a record",
         {piece("a", record(1, 3)), piece("x", PieceRecord(), "it has no chunk record"),
          piece("c", record(3, 3))},
         "out.mp4",
         {"x: it has no chunk record", "chunk 2/3 is missing (unless it is a piece named above)"}},
        {"a lossless piece into an .mp4",
         {piece("m", lossless1)},
         "out.mp4",
         {"join it into a .mkv"}},
        {"a Matroska piece into an .mp4",
         {piece("m", matroska1)},
         "out.mp4",
         {"m is a Matroska piece"}},
        {"no piece that can be read",
         {piece("x", PieceRecord(), "it has no chunk record")},
         "out.mp4",
         {"x: it has no chunk record"}},
    };
    for (const Case& c : cases) {
        std::vector<size_t> order;
        std::vector<std::string> problems;
        EXPECT_FALSE(checkPieceSet(c.pieces, "00000000000000dd", c.out, &order, &problems))
            << c.what;
        // A refused set must leave no order behind that a caller could go on to join by.
        EXPECT_TRUE(order.empty()) << c.what;
        std::string all;
        // Joined into one text, so an expected part may be in any problem, in any order; further
        // problems do not fail the case.
        for (const std::string& p : problems) all += p + "\n";
        for (const std::string& e : c.expected)
            EXPECT_NE(all.find(e), std::string::npos) << c.what << ": " << all;
    }
    // A damaged piece whose record names its chunk is not also told as missing.
    std::vector<size_t> order;
    std::vector<std::string> problems;
    checkPieceSet({piece("a", record(1, 2)), piece("b", record(2, 2), "it is short")},
                  "00000000000000dd", "out.mp4", &order, &problems);
    // Compares the whole list, since a search for the expected text would not notice an extra
    // "chunk 2/2 is missing". A piece without a readable record differs: its chunk is unknown and
    // is told as missing, with a hint at the piece named above.
    EXPECT_EQ(problems, (std::vector<std::string>{"b: it is short"}));
}
