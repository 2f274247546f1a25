// makemusic OUT.mp3 SCOREFILE: renders the score with our synthesiser and
// encodes it with LAME (44100 Hz stereo, CBR 192 kbit/s). The LAME/Xing tag
// carries the encoder delay and padding, so gapless decoders (mpg123) give
// back exactly the rendered length and the show's clock starts at sample 0.
#include "score.h"
#include "synth.h"

#include <lame/lame.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kRate = 44100;
// A little headroom: MP3 decoding overshoots the PCM peak slightly.
const float kPeak = 0.84f;  // about -1.5 dBFS
// How far the limiter lifts the mix (4.6 dB): the hits lose a little of their
// peak, the groove gains loudness.
const float kDrive = 1.7f;

struct LameDeleter {
    void operator()(lame_global_flags* g) const { lame_close(g); }
};

bool encode(const music::Stereo& pcm, const std::string& path, std::string& error) {
    std::unique_ptr<lame_global_flags, LameDeleter> gf(lame_init());
    if (!gf) return error = "lame_init failed", false;
    lame_set_in_samplerate(gf.get(), kRate);
    lame_set_out_samplerate(gf.get(), kRate);
    lame_set_num_channels(gf.get(), 2);
    lame_set_mode(gf.get(), JOINT_STEREO);
    lame_set_VBR(gf.get(), vbr_off);
    lame_set_brate(gf.get(), 192);
    lame_set_quality(gf.get(), 3);
    lame_set_bWriteVbrTag(gf.get(), 1);
    if (lame_init_params(gf.get()) < 0) return error = "lame_init_params failed", false;

    std::vector<unsigned char> mp3;
    const size_t chunk = 8192;
    std::vector<unsigned char> buf(chunk * 5 / 4 + 7200);
    size_t total = pcm.left.size();
    for (size_t at = 0; at < total; at += chunk) {
        int n = static_cast<int>(std::min(chunk, total - at));
        int got =
            lame_encode_buffer_ieee_float(gf.get(), pcm.left.data() + at, pcm.right.data() + at, n,
                                          buf.data(), static_cast<int>(buf.size()));
        if (got < 0)
            return error = "lame_encode_buffer failed (" + std::to_string(got) + ")", false;
        mp3.insert(mp3.end(), buf.begin(), buf.begin() + got);
    }
    int got = lame_encode_flush(gf.get(), buf.data(), static_cast<int>(buf.size()));
    if (got < 0) return error = "lame_encode_flush failed", false;
    mp3.insert(mp3.end(), buf.begin(), buf.begin() + got);

    // The first frame LAME wrote is a placeholder for the tag.
    unsigned char tag[2880];
    size_t tagSize = lame_get_lametag_frame(gf.get(), tag, sizeof tag);
    if (tagSize == 0 || tagSize > sizeof tag || tagSize > mp3.size())
        return error = "no LAME tag frame", false;
    std::copy(tag, tag + tagSize, mp3.begin());

    // Write beside the target and rename, so a failed run leaves no half file.
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(mp3.data()),
                  static_cast<std::streamsize>(mp3.size()));
        if (!out.flush()) {
            std::remove(tmp.c_str());
            return error = "cannot write " + tmp, false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return error = "cannot rename " + tmp + " to " + path, false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: makemusic OUT.mp3 SCOREFILE\n");
        return 2;
    }
    auto t0 = std::chrono::steady_clock::now();
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "makemusic: cannot read %s\n", argv[2]);
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    music::Score score;
    std::string error;
    if (!music::parseScore(text, score, error)) {
        std::fprintf(stderr, "makemusic: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    music::Stereo pcm = music::render(score, kRate);
    if (music::normalise(pcm, 1.0f) == 0) {
        std::fprintf(stderr, "makemusic: the score renders to silence\n");
        return 1;
    }
    music::limit(pcm, kRate, kDrive);
    music::normalise(pcm, kPeak);
    if (!encode(pcm, argv[1], error)) {
        std::fprintf(stderr, "makemusic: %s\n", error.c_str());
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s: %.2f s of music, %zu events, made in %.2f s\n", argv[1], score.length,
                score.events.size(), seconds);
    return 0;
}
