// The command line: what each option sets, and every unusable line refused with a reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"
#include "app/settings.h"
#include "parse_args.h"

// parseArgs puts a program name in front, so the empty list reaches the parser as a bare command
// line. Empty strings stand for an option that was not given. motionBlur 0 cannot be typed, since
// --motion-blur 0 is refused below, so it can only mean that none was asked for.
TEST(Options, NoArgumentsMeanTheShowAsItAlwaysWas) {
    Options o;
    std::string error;
    ASSERT_TRUE(parseArgs({}, &o, &error));
    EXPECT_FALSE(o.windowed);
    EXPECT_FALSE(o.fullscreen);
    EXPECT_EQ(o.start, 0.0);
    EXPECT_TRUE(o.dataDir.empty());
    EXPECT_TRUE(o.renderOut.empty());
    EXPECT_TRUE(o.timelineCsv.empty());
    EXPECT_FALSE(o.classic);
    EXPECT_EQ(o.motionBlur, 0);
}

// The rate is asked of renderFps after makeSettings, not read from o.fps, because the default
// depends on the mode: 60, or 50 with --classic. A typed --fps wins over both, so --classic --fps
// 25 gives 25. The rows also hold the accepted edges: 1000 frames a second, and blurs of 1 and 64.
TEST(Options, RendersRunAt60FramesASecondUnlessToldOrClassic) {
    struct Case {
        std::vector<std::string> args;
        double fps;
        int motionBlur;
    } cases[] = {
        {{"--render", "x.mp4"}, 60.0, 0},
        {{"--render", "x.mp4", "--classic"}, 50.0, 0},
        {{"--render", "x.mp4", "--classic", "--fps", "25"}, 25.0, 0},
        {{"--render", "x.mp4", "--fps", "144"}, 144.0, 0},
        {{"--render", "x.mp4", "--fps", "1000"}, 1000.0, 0},
        {{"--render", "x.mp4", "--fps", "59.94"}, 59.94, 0},
        {{"--render", "x.mp4", "--motion-blur", "8"}, 60.0, 8},
        {{"--render=x", "--motion-blur=1"}, 60.0, 1},
        {{"--render=x", "--motion-blur=64"}, 60.0, 64},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        ASSERT_TRUE(parseArgs(c.args, &o, &error)) << error;
        // The comparison is exact: the text 59.94 must come through parsing and settings as the
        // same double as the literal, with no rounding to a whole rate.
        EXPECT_EQ(renderFps(makeSettings(o, "")), c.fps) << c.args.size();
        EXPECT_EQ(o.motionBlur, c.motionBlur);
    }
}

