// imgconv IN OUT.pam - decodes a .png or .jpg file with the show's decoders and writes the
// result as a PAM image (TUPLTYPE RGB_ALPHA, top row first). The bytes are the decoder's
// own, so a PNG of colour type 0 or 2 and every JPEG come out with alpha 0.
//
// The format is chosen by the file's first bytes, not its name: a mislabelled picture
// still shows what the decoder makes of it.

#include "image/jpeg.h"
#include "image/png.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: imgconv IN OUT.pam\n");
        return 2;
    }
    const char* in = argv[1];
    const char* out = argv[2];
    std::ifstream file(in, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "imgconv: cannot read %s\n", in);
        return 1;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    if (bytes.size() > 0x7FFFFFFF) {
        std::fprintf(stderr, "imgconv: cannot decode %s\n", in);
        return 1;
    }
    bool isJpeg = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
    int32_t size = int32_t(bytes.size());
    DecodeFailure failure;
    DecodedImage* image =
        isJpeg ? decodeJpeg(bytes.data(), size, &failure) : decodePng(bytes.data(), size, &failure);
    if (!image) {
        std::fprintf(stderr, "imgconv: cannot decode %s: %s\n", in, failure.reason);
        return 1;
    }
    int32_t width = image->width, height = image->height;
    FILE* pam = std::fopen(out, "wb");
    bool ok = pam != nullptr;
    if (ok) {
        std::fprintf(pam,
                     "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                     width, height);
        size_t rowBytes = size_t(width) * 4;
        // The decoders store the bottom row first; PAM wants the top row first.
        for (int32_t y = height - 1; y >= 0 && ok; y--)
            ok = std::fwrite(decodedPixels(image) + size_t(y) * rowBytes, 1, rowBytes, pam) ==
                 rowBytes;
        ok = (std::fclose(pam) == 0) && ok;
    }
    if (isJpeg) freeJpegImage(image);
    else freePngImage(image);
    if (!ok) {
        std::fprintf(stderr, "imgconv: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
