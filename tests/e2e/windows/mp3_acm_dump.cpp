// mp3_acm_dump: decodes an MP3 the way the Windows build's music does (the ACM codec, then
// the declared delay and padding trimmed) and writes the PCM raw: 16-bit little-endian
// stereo. The Linux build's tests hold it against libmpg123.
//
//   mp3_acm_dump IN.mp3 OUT.pcm
#include <cstdio>
#include <string>
#include <vector>

#include "audio/win32/mp3_acm.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: mp3_acm_dump IN.mp3 OUT.pcm\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in) {
        fprintf(stderr, "mp3_acm_dump: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> file;
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, in)) > 0;)
        file.insert(file.end(), chunk, chunk + n);
    fclose(in);
    Mp3Layout layout;
    const char* why = "";
    if (!readMp3Layout(file.data(), file.size(), &layout, &why)) {
        fprintf(stderr, "mp3_acm_dump: %s: %s\n", argv[1], why);
        return 1;
    }
    std::vector<int16_t> pcm;
    std::string reason;
    if (!decodeMp3WithAcm(file.data(), layout, &pcm, &reason)) {
        fprintf(stderr, "mp3_acm_dump: %s: %s\n", argv[1], reason.c_str());
        return 1;
    }
    FILE* out = fopen(argv[2], "wb");
    if (!out || fwrite(pcm.data(), sizeof pcm[0], pcm.size(), out) != pcm.size() ||
        fclose(out) != 0) {
        fprintf(stderr, "mp3_acm_dump: cannot write %s\n", argv[2]);
        return 1;
    }
    printf("frames %llu skip %llu length %llu delay %u padding %u\n",
           (unsigned long long)layout.audioFrames, (unsigned long long)layout.skipSamples,
           (unsigned long long)layout.lengthSamples, layout.encoderDelay, layout.encoderPadding);
    return 0;
}
