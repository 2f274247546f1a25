// fake_ffmpeg: stands in for ffmpeg.exe in the Wine checks of --render OUT.mp4. Reads its
// whole stdin in binary and writes into OUT (its last argument) how many bytes came and
// the arguments it was given, one a line; ends with 0.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    _setmode(_fileno(stdin), _O_BINARY);
    long long count = 0;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, stdin)) > 0;) count += (long long)n;
    FILE* out = fopen(argv[argc - 1], "wb");
    if (!out) return 3;
    fprintf(out, "bytes %lld\n", count);
    for (int i = 1; i < argc; ++i) fprintf(out, "%s\n", argv[i]);
    return fclose(out) == 0 ? 0 : 3;
}
