// tone_mp3.h - writes a small MP3 for the music tests: a quiet sine (44100 Hz unless told) stereo,
// encoded with LAME including its info tag, so a gapless decoder knows the exact length.
#pragma once

#include <lame/lame.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// `frames` sample frames of a 440 Hz tone at `rate` Hz; false when the file cannot be written.
inline bool writeToneMp3(const std::string& path, int frames, int rate = 44100) {
    lame_t lame = lame_init();
    if (!lame) return false;
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, 64);
    lame_set_quality(lame, 7);
    lame_set_bWriteVbrTag(lame, 1);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        return false;
    }
    FILE* file = fopen(path.c_str(), "w+b");
    if (!file) {
        lame_close(lame);
        return false;
    }
    const int chunk = 4410;
    std::vector<short> pcm(chunk * 2);
    std::vector<unsigned char> out(chunk * 5 / 4 + 7200);
    bool ok = true;
    for (int done = 0; done < frames && ok; done += chunk) {
        int n = frames - done < chunk ? frames - done : chunk;
        for (int i = 0; i < n; ++i) {
            short s = (short)(1500.0 * std::sin(2.0 * M_PI * 440.0 * (done + i) / rate));
            pcm[2 * i] = pcm[2 * i + 1] = s;
        }
        int bytes =
            lame_encode_buffer_interleaved(lame, pcm.data(), n, out.data(), (int)out.size());
        ok = bytes >= 0 && fwrite(out.data(), 1, (size_t)bytes, file) == (size_t)bytes;
    }
    int bytes = ok ? lame_encode_flush(lame, out.data(), (int)out.size()) : -1;
    ok = ok && bytes >= 0 && fwrite(out.data(), 1, (size_t)bytes, file) == (size_t)bytes;
    if (ok) lame_mp3_tags_fid(lame, file);  // the info tag with delay and padding
    lame_close(lame);
    return fclose(file) == 0 && ok;
}