// Each line is parsed into an Options of its own, so a field set by one line cannot make the
// checks of the next one pass. Only error is shared, and it is printed just when a line is
// refused.
TEST(Options, AcceptedLinesSetTheirFields) {
    Options o;
    std::string error;
    ASSERT_TRUE(parseArgs({"--windowed", "--start", "66.5", "--data", "/tmp/d"}, &o, &error)) << error;
    EXPECT_TRUE(o.windowed);
    EXPECT_EQ(o.start, 66.5);
    EXPECT_EQ(o.dataDir, "/tmp/d");

    Options f;
    // Zero is the lowest start and is accepted when typed; the table of refused lines has -2 on
    // the other side of that edge.
    ASSERT_TRUE(parseArgs({"--fullscreen", "--start", "0"}, &f, &error)) << error;
    EXPECT_TRUE(f.fullscreen);

    Options r;
    // The list is split at its commas and keeps its order. All three times are exact in binary, so
    // the vectors can be compared with plain equality.
    ASSERT_TRUE(parseArgs({"--render", "out", "--at", "1.5,3,20.25", "--fps", "25"}, &r, &error))
        << error;
    EXPECT_EQ(r.renderOut, "out");
    EXPECT_EQ(r.at, (std::vector<double>{1.5, 3, 20.25}));
    EXPECT_EQ(r.fps, 25.0);

    Options t;
    // A lone dash is taken as the option's value, not as another option, and --start may go with
    // --timeline-csv.
    ASSERT_TRUE(parseArgs({"--timeline-csv", "-", "--start", "10"}, &t, &error)) << error;
    EXPECT_EQ(t.timelineCsv, "-");
    EXPECT_EQ(t.start, 10.0);

    // --name=value is --name value; the value may itself hold '='.
    Options e;
    // The name ends at the first '=', so --data=/tmp/a=b gives /tmp/a=b. Options without a value
    // may stand between and after the joined ones.
    ASSERT_TRUE(parseArgs({"--start=5", "--data=/tmp/a=b", "--quiet", "--windowed"}, &e, &error))
        << error;
    EXPECT_EQ(e.start, 5.0);
    EXPECT_EQ(e.dataDir, "/tmp/a=b");
    EXPECT_TRUE(e.quiet);
    EXPECT_TRUE(e.windowed);
    Options r2;
    // --at and a --from/--to range are accepted together, and each sets its own fields. This
    // checks the parsing only, not which of them a render follows.
    ASSERT_TRUE(
        parseArgs({"--render=out", "--at=1,2", "--fps=25", "--from=0.5", "--to=3"}, &r2, &error))
        << error;
    EXPECT_EQ(r2.renderOut, "out");
    EXPECT_EQ(r2.at, (std::vector<double>{1, 2}));
    EXPECT_EQ(r2.fps, 25.0);
    EXPECT_EQ(r2.from, 0.5);
    EXPECT_EQ(r2.to, 3.0);
    // Just before the end is still a start.
    Options late;
    // The show's end is given as 66.89 s in the refusals below: 66.88 is still before it, 66.9 is
    // past it.
    EXPECT_TRUE(parseArgs({"--start", "66.88"}, &late, &error)) << error;
    // --stats goes with the live show, --classic too.
    Options stats;
    // The default is checked here, before parsing, because the test without arguments does not
    // look at stats.
    EXPECT_FALSE(stats.stats);
    ASSERT_TRUE(parseArgs({"--stats", "--fullscreen", "--classic"}, &stats, &error)) << error;
    EXPECT_TRUE(stats.stats);
}

