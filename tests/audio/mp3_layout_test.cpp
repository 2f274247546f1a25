// The MP3 layout reader of the Windows backend: frame headers, the LAME/Xing header, and
// the exact music length, held against libmpg123's gapless decoding of LAME's own files.
#include <gtest/gtest.h>

#include <mpg123.h>

#include <string>
#include <vector>

#include "audio/mp3_frames.h"
#include "support/files.h"
#include "support/tone_mp3.h"

namespace {

// Gives the length in samples that libmpg123 finds for the file, or -1 if it can't open or scan
// it. No real length equals -1, so a failed decode shows up as a mismatch in the caller's
// comparison.
long mpg123Length(const std::string& path) {
    mpg123_init();
    mpg123_handle* decoder = mpg123_new(nullptr, nullptr);
    // The gapless flag makes the length leave out the encoder's delay and padding. Without it, the
    // result would count the whole decoded frames.
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
    long length = -1;
    // The scan walks every frame, so the length is exact rather than estimated from the start of
    // the file. It needs the open to succeed first, which the short circuit ensures.
    if (mpg123_open(decoder, path.c_str()) == MPG123_OK && mpg123_scan(decoder) == MPG123_OK)
        length = (long)mpg123_length(decoder);
    mpg123_close(decoder);
    mpg123_delete(decoder);
    return length;
}

}  // namespace

TEST(Mp3Layout, LengthAndTrimAreWhatAGaplessDecoderGives) {
    TempDir dir("kv-mp3-layout");
    // These count samples per channel, not MP3 frames. 1, 1151 and 1152 sit at the edges of one
    // 1152-sample MP3 frame; 4410 is three of them and 954 samples over, so the padding differs
    // from case to case.
    for (int frames : {1, 1151, 1152, 4410, 44100, 100003}) {
        SCOPED_TRACE(frames);
        std::string path = dir / (std::to_string(frames) + ".mp3");
        ASSERT_TRUE(writeToneMp3(path, frames));
        std::vector<uint8_t> file = readBytes(path);
        Mp3Layout layout;
        const char* why = "";
        ASSERT_TRUE(readMp3Layout(file.data(), file.size(), &layout, &why)) << why;
        EXPECT_EQ(layout.sampleRate, 44100);
        EXPECT_EQ(layout.channels, 2);
        EXPECT_EQ(layout.samplesPerFrame, 1152);
        EXPECT_TRUE(layout.gapless);
        EXPECT_EQ(layout.lengthSamples, (uint64_t)frames);
        EXPECT_EQ((long)layout.lengthSamples, mpg123Length(path));
        // The samples to drop before the music starts are the encoder's delay plus the decoder's
        // own.
        EXPECT_EQ(layout.skipSamples, layout.encoderDelay + mp3DecoderDelay);
        EXPECT_EQ(layout.audioEnd, file.size());  // LAME writes no trailing tag here
    }
}

TEST(Mp3Layout, FrameHeadersReadAsTheStandardDefinesThem) {
    struct Case {
        // frameBytes rounds down: 144 * 192000 / 44100 = 626.9 gives 626, and padding adds one
        // byte. MPEG-2 and 2.5 frames hold half the samples, so 72 replaces 144: 72 * 40000 /
        // 22050 gives 130. Version 25 stands for MPEG-2.5.
        uint8_t bytes[4];
        bool valid;
        int version, rate, bitrate, channels, frameBytes;
    } cases[] = {
        {{0xFF, 0xFB, 0xB0, 0x44}, true, 1, 44100, 192, 2, 626},  // 192 kbit/s joint stereo
        {{0xFF, 0xFB, 0xB2, 0x44}, true, 1, 44100, 192, 2, 627},  // the same, padded
        {{0xFF, 0xFB, 0x14, 0xC4}, true, 1, 48000, 32, 1, 96},    // mono
        {{0xFF, 0xF3, 0x50, 0xC4}, true, 2, 22050, 40, 1, 130},   // MPEG-2
        {{0xFF, 0xE3, 0x10, 0x00}, true, 25, 11025, 8, 2, 52},    // MPEG-2.5
        {{0xFF, 0xFB, 0x00, 0x44}, false, 0, 0, 0, 0, 0},         // free format
        {{0xFF, 0xFB, 0xF0, 0x44}, false, 0, 0, 0, 0, 0},         // bad bitrate
        {{0xFF, 0xFB, 0xBC, 0x44}, false, 0, 0, 0, 0, 0},         // reserved rate
        {{0xFF, 0xFD, 0xB0, 0x44}, false, 0, 0, 0, 0, 0},         // layer II
        {{0xFF, 0xEB, 0xB0, 0x44}, false, 0, 0, 0, 0, 0},         // reserved version
        {{0xFE, 0xFB, 0xB0, 0x44}, false, 0, 0, 0, 0, 0},         // no sync
    };
    for (const Case& c : cases) {
        Mp3FrameHeader h;
        bool valid = readMp3FrameHeader(c.bytes, 4, &h);
        EXPECT_EQ(valid, c.valid) << std::hex << (int)c.bytes[1] << " " << (int)c.bytes[2];
        // The fields are compared only when the header was both expected and found valid; the
        // zeros in the refused rows are mere fillers.
        if (!valid || !c.valid) continue;
        EXPECT_EQ(h.version, c.version);
        EXPECT_EQ(h.sampleRate, c.rate);
        EXPECT_EQ(h.bitrate, c.bitrate);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.frameBytes, c.frameBytes);
    }
    Mp3FrameHeader h;
    const uint8_t good[4] = {0xFF, 0xFB, 0xB0, 0x44};
    // The same four bytes pass as the first case above, so only the length of 3 can cause this
    // refusal.
    EXPECT_FALSE(readMp3FrameHeader(good, 3, &h));  // cut short
}

