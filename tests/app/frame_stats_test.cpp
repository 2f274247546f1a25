// --stats: the line made once a second from the frames shown in it, fed by a clock of the
// test's own (no real time is read or waited for).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/frame_stats.h"

namespace {

FrameStatsPicture window() {
    FrameStatsPicture picture;
    picture.width = 1024;
    picture.height = 768;
    picture.scale = 1.0;
    picture.antialiasing = "edge smoothing";
    return picture;
}

// Frames shown `frameUs` apart after one at `*now`: the lines they made.
std::vector<std::string> show(FrameStats* stats, uint64_t* now,
                              const std::vector<uint64_t>& frameUs,
                              const FrameStatsPicture& picture) {
    std::vector<std::string> lines;
    for (uint64_t step : frameUs) {
        *now += step;
        std::string line;
        if (frameStatsFrame(stats, *now, picture, &line)) lines.push_back(line);
    }
    return lines;
}

}  // namespace

TEST(FrameStats, ASecondOfSteadyFramesMakesOneLine) {
    FrameStats stats;
    uint64_t now = 5000000;
    std::string line;
    EXPECT_FALSE(frameStatsFrame(&stats, now, window(), &line));  // starts the clock
    // 59 frames 16 ms apart and one of 56 ms: a second, 60 frames.
    std::vector<uint64_t> steps(59, 16000);
    steps.push_back(56000);
    const std::vector<std::string> lines = show(&stats, &now, steps, window());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "stats: 60.0 fps, frame time median 16.0 ms, worst 56.0 ms, picture 1024x768 "
              "(scale 1.00), anti-aliasing: edge smoothing\n");
}

TEST(FrameStats, EachSecondIsCountedAfreshWithWhatDrewIt) {
    FrameStats stats;
    uint64_t now = 1;
    show(&stats, &now, {0}, window());
    // A second at 20 frames a second, then one at 40 at a smaller scale.
    std::vector<std::string> lines = show(&stats, &now, std::vector<uint64_t>(20, 50000), window());
    FrameStatsPicture smaller = window();
    smaller.width = 1632;
    smaller.height = 918;
    smaller.scale = 0.85;
    smaller.antialiasing = "4x multisampling";
    const std::vector<std::string> more =
        show(&stats, &now, std::vector<uint64_t>(40, 25000), smaller);
    lines.insert(lines.end(), more.begin(), more.end());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "stats: 20.0 fps, frame time median 50.0 ms, worst 50.0 ms, picture 1024x768 "
              "(scale 1.00), anti-aliasing: edge smoothing\n");
    EXPECT_EQ(lines[1],
              "stats: 40.0 fps, frame time median 25.0 ms, worst 25.0 ms, picture 1632x918 "
              "(scale 0.85), anti-aliasing: 4x multisampling\n");
}

TEST(FrameStats, TheMedianOfAnEvenCountIsBetweenTheMiddleTwo) {
    FrameStats stats;
    uint64_t now = 1;
    show(&stats, &now, {0}, window());
    // Four frames: 100, 300, 200 and 400 ms.
    const std::vector<std::string> lines =
        show(&stats, &now, {100000, 300000, 200000, 400000}, window());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("4.0 fps, frame time median 250.0 ms, worst 400.0 ms"),
              std::string::npos)
        << lines[0];
}

TEST(FrameStats, NoLineBeforeASecondHasPassedNorWithoutAFrameToMeasureFrom) {
    FrameStats stats;
    uint64_t now = 1000;
    std::string line;
    EXPECT_FALSE(frameStatsFrame(&stats, now, window(), &line));
    EXPECT_TRUE(show(&stats, &now, std::vector<uint64_t>(99, 10000), window()).empty());
    // A clock that went back starts the count again rather than making up a frame time.
    EXPECT_FALSE(frameStatsFrame(&stats, now - 500000, window(), &line));
    now -= 500000;
    EXPECT_TRUE(show(&stats, &now, std::vector<uint64_t>(99, 10000), window()).empty());
    EXPECT_EQ(show(&stats, &now, {10000}, window()).size(), 1u);
    EXPECT_TRUE(line.empty());
}

// More frames in a second than the table keeps: every one counts in the rate; the median
// and the worst come from those kept.
TEST(FrameStats, ThousandsOfFramesASecondAreAllCounted) {
    FrameStats stats;
    uint64_t now = 1;
    show(&stats, &now, {0}, window());
    const std::vector<std::string> lines =
        show(&stats, &now, std::vector<uint64_t>(5000, 200), window());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("stats: 5000.0 fps, frame time median 0.2 ms, worst 0.2 ms"),
              std::string::npos)
        << lines[0];
}