// Each row must fail for its own reason, not just fail: --motion-blur 4 alone has to say that it
// needs --render. The numbers cover text with a tail (1.5s), words that C's number parsing accepts
// (nan, inf), overflow (1e999) and both sides of a range, such as 15 and 65537 against the 16 to
// 65536 pixels of --size.
TEST(Options, UnusableLinesAreRefusedWithAOneLineReason) {
    struct Case {
        std::vector<std::string> args;
        // A piece of the message, looked for anywhere in it. A short piece such as --fps only asks
        // that the option be named and leaves the wording free; a longer one pins the wording, so
        // changing that message means changing the row.
        const char* reasonPart;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"windowed"}, "unknown option"},
        {{"--start"}, "needs a value"},
        {{"--start", "abc"}, "unusable value for --start"},
        {{"--start", "1.5s"}, "unusable value for --start"},
        {{"--start", "-2"}, "unusable value for --start"},
        {{"--start", "nan"}, "unusable value for --start"},
        {{"--start", "inf"}, "unusable value for --start"},
        {{"--start", ""}, "unusable value for --start"},
        {{"--start", "1e999"}, "unusable value for --start"},
        {{"--data"}, "needs a value"},
        {{"--data", ""}, "--data"},
        {{"--windowed", "--fullscreen"}, "exclude each other"},
        {{"--fps", "0", "--render", "x"}, "--fps"},
        {{"--fps", "5000", "--render", "x"}, "--fps"},
        {{"--fps", "1000.5", "--render", "x"}, "more than 1000"},
        {{"--motion-blur", "0", "--render", "x"}, "unusable value for --motion-blur"},
        {{"--motion-blur", "2.5", "--render", "x"}, "a whole number from 1 to 64"},
        {{"--motion-blur", "65", "--render", "x"}, "--motion-blur"},
        {{"--motion-blur", "-4", "--render", "x"}, "--motion-blur"},
        {{"--motion-blur", "4"}, "--motion-blur needs --render"},
        {{"--motion-blur", "4", "--render", "x", "--at", "3"}, "not --at"},
        {{"--motion-blur", "4", "--render", "x", "--classic"}, "without --classic"},
        {{"--classic=1"}, "option --classic takes no value"},
        {{"--stats=1"}, "option --stats takes no value"},
        {{"--stats", "--render", "x"}, "--stats tells how the show plays on screen"},
        {{"--stats", "--timeline-csv", "-"}, "not with --render or --timeline-csv"},
        {{"--at", "1,,2", "--render", "x"}, "--at"},
        {{"--at", "1,-2", "--render", "x"}, "--at"},
        {{"--at", "3"}, "need --render"},
        {{"--render", "x", "--from", "5", "--to", "5"}, "--to"},
        {{"--render", "x", "--timeline-csv", "-"}, "exclude each other"},
        {{"--timeline-csv", ""}, "--timeline-csv"},
        {{"--start", "66.9"}, "--start 66.9 is at or past the end of the show (66.89 s)"},
        {{"--start=99999"}, "--start 99999 is at or past the end"},
        {{"--render", "x", "--from", "67"}, "--from 67 is at or past the end"},
        {{"--start="}, "unusable value for --start"},
        {{"--start=abc"}, "unusable value for --start: 'abc'"},
        {{"--windowed=yes"}, "option --windowed takes no value"},
        {{"--quiet=1"}, "option --quiet takes no value"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"--size", "1920"}, "unusable value for --size: '1920' (expected WIDTHxHEIGHT"},
        {{"--size", "1920x"}, "unusable value for --size"},
        {{"--size", "x1080"}, "unusable value for --size"},
        {{"--size", "1920X1080"}, "unusable value for --size"},
        {{"--size", "-1920x1080"}, "unusable value for --size"},
        {{"--size", "+1920x1080"}, "unusable value for --size"},
        {{"--size", "1920.5x1080"}, "unusable value for --size"},
        {{"--size", "1e3x1080"}, "unusable value for --size"},
        {{"--size", "15x1080"}, "each 16 to 65536 pixels"},
        {{"--size", "65537x1080"}, "unusable value for --size"},
        {{"--size", "99999999999999999999x1080"}, "unusable value for --size"},
        {{"--size", "1920x1080x3"}, "unusable value for --size"},
        {{"--crop", "bars", "--render", "x"}, "unusable value for --crop: 'bars'"},
        {{"--crop", "band"}, "--crop needs --render"},
        {{"--classic", "--size", "800x600"}, "--classic draws the 1024x768 picture"},
        {{"--classic", "--render", "x", "--crop", "band"}, "--classic draws the 1024x768"},
        {{"--samples", "0", "--render", "x"}, "unusable value for --samples: '0' (expected 1, 2"},
        {{"--samples", "3", "--render", "x"}, "unusable value for --samples"},
        {{"--samples", "32"}, "unusable value for --samples"},
        {{"--samples", "4.0001"}, "unusable value for --samples"},
        {{"--samples", "-4"}, "unusable value for --samples"},
        {{"--samples"}, "needs a value"},
        {{"--classic", "--samples", "4"}, "--classic draws the picture as it was first made"},
        // What was typed is quoted with its control characters spelled out (fuzz_options
        // found one in an unknown option's name): the reason stays one plain line.
        {{"--start", "1\n2"}, "unusable value for --start: '1\\x0A2'"},
        {{"--bogus\x1b[2J"}, "unknown option '--bogus\\x1B[2J'"},
        {{"--at=1\t", "--render", "x"}, "unusable value for --at: '1\\x09'"},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        std::string line;
        // The brackets keep an empty argument visible in a failure: --start with an empty value
        // prints as [--start][].
        for (const std::string& a : c.args) line += "[" + a + "]";
        EXPECT_FALSE(parseArgs(c.args, &o, &error)) << line;
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << line << ": " << error;
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control characters. A newline is below 0x20, so this also holds the reason to
        // one line; a typed newline has to arrive spelled out as \x0A.
        for (char ch : error) EXPECT_FALSE((unsigned char)ch < 0x20 || ch == 0x7F) << line;
    }
}

