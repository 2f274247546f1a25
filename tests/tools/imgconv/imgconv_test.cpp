// End-to-end: the imgconv binary on real files, its PAM output against reference decodes,
// and its message and status for a file the decoders refuse.
#include <gtest/gtest.h>

#include "image/image_test_util.h"
#include "support/files.h"
#include "support/process.h"

namespace {

RunResult imgconv(const std::string& in, const std::string& out) {
    return runProgram({IMGCONV_BINARY, in, out});
}

TEST(Imgconv, WritesPamTopRowFirstWithTheDecodersBytes) {
    struct Case {
        const char* file;
        const char* ref;
        bool alphaFromRef;  // PNG with alpha; otherwise the decoders store 0
        int tolerance;
    };
    const Case cases[] = {
        {"pngsuite/basn6a08.png", "pngsuite/refs/basn6a08.pam", true, 0},
        {"pngsuite/tp1n3p08.png", "pngsuite/refs/tp1n3p08.pam", true, 0},
        {"pngsuite/f02n2c08.png", "pngsuite/refs/f02n2c08.pam", false, 0},
        {"jpeg/testimgcrop.jpg", "jpeg/refs/testimgcrop.ppm", false, 12},
    };
    TempDir dir("kv-imgconv");
    std::string out = dir / "imgconv_out.pam";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::remove(out.c_str());
        RunResult run = imgconv(testdata(c.file), out);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string text = readFile(out);
        ASSERT_NE(text.find("TUPLTYPE RGB_ALPHA\n"), std::string::npos);
        RefImage got = readNetpbm(out), want = readNetpbm(testdata(c.ref));
        ASSERT_EQ(got.channels, 4);
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        ASSERT_EQ(got.pixels.size(), size_t(want.width) * size_t(want.height) * 4);
        int worst = 0;
        for (size_t i = 0; i < size_t(want.width) * size_t(want.height); i++) {
            for (int k = 0; k < 3; k++)
                worst = std::max(worst, std::abs(int(got.pixels[i * 4 + size_t(k)]) - int(want.pixels[i * size_t(want.channels) + size_t(k)])));
            uint8_t alpha = c.alphaFromRef ? want.pixels[i * 4 + 3] : 0;
            ASSERT_EQ(got.pixels[i * 4 + 3], alpha) << "pixel " << i;
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(Imgconv, RefusedFileGivesMessageAndStatusOne) {
    TempDir dir("kv-imgconv");
    std::string out = dir / "imgconv_refused.pam";
    for (const char* name : {"pngsuite/basi0g08.png", "jpeg/testimgp.jpg", "README.txt"}) {
        std::string in = testdata(name);
        RunResult run = imgconv(in, out);
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(run.err, "imgconv: cannot decode " + in + "\n");
    }
}

}  // namespace