TEST(Mp3Layout, DamagedFilesEndWhereTheFramesEndOrAreRefused) {
    TempDir dir("kv-mp3-layout");
    ASSERT_TRUE(writeToneMp3(dir / "tone.mp3", 44100));
    std::vector<uint8_t> file = readBytes(dir / "tone.mp3");
    // whole holds the undamaged file's layout as the reference, while layout is overwritten by
    // each case below.
    Mp3Layout whole, layout;
    const char* why = "";
    ASSERT_TRUE(readMp3Layout(file.data(), file.size(), &whole, &why));

    // A tail cut inside a frame: that frame is not counted, the rest is music.
    std::vector<uint8_t> cut(file.begin(), file.end() - 100);
    ASSERT_TRUE(readMp3Layout(cut.data(), cut.size(), &layout, &why));
    // Exactly one frame is lost only while the last frame is at least 100 bytes long, so a change
    // to the tone's encoding must keep that.
    EXPECT_EQ(layout.audioFrames, whole.audioFrames - 1);
    EXPECT_LE(layout.audioEnd, cut.size());

    // Garbage after the frames (an ID3v1 tag, say) ends the music without harm.
    std::vector<uint8_t> tagged = file;
    const char tag[] = "TAG the title and the rest of an ID3v1 tag, 128 bytes in all";
    // sizeof counts the string's closing zero, so that byte is appended too.
    tagged.insert(tagged.end(), tag, tag + sizeof tag);
    ASSERT_TRUE(readMp3Layout(tagged.data(), tagged.size(), &layout, &why));
    EXPECT_EQ(layout.audioFrames, whole.audioFrames);
    EXPECT_EQ(layout.audioEnd, file.size());

    // An ID3v2 tag in front is skipped.
    std::vector<uint8_t> id3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 5, 1, 2, 3, 4, 5};
    // The tag is a 10-byte header whose last four bytes give a size of 5, then 5 bytes of body, so
    // the first frame now starts at offset 15.
    id3.insert(id3.end(), file.begin(), file.end());
    ASSERT_TRUE(readMp3Layout(id3.data(), id3.size(), &layout, &why)) << why;
    EXPECT_EQ(layout.audioFrames, whole.audioFrames);
    EXPECT_EQ(layout.lengthSamples, whole.lengthSamples);

    struct Refused {
        // ID3 sizes carry 7 bits a byte, so 0x7F, 0x7F claims 127 * 128 + 127 = 16383 bytes in a
        // file of only 10.
        std::vector<uint8_t> bytes;
        const char* what;
    } refused[] = {
        {{}, "empty"},
        {{'I', 'D', '3', 4, 0, 0, 0, 0, 0x7F, 0x7F}, "an ID3 tag longer than the file"},
        {std::vector<uint8_t>(file.begin(), file.begin() + 3), "three bytes"},
        {std::vector<uint8_t>(4096, 0x55), "no frames"},
    };
    for (const Refused& r : refused) {
        // An empty vector's data() may be null, so the reader must check the size before touching
        // the bytes.
        EXPECT_FALSE(readMp3Layout(r.bytes.data(), r.bytes.size(), &layout, &why)) << r.what;
        EXPECT_NE(std::string(why), "") << r.what;
    }
}
