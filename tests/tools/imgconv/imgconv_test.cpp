// End-to-end: the imgconv binary on real files, its PAM output against reference decodes,
// and its message and status for a file the decoders refuse.
#include <gtest/gtest.h>

#include "image/image_test_util.h"
#include "support/files.h"
#include "support/process.h"

namespace {

// Runs the converter as a separate process, so the tests judge it only by its exit status, its
// stderr text and the file it leaves at `out`.
RunResult imgconv(const std::string& in, const std::string& out) {
    return runProgram({IMGCONV_BINARY, in, out});
}

TEST(Imgconv, WritesPamTopRowFirstWithTheDecodersBytes) {
    struct Case {
        const char* file;
        const char* ref;
        bool alphaFromRef;  // PNG with alpha; otherwise the decoders store 0
        // Largest allowed difference per colour sample: 0 demands exact bytes, while 12 lets a
        // JPEG sample of 100 match a reference of 112 but not 113.
        int tolerance;
    };
    const Case cases[] = {
        {"png/c6_fm_z9.png", "png/refs/c6_fm_z9.pam", true, 0},
        {"png/c3_f4_z6.png", "png/refs/c3_f4_z6.pam", true, 0},
        {"png/c2_f2_z1.png", "png/refs/c2_f2_z1.pam", false, 0},
        {"jpeg/s2x2_small.jpg", "jpeg/refs/s2x2_small.ppm", false, 12},
    };
    TempDir dir("kv-imgconv");
    std::string out = dir / "imgconv_out.pam";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // All cases share one output path, so the previous result must go first; otherwise a run
        // that wrote nothing could be compared using stale pixels.
        std::remove(out.c_str());
        if (!fileExists(corpus(c.file))) {
            ADD_FAILURE() << corpus(c.file)
                          << " was not made (the JPEG half needs cjpeg and djpeg)";
            // A missing input fails the test but still lets the remaining cases run, unlike the
            // ASSERT checks below, which end the whole test.
            continue;
        }
        RunResult run = imgconv(corpus(c.file), out);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string text = readFile(out);
        // The newline in the searched text keeps a longer tuple type with the same beginning from
        // matching.
        ASSERT_NE(text.find("TUPLTYPE RGB_ALPHA\n"), std::string::npos);
        RefImage got = readNetpbm(out), want = readNetpbm(corpus(c.ref));
        ASSERT_EQ(got.channels, 4);
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        ASSERT_EQ(got.pixels.size(), size_t(want.width) * size_t(want.height) * 4);
        int worst = 0;
        // Output pixels are four bytes apart, reference pixels want.channels apart: with a
        // three-channel reference, pixel 2 starts at byte 8 in the output and byte 6 in the
        // reference.
        for (size_t i = 0; i < size_t(want.width) * size_t(want.height); i++) {
            for (int k = 0; k < 3; k++)
                worst = std::max(worst,
                                 std::abs(int(got.pixels[i * 4 + size_t(k)]) -
                                          int(want.pixels[i * size_t(want.channels) + size_t(k)])));
            // Reading the reference's alpha at i * 4 + 3 requires a four-channel reference, so
            // alphaFromRef may be true only for those.
            uint8_t alpha = c.alphaFromRef ? want.pixels[i * 4 + 3] : 0;
            ASSERT_EQ(got.pixels[i * 4 + 3], alpha) << "pixel " << i;
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(Imgconv, RefusedFileGivesMessageAndStatusOne) {
    TempDir dir("kv-imgconv");
    std::string out = dir / "imgconv_refused.pam";
    // The decoder's reason follows the file's name.
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"png/reject_interlaced.png",
         "a compression, filter or interlace method other than 0 in IHDR at byte 29"},
        {"png/reject_c0_d16.png", "samples deeper than 8 bits in IHDR at byte 29"},
        {"png/MANIFEST.tsv", "not a PNG file (the signature is wrong) at byte 1"},
    };
    for (const auto& c : cases) {
        std::string in = corpus(c.name);
        RunResult run = imgconv(in, out);
        EXPECT_EQ(run.status, 1) << c.name;
        // Compares all of stderr, so any additional output fails too.
        EXPECT_EQ(run.err, "imgconv: cannot decode " + in + ": " + c.reason + "\n");
    }
}

}  // namespace