// The size the show draws at, for each way of starting it.
TEST(Options, OutputSizeFollowsTheMode) {
    // The expected size after parsing and makeSettings. A typed --size wins in both modes, and the
    // larger render default applies only to a render with neither --size nor --classic. The band
    // row shows that --crop leaves the size alone: 3840x2160 stays 3840x2160.
    struct Case {
        std::vector<std::string> args;
        int width, height;
    } cases[] = {
        {{}, 1024, 768},  // the window
        {{"--fullscreen"}, 1024, 768},  // the window it falls back to; the screen decides
        {{"--classic"}, 1024, 768},
        {{"--size", "1280x720"}, 1280, 720},
        {{"--size=640x480", "--windowed"}, 640, 480},
        {{"--render", "x"}, renderDefaultWidth, renderDefaultHeight},
        {{"--render", "x", "--classic"}, 1024, 768},
        {{"--render", "x", "--size", "3840x2160", "--crop", "band"}, 3840, 2160},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        std::string line;
        for (const std::string& a : c.args) line += "[" + a + "]";
        ASSERT_TRUE(parseArgs(c.args, &o, &error)) << line << ": " << error;
        // No row expects 0, so an outputSize that left either number unwritten would fail the
        // checks.
        int w = 0, h = 0;
        outputSize(makeSettings(o, ""), &w, &h);
        EXPECT_EQ(w, c.width) << line;
        EXPECT_EQ(h, c.height) << line;
    }
    Options crop;
    std::string error;
    // --classic takes no value, so this line is refused. The same crop object then goes through
    // the accepted line, and the last check makes sure that the refused --classic=1 has not left
    // classic set in it.
    ASSERT_TRUE(parseArgs({"--render", "x", "--crop", "band", "--classic=1"}, &crop, &error) == false);
    ASSERT_TRUE(parseArgs({"--render", "x", "--crop=band"}, &crop, &error)) << error;
    EXPECT_TRUE(crop.cropBand);
    EXPECT_FALSE(crop.classic);
}

// Samples a pixel of the scene: renders and the live show take their defaults, --samples
// says otherwise, --classic keeps one.
TEST(Options, SamplesFollowTheModeUnlessTold) {
    // Both counts are asked of every line, whatever its mode: --render x still has the live
    // default as its live count. One --samples sets both, so --render=x --samples=2 gives 2 and 2.
    // With --classic a typed 1 is accepted because it agrees with the fixed count, while 4 is
    // refused in the table above.
    struct Case {
        std::vector<std::string> args;
        int render, live;
    } cases[] = {
        {{}, renderDefaultSamples, liveDefaultSamples},
        {{"--classic"}, 1, 1},
        {{"--render", "x", "--classic"}, 1, 1},
        {{"--classic", "--samples", "1"}, 1, 1},
        {{"--render", "x"}, renderDefaultSamples, liveDefaultSamples},
        {{"--samples", "1"}, 1, 1},
        {{"--render=x", "--samples=2"}, 2, 2},
        {{"--render", "x", "--samples", "16"}, 16, 16},
        {{"--windowed", "--samples", "8"}, 8, 8},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        std::string line;
        for (const std::string& a : c.args) line += "[" + a + "]";
        ASSERT_TRUE(parseArgs(c.args, &o, &error)) << line << ": " << error;
        EXPECT_EQ(renderSamples(makeSettings(o, "")), c.render) << line;
        EXPECT_EQ(liveSamples(makeSettings(o, "")), c.live) << line;
    }
}
